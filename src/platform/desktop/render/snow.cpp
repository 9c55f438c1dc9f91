/*
 * Keeps a fixed buffer of random seeds on the GPU and lets the vertex stage turn seed and time
 * into a flake's place, so no flake is simulated or uploaded from frame to frame. The constructor
 * builds the program and fills the buffer; draw sets the camera and the time, then issues one call
 * for as many flakes as asked. The flakes blend over what the framebuffer already holds, so the
 * opaque picture has to be drawn first.
 */
#include "platform/desktop/render/snow.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace snow::desktop {

namespace {

// A flake wraps round 17 m from the camera on an axis, and the vertex stage has faded it out
// between 10.2 and 17 m, so the jump does not show.
constexpr float snow_box = 34;  // metres per side, centred on the camera

// What the two stages share: a flake fainter than this is not drawn.
constexpr const char* snow_common = R"(
const float discard_below = 0.02;
)";

// The mod keeps a flake within 17 m of the camera on each axis: an offset of 40 m becomes 6, then
// -11.
constexpr const char* snow_vertex = R"(
layout(location = 0) in vec4 a_seed;   // place in the box (xyz, 0..1) and a phase (w)
uniform mat4 u_view_proj;
uniform vec3 u_camera;
uniform float u_time;
uniform float u_box;                   // metres per side of the box around the camera
uniform float u_pixels_per_metre;      // at one metre from the camera
out float v_alpha;

void main() {
    float phase = a_seed.w * 6.2831853;
    vec3 drift = vec3(0.9 * u_time + 0.6 * sin(u_time * 0.7 + phase),
                      -(0.9 + 0.6 * a_seed.w) * u_time,
                      0.3 * u_time + 0.5 * cos(u_time * 0.53 + phase * 1.7));
    vec3 p = a_seed.xyz * u_box + drift;
    vec3 rel = mod(p - u_camera, u_box) - 0.5 * u_box;
    gl_Position = u_view_proj * vec4(u_camera + rel, 1.0);
    float d = max(gl_Position.w, 0.05);
    gl_PointSize = clamp(u_pixels_per_metre * 0.045 / d, 1.0, 8.0);
    v_alpha = smoothstep(0.4, 1.2, d) * (1.0 - smoothstep(0.3 * u_box, 0.5 * u_box, length(rel)));
    // A flake the fragment stage would discard whole (about half of the box lies outside
    // its sphere, where none shows) is put outside the view, so that it is never set up.
    if (v_alpha < discard_below) gl_Position = vec4(2.0, 2.0, 2.0, 1.0);
}
)";

// The alpha here is at most v_alpha, so the vertex stage's cut at the same threshold loses no
// flake that would show.
constexpr const char* snow_fragment = R"(
in float v_alpha;
out vec4 o_color;

void main() {
    float a = v_alpha * (1.0 - smoothstep(0.25, 0.5, length(gl_PointCoord - 0.5)));
    if (a < discard_below) discard;
    o_color = vec4(0.97, 0.98, 1.0, a * 0.9);
}
)";

}  // namespace

SnowPass::SnowPass()
    : program_(build_program(std::string(snow_common) + snow_vertex,
                             std::string(snow_common) + snow_fragment)),
      view_proj_(program_.uniform("u_view_proj")),
      camera_(program_.uniform("u_camera")),
      time_(program_.uniform("u_time")),
      box_(program_.uniform("u_box")),
      pixels_per_metre_(program_.uniform("u_pixels_per_metre")),
      vao_(gl::VertexArray::make()),
      seeds_(gl::Buffer::make()) {
    // Fixed seeds; the vertex stage moves them.
    std::vector<float> seeds;
    seeds.reserve(static_cast<std::size_t>(most_flakes) * 4);
    std::uint32_t state = 0x2545f491u;
    // A linear congruential generator, modulo 2^32 by unsigned overflow. The top 24 bits fit a
    // float exactly, so the result stays below 1.
    auto next = [&] {
        state = state * 1664525u + 1013904223u;
        return static_cast<float>(state >> 8) * (1.0f / 16777216.0f);
    };
    // Four values in a row make one flake. A smaller count draws the first ones, so changing it
    // leaves the remaining flakes where they were.
    for (int i = 0; i < most_flakes * 4; ++i)
        seeds.push_back(next());
    glBindVertexArray(vao_.id());
    gl::upload(GL_ARRAY_BUFFER, seeds_, seeds, GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 4 * sizeof(float), gl::byte_offset(0));
    glBindVertexArray(0);
}

void SnowPass::draw(const View& view, double seconds, int flakes, FrameCounts& counts) const {
    if (flakes <= 0) return;
    program_.use();
    glUniformMatrix4fv(view_proj_, 1, GL_FALSE, view.view_proj.m.data());
    glUniform3f(camera_, view.eye.x, view.eye.y, view.eye.z);
    // Wrapped so the float keeps its precision in a long session.
    glUniform1f(time_, static_cast<float>(std::fmod(seconds, 3600.0)));
    glUniform1f(box_, snow_box);
    glUniform1f(pixels_per_metre_, view.pixels_per_metre * view.scene_scale);
    glEnable(GL_BLEND);
    // The picture's alpha (its brightness, for the anti-aliasing) stays: a flake is no edge.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);
    // Without depth writes, a near flake does not cut out those blended after it.
    glDepthMask(GL_FALSE);
    glEnable(GL_PROGRAM_POINT_SIZE);
    glBindVertexArray(vao_.id());
    // The cap keeps the call from reading past the seeds in the buffer.
    glDrawArrays(GL_POINTS, 0, std::min(flakes, most_flakes));
    ++counts.draw_calls;
    glDisable(GL_PROGRAM_POINT_SIZE);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
}

}  // namespace snow::desktop
