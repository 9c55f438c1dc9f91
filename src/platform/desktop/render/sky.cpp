#include "platform/desktop/render/sky.h"

namespace snow::desktop {

namespace {

// The sky: up from the horizon a gradient to the zenith, the sun with its glow, and two ranges
// of mountains whose feet fade into the fog's colour. Worked out once per sun into a
// panorama (sky_bake_fragment: across, the way round; up, the square root of the height over
// the horizon, so the mountains get the rows), then read back behind everything: one triangle
// over the screen at the far plane, drawn after the world so only the pixels it left are
// shaded, at the cost of one texture read each.
constexpr const char* sky_vertex = R"(
out vec2 v_ndc;

void main() {
    vec2 p = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);
    v_ndc = p;
    gl_Position = vec4(p, 1.0, 1.0);
}
)";

constexpr const char* sky_fragment = R"(
in vec2 v_ndc;
uniform vec3 u_forward;     // the camera's, and its right and up as far as the picture's edges
uniform vec3 u_right;
uniform vec3 u_up;
uniform sampler2D u_panorama;
out vec4 o_color;

void main() {
    vec3 dir = normalize(u_forward + v_ndc.x * u_right + v_ndc.y * u_up);
    float across = atan(dir.z, dir.x) * (0.5 / 3.14159265) + 0.5;
    float up = sqrt(clamp((dir.y + 0.05) / 1.05, 0.0, 1.0));
    o_color = textureLod(u_panorama, vec2(across, up), 0.0);
}
)";

constexpr const char* sky_bake_fragment = R"(
in vec2 v_ndc;
uniform vec3 u_sun_dir;
uniform vec3 u_sun_color;
uniform vec3 u_fog_color;   // linear, the horizon's
uniform vec3 u_zenith;      // linear
out vec4 o_color;

// Height of a mountain range (as a slope up from the horizon) at an azimuth.
float range(float a, float seed, float height) {
    float h = 0.55 + 0.25 * sin(a * 3.0 + seed) + 0.12 * sin(a * 7.0 + seed * 2.3) +
              0.06 * sin(a * 17.0 + seed * 4.1) + 0.03 * sin(a * 41.0 + seed * 1.7);
    return height * h;
}

vec3 mountain(vec3 rock, float up, float top, float lit) {
    vec3 snow_cap = vec3(0.52, 0.58, 0.70) * (0.7 + 0.5 * lit);
    float cap = smoothstep(top * 0.62, top * 0.8, up);
    return mix(rock * (0.8 + 0.4 * lit), snow_cap, cap);
}

void main() {
    vec2 uv = v_ndc * 0.5 + 0.5;
    float a = (uv.x - 0.5) * 6.2831853;
    float y = uv.y * uv.y * 1.05 - 0.05;
    vec3 dir = vec3(cos(a) * sqrt(1.0 - y * y), y, sin(a) * sqrt(1.0 - y * y));
    float up = dir.y / max(length(dir.xz), 1e-4);  // slope above the horizon
    vec3 sky = mix(u_fog_color, u_zenith, pow(clamp(dir.y, 0.0, 1.0), 0.4));
    float towards = max(dot(dir, u_sun_dir), 0.0);
    sky += u_sun_color * (0.35 * pow(towards, 12.0) + 0.6 * pow(towards, 200.0));
    sky = mix(sky, vec3(3.0, 2.8, 2.4), smoothstep(0.99965, 0.9999, towards));

    float lit = 0.5 + 0.5 * dot(normalize(vec2(-u_sun_dir.z, u_sun_dir.x)),
                                vec2(cos(a), sin(a)));
    float far_top = range(a, 1.3, 0.16);
    float near_top = range(a + 2.0, 4.2, 0.11);
    if (up < far_top) sky = mix(mountain(vec3(0.20, 0.26, 0.38), up, far_top, lit), u_fog_color, 0.45);
    if (up < near_top) sky = mix(mountain(vec3(0.09, 0.12, 0.18), up, near_top, lit), u_fog_color, 0.25);
    // The mountains' feet and what is below the horizon stand in the haze.
    sky = mix(sky, u_fog_color, 1.0 - smoothstep(-0.01, 0.05, up));
    o_color = on_screen(to_screen(sky));
}
)";

constexpr int panorama_across = 2048, panorama_up = 512;

}  // namespace

SkyPass::SkyPass()
    : sky_(build_program(sky_vertex, sky_fragment)),
      bake_(build_program(sky_vertex, sky_bake_fragment)),
      forward_(sky_.uniform("u_forward")),
      right_(sky_.uniform("u_right")),
      up_(sky_.uniform("u_up")),
      panorama_uniform_(sky_.uniform("u_panorama")),
      sun_dir_(bake_.uniform("u_sun_dir")),
      sun_color_(bake_.uniform("u_sun_color")),
      fog_color_(bake_.uniform("u_fog_color")),
      zenith_(bake_.uniform("u_zenith")),
      empty_(gl::VertexArray::make()) {}

void SkyPass::bake_for(const Vec3& to_sun) {
    if ((to_sun - panorama_sun_).length() > 1e-3f) bake(to_sun);
}

void SkyPass::bake(const Vec3& to_sun) {
    const GLuint framebuffer = gl::bound_framebuffer();
    if (!panorama_) {
        panorama_ = gl::Texture::make();
        glBindTexture(GL_TEXTURE_2D, panorama_.id());
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, panorama_across, panorama_up, 0, GL_RGBA,
                     GL_UNSIGNED_BYTE, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    const auto target = gl::Framebuffer::make();
    glBindFramebuffer(GL_FRAMEBUFFER, target.id());
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, panorama_.id(), 0);
    glViewport(0, 0, panorama_across, panorama_up);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    bake_.use();
    glUniform3f(sun_dir_, to_sun.x, to_sun.y, to_sun.z);
    glUniform3f(sun_color_, sun_color.x, sun_color.y, sun_color.z);
    glUniform3f(fog_color_, horizon.x, horizon.y, horizon.z);
    glUniform3f(zenith_, zenith.x, zenith.y, zenith.z);
    glBindVertexArray(empty_.id());
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
    panorama_sun_ = to_sun;
}

void SkyPass::draw(const View& view, FrameCounts& counts) const {
    // At the far plane, where nothing was drawn; the triangle is wound as the screen sees it.
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    sky_.use();
    glUniform3f(forward_, view.forward.x, view.forward.y, view.forward.z);
    glUniform3f(right_, view.right.x, view.right.y, view.right.z);
    glUniform3f(up_, view.up.x, view.up.y, view.up.z);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, panorama_.id());
    glUniform1i(panorama_uniform_, 0);
    glBindVertexArray(empty_.id());
    glDrawArrays(GL_TRIANGLES, 0, 3);
    ++counts.draw_calls;
    glEnable(GL_CULL_FACE);
    glDepthMask(GL_TRUE);
    glDepthFunc(GL_LESS);
}

}  // namespace snow::desktop
