/*
 * Gathers two tyre strips for each car seen and draws them in one blended call. add() lists the
 * cars of the frame; update() finds or makes each car's entry, stamps it with the frame number and
 * hands the ground points of its last two wheels to the strips. draw() meshes the entries stamped
 * with the number it is given, so update() has to run first with the same number or nothing shows.
 */
#include "platform/desktop/render/tracks.h"

#include <algorithm>

#include "platform/core/object.h"
#include "platform/desktop/render/glsl.h"
#include "platform/physics/vehicle.h"

namespace snow::desktop {

namespace {

// Tyre tracks: a strip on the ground that darkens what is under it (blended by multiplying),
// less towards its old end and in the fog.
constexpr const char* tracks_vertex = R"(
layout(location = 0) in vec4 a_point;  // xyz, how strongly it darkens
layout(location = 1) in float a_across;  // -1 at one edge, 1 at the other
uniform mat4 u_view_proj;
out float v_dark;
out float v_across;

void main() {
    v_dark = a_point.w * (1.0 - fog(a_point.xyz));
    v_across = a_across;
    gl_Position = u_view_proj * vec4(a_point.xyz, 1.0);
}
)";

constexpr const char* tracks_fragment = R"(
in float v_dark;
in float v_across;
out vec4 o_color;

void main() {
    float edge = 1.0 - smoothstep(0.45, 1.0, abs(v_across));
    o_color = vec4(vec3(1.0 - 0.26 * v_dark * edge), 1.0);
}
)";

}  // namespace

// The lighting source goes in front because the vertex stage calls its fog(). light_ is built from
// program_, so program_ must stay declared before it.
TracksPass::TracksPass()
    : program_(build_program(std::string(glsl::lighting) + tracks_vertex, tracks_fragment)),
      light_(program_),
      vao_(gl::VertexArray::make()),
      vbo_(gl::Buffer::make()) {
    glBindVertexArray(vao_.id());
    glBindBuffer(GL_ARRAY_BUFFER, vbo_.id());
    constexpr auto stride = static_cast<GLsizei>(TyreTrack::vertex_floats * sizeof(float));
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, stride, gl::byte_offset(0));
    glEnableVertexAttribArray(1);
    // Matches what TyreTrack::mesh() appends: five floats, 20 bytes a vertex, with the side of the
    // strip at byte 16.
    glVertexAttribPointer(1, 1, GL_FLOAT, GL_FALSE, stride, gl::byte_offset(4 * sizeof(float)));
    glBindVertexArray(0);
}

void TracksPass::update(std::uint64_t frame) {
    for (const CarController* car : seen_cars_) {
        auto it = std::find_if(tracks_.begin(), tracks_.end(),
                               [&](const VehicleTracks& t) { return t.car == car; });
        if (it == tracks_.end()) it = tracks_.insert(tracks_.end(), VehicleTracks{car, {}, frame});
        // Stamped before the wheel checks, so a car that fails them keeps its entry and its old
        // strips are still drawn.
        it->seen = frame;
        const auto wheels = static_cast<std::int32_t>(car->wheels.size());
        // The last two wheels are taken by index: of six, 4 and 5.
        if (wheels < 2 || car->wheel_count() != wheels) continue;
        const GameObject* left = car->wheels.items[static_cast<std::size_t>(wheels - 2)].get();
        const GameObject* right = car->wheels.items[static_cast<std::size_t>(wheels - 1)].get();
        if (!left || !right) continue;
        // Below each wheel's middle; across, from one tyre to the other (the ground's slope).
        const Vec3 down{0, car->wheel_radius, 0};
        const Vec3 l = left->position() - down, r = right->position() - down;
        // Both tyres get the same left-to-right vector at full length; touch() scales it to one.
        it->tyres[0].touch(l, r - l, car->wheel_on_ground(wheels - 2));
        it->tyres[1].touch(r, r - l, car->wheel_on_ground(wheels - 1));
    }
    // An entry last seen at frame 100 stays through frame 160 and goes at 161.
    std::erase_if(tracks_, [&](const VehicleTracks& t) { return frame - t.seen > 60; });
}

void TracksPass::draw(const View& view, std::uint64_t frame, FrameCounts& counts) {
    vertices_.clear();
    std::int64_t triangles = 0;
    // Only the vehicles drawn now: a level just restarted does not show the last run's.
    for (const VehicleTracks& t : tracks_) {
        if (t.seen != frame) continue;
        for (const TyreTrack& tyre : t.tyres)
            triangles += static_cast<std::int64_t>(tyre.mesh(vertices_));
    }
    if (triangles == 0) return;
    program_.use();
    light_.set(view);
    glBindVertexArray(vao_.id());
    gl::upload(GL_ARRAY_BUFFER, vbo_, vertices_, GL_STREAM_DRAW);
    // Darkens the colour under it; the brightness in alpha (for the anti-aliasing) stays.
    glEnable(GL_BLEND);
    // The new colour is the shader's output times the colour there: 0.74 at the darkest turns 0.5
    // into 0.37.
    glBlendFuncSeparate(GL_DST_COLOR, GL_ZERO, GL_ZERO, GL_ONE);
    glDepthMask(GL_FALSE);
    // The strip's winding flips when a car reverses, so culling would hide some of it.
    glDisable(GL_CULL_FACE);
    glEnable(GL_POLYGON_OFFSET_FILL);
    // Pulls the strip towards the viewer in depth, so the ground just under it does not flicker
    // through.
    glPolygonOffset(-1.0f, -2.0f);
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(triangles * 3));
    ++counts.draw_calls;
    counts.triangles += triangles;
    // Sets fixed values, not the ones found on entry: later passes get culling and depth writes
    // on, blending off.
    glDisable(GL_POLYGON_OFFSET_FILL);
    glEnable(GL_CULL_FACE);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
}

}  // namespace snow::desktop
