#include "platform/desktop/render/route.h"

#include "platform/desktop/render/glsl.h"
#include "platform/desktop/render/route_mesh.h"
#include "platform/scene/route_marks.h"

namespace snow::desktop {

namespace {

// The route on the road: chevrons in one colour, fading with the distance along the route
// and into the fog; unlit, so they read in the shade as in the sun.
constexpr const char* route_vertex = R"(
layout(location = 0) in vec4 a_point;  // xyz, how strongly it shows
uniform mat4 u_view_proj;
out float v_strength;
out float v_fog;

void main() {
    v_strength = a_point.w;
    v_fog = fog(a_point.xyz);
    gl_Position = u_view_proj * vec4(a_point.xyz, 1.0);
}
)";

constexpr const char* route_fragment = R"(
in float v_strength;
in float v_fog;
uniform vec4 u_color;  // sRGB, alpha at full strength
out vec4 o_color;

void main() {
    vec3 c = mix(to_linear(u_color.rgb), u_fog_color, v_fog);
    o_color = vec4(to_screen(c), u_color.a * v_strength * (1.0 - v_fog));
}
)";

}  // namespace

RoutePass::RoutePass()
    : program_(build_program(std::string(glsl::lighting) + route_vertex,
                             std::string(glsl::lighting) + route_fragment)),
      light_(program_),
      color_(program_.uniform("u_color")),
      vao_(gl::VertexArray::make()),
      vbo_(gl::Buffer::make()) {
    glBindVertexArray(vao_.id());
    glBindBuffer(GL_ARRAY_BUFFER, vbo_.id());
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE,
                          static_cast<GLsizei>(route_vertex_floats * sizeof(float)),
                          gl::byte_offset(0));
    glBindVertexArray(0);
}

void RoutePass::draw(const View& view, FrameCounts& counts) {
    for (const RouteMarks* marks : seen_) {
        vertices_.clear();
        const std::size_t triangles = route_marks_mesh(*marks, vertices_);
        if (triangles == 0) continue;
        program_.use();
        light_.set(view);
        glUniform4f(color_, marks->color.r, marks->color.g, marks->color.b, marks->color.a);
        glBindVertexArray(vao_.id());
        gl::upload(GL_ARRAY_BUFFER, vbo_, vertices_, GL_STREAM_DRAW);
        // Over the road, hidden by what stands in front; the picture's alpha (its brightness,
        // for the anti-aliasing) stays.
        glEnable(GL_BLEND);
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);
        glDepthMask(GL_FALSE);
        glDisable(GL_CULL_FACE);
        glEnable(GL_POLYGON_OFFSET_FILL);
        glPolygonOffset(-1.0f, -4.0f);
        glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(triangles * 3));
        ++counts.draw_calls;
        counts.triangles += static_cast<std::int64_t>(triangles);
        glDisable(GL_POLYGON_OFFSET_FILL);
        glEnable(GL_CULL_FACE);
        glDepthMask(GL_TRUE);
        glDisable(GL_BLEND);
    }
}

}  // namespace snow::desktop
