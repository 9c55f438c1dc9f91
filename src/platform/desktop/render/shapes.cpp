/*
 * Collects primitive shapes for a frame and draws them instanced, into the sun's depth map and
 * into the picture. add turns an object into an instance and files it in candidates_, casters_,
 * both or neither; draw and draw_casters each pass their list through upload, which sorts, trims
 * and groups it, and then through draw_instances. Both share instances_ and instance_vbo_, so the
 * draw_instances call has to come before the next upload overwrites them. The lists stay filled
 * until clear, which therefore comes before a new frame's add calls.
 */
#include "platform/desktop/render/shapes.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "platform/core/object.h"
#include "platform/desktop/render/glsl.h"
#include "platform/desktop/render/mesh_data.h"

namespace snow::desktop {

namespace {

// What fits the budget of a software renderer at 720p.
constexpr std::size_t max_objects = 1500;
constexpr std::size_t max_casters = 400;
// Applied in each upload, so the picture and the shadow map can each take up to this many.
constexpr std::int64_t triangle_budget = 16000;
constexpr float min_pixels = 0.75f;  // objects smaller on screen are not drawn
// Both pixel limits are compared with the radius on screen, so 48 means a shape about 96 pixels
// across.
constexpr float detail_pixels = 48;  // under this size round shapes use the coarse mesh

// The normal is divided by the scale so that it stays perpendicular on a stretched shape;
// multiplying would tilt it the wrong way. This is why add drops shapes with a zero size on an
// axis and gives planes a y scale of 1 or -1.
constexpr const char* object_vertex = R"(
layout(location = 0) in vec3 a_pos;
layout(location = 1) in vec3 a_normal;
layout(location = 2) in vec3 i_pos;
layout(location = 3) in vec4 i_rot;
layout(location = 4) in vec3 i_scale;
layout(location = 5) in vec4 i_color;
uniform mat4 u_view_proj;
out vec3 v_normal;
out vec3 v_color;
out vec3 v_shadow;
out float v_fog;

void main() {
    vec3 world = i_pos + turn(i_rot, a_pos * i_scale);
    v_normal = turn(i_rot, a_normal / i_scale);
    v_color = to_linear(i_color.rgb);
    v_shadow = (u_shadow_matrix * vec4(world, 1.0)).xyz;
    v_fog = fog(world);
    gl_Position = u_view_proj * vec4(world, 1.0);
}
)";

// Interpolation and the division by the scale change the normal's length, hence normalize. The
// shadow dims just the sun's share; the ambient light stays.
constexpr const char* object_fragment = R"(
in vec3 v_normal;
in vec3 v_color;
in vec3 v_shadow;
in float v_fog;
out vec4 o_color;

void main() {
    vec3 n = normalize(v_normal);
    float sun = sunlit(n) * shadow(v_shadow);
    vec3 lit = v_color * (ambient(n) + u_sun_color * sun);
    o_color = on_screen(to_screen(mix(lit, u_fog_color, v_fog)));
}
)";

// Objects into the shadow map: depth only.
constexpr const char* caster_vertex = R"(
layout(location = 0) in vec3 a_pos;
layout(location = 2) in vec3 i_pos;
layout(location = 3) in vec4 i_rot;
layout(location = 4) in vec3 i_scale;
uniform mat4 u_view_proj;

void main() {
    gl_Position = u_view_proj * vec4(i_pos + turn(i_rot, a_pos * i_scale), 1.0);
}
)";

}  // namespace

ShapePass::ShapePass()
    : instance_vbo_(gl::Buffer::make()),
      program_(build_program(std::string(glsl::lighting) + glsl::turn + object_vertex,
                             std::string(glsl::lighting) + object_fragment)),
      caster_(build_program(std::string(glsl::turn) + caster_vertex, glsl::depth_only_fragment)),
      light_(program_),
      caster_view_proj_(caster_.uniform("u_view_proj")) {
    // In the order of the Primitive enum, which indexes meshes_: box, cylinder, coarse cylinder,
    // sphere, coarse sphere, plane.
    const std::array<MeshData, primitive_count> data{unit_box(),        unit_cylinder(16),
                                                     unit_cylinder(7),  unit_sphere(8, 12),
                                                     unit_sphere(4, 6), unit_plane()};
    for (std::size_t p = 0; p < data.size(); ++p) {
        Mesh& m = meshes_[p];
        m.vao = gl::VertexArray::make();
        glBindVertexArray(m.vao.id());
        m.vertices = gl::Buffer::make();
        gl::upload(GL_ARRAY_BUFFER, m.vertices, data[p].vertices, GL_STATIC_DRAW);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 6 * sizeof(float), gl::byte_offset(0));
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 6 * sizeof(float),
                              gl::byte_offset(3 * sizeof(float)));
        // The index buffer's binding is stored in the vertex array, so it is uploaded while this
        // mesh's array is bound.
        m.indices = gl::Buffer::make();
        gl::upload(GL_ELEMENT_ARRAY_BUFFER, m.indices, data[p].indices, GL_STATIC_DRAW);
        m.count = static_cast<GLsizei>(data[p].indices.size());
        // The per-object attributes come from the shared instance buffer; draw_instances
        // points them at each primitive's run of instances.
        glBindBuffer(GL_ARRAY_BUFFER, instance_vbo_.id());
        for (GLuint a = 2; a <= 5; ++a) {
            glEnableVertexAttribArray(a);
            glVertexAttribDivisor(a, 1);
        }
    }
    glBindVertexArray(0);
}

void ShapePass::clear() {
    candidates_.clear();
    casters_.clear();
}

void ShapePass::add(const GameObject& object, const WorldTransform& world, const View& view,
                    const Frustum& frustum) {
    const Shape& shape = object.shape;
    Primitive primitive = primitive_count;
    switch (shape.kind) {
        case Shape::Kind::box:
            primitive = box;
            break;
        case Shape::Kind::cylinder:
            primitive = cylinder;
            break;
        case Shape::Kind::sphere:
            primitive = sphere;
            break;
        case Shape::Kind::plane:
            primitive = plane;
            break;
        case Shape::Kind::none:
        case Shape::Kind::terrain:
            break;  // a terrain draws from its heightfield
    }
    // Alpha is just a cutoff here: the shader reads only the colour's rgb, so what passes is drawn
    // opaque. Written this way round, the test also drops a NaN alpha.
    if (primitive == primitive_count || !(shape.color.a > 0.01f)) return;
    const Vec3 size = world.scale.mul(shape.size);
    // Half the diagonal, so the sphere holds at any rotation: a size of (2, 3, 6) gives 3.5.
    const float radius = 0.5f * size.length();
    const Vec3 to = world.position - view.eye;
    const float distance = to.length();
    const bool flat = std::fabs(size.x) < 1e-6f || std::fabs(size.z) < 1e-6f ||
                      (primitive != plane && std::fabs(size.y) < 1e-6f);
    if (flat) return;
    const Instance at{{world.position.x, world.position.y, world.position.z},
                      {world.rotation.x, world.rotation.y, world.rotation.z, world.rotation.w},
                      {size.x, size.y, size.z},
                      {shape.color.r, shape.color.g, shape.color.b, shape.color.a}};
    if (distance - radius < view.fog_end && frustum.sees_sphere(world.position, radius)) {
        // A radius of 1 at distance 20 with 800 pixels per metre covers 40 pixels, so a cylinder
        // or sphere takes its coarse mesh. The 0.01 floor keeps the division finite at the eye.
        const float pixels = radius * view.pixels_per_metre / std::max(distance, 0.01f);
        if (pixels >= min_pixels || distance < radius) {
            Primitive shown = primitive;
            if (pixels < detail_pixels && primitive == cylinder) shown = cylinder_coarse;
            if (pixels < detail_pixels && primitive == sphere) shown = sphere_coarse;
            Candidate c{distance, shown, at};
            // A plane has no thickness; its y scale only turns it over.
            if (primitive == plane) c.instance.scale[1] = size.y < 0 ? -1.0f : 1.0f;
            candidates_.push_back(c);
        }
    }
    // Anything near the shadow square casts, seen or not; a plane is too thin to.
    float across = 0;
    // near_shadow fills `across`, which takes the place of the distance as the casters' sort key.
    if (primitive != plane && near_shadow(view, world.position, radius, &across)) {
        const Primitive coarse = primitive == cylinder ? cylinder_coarse
                                 : primitive == sphere ? sphere_coarse
                                                       : primitive;
        casters_.push_back({across, coarse, at});
    }
}

ShapePass::Counts ShapePass::upload(std::vector<Candidate>& list, std::size_t max_count) {
    // Nearest first: what the budget leaves out is the farthest, and near things hide far
    // ones early in the depth test.
    std::sort(list.begin(), list.end(),
              [](const Candidate& a, const Candidate& b) { return a.distance < b.distance; });
    Counts count{};
    std::int64_t triangles = 0;
    std::size_t kept = 0;
    // Stops at the first shape over the budget instead of trying smaller ones behind it, so
    // nothing kept is farther than what is left out.
    for (; kept < list.size() && kept < max_count; ++kept) {
        const auto p = list[kept].primitive;
        const std::int64_t t = meshes_[p].count / 3;
        if (triangles + t > triangle_budget) break;
        triangles += t;
        ++count[p];
    }
    // next[p] is where the run of primitive p starts: counts of 3, 2, 0, 1, 0, 4 give 0, 3, 5, 5,
    // 6, 6. Placing an instance moves its slot on by one, which keeps each run nearest first.
    Counts next{};
    for (std::size_t p = 1; p < primitive_count; ++p)
        next[p] = next[p - 1] + count[p - 1];
    instances_.resize(kept);
    for (std::size_t i = 0; i < kept; ++i)
        instances_[static_cast<std::size_t>(next[list[i].primitive]++)] = list[i].instance;
    gl::upload(GL_ARRAY_BUFFER, instance_vbo_, instances_, GL_STREAM_DRAW);
    return count;
}

// The attribute pointers take whatever buffer is bound to GL_ARRAY_BUFFER, and nothing here binds
// it, so the instance buffer must still be bound from upload.
void ShapePass::draw_instances(const Counts& count, FrameCounts& counts) const {
    std::size_t first = 0;
    for (std::size_t p = 0; p < primitive_count; ++p) {
        if (count[p] == 0) continue;
        const Mesh& mesh = meshes_[p];
        glBindVertexArray(mesh.vao.id());
        // An Instance is 14 floats, 56 bytes: after 3 boxes the cylinders start at byte 168.
        const std::size_t base = first * sizeof(Instance);
        first += static_cast<std::size_t>(count[p]);
        constexpr auto stride = static_cast<GLsizei>(sizeof(Instance));
        glVertexAttribPointer(2, 3, GL_FLOAT, GL_FALSE, stride,
                              gl::byte_offset(base + offsetof(Instance, position)));
        glVertexAttribPointer(3, 4, GL_FLOAT, GL_FALSE, stride,
                              gl::byte_offset(base + offsetof(Instance, rotation)));
        glVertexAttribPointer(4, 3, GL_FLOAT, GL_FALSE, stride,
                              gl::byte_offset(base + offsetof(Instance, scale)));
        glVertexAttribPointer(5, 4, GL_FLOAT, GL_FALSE, stride,
                              gl::byte_offset(base + offsetof(Instance, color)));
        glDrawElementsInstanced(GL_TRIANGLES, mesh.count, GL_UNSIGNED_SHORT, gl::byte_offset(0),
                                count[p]);
        ++counts.draw_calls;
        counts.triangles += static_cast<std::int64_t>(mesh.count / 3) * count[p];
    }
}

void ShapePass::draw(const View& view, FrameCounts& counts) {
    if (candidates_.empty()) return;
    const Counts count = upload(candidates_, max_objects);
    program_.use();
    light_.set(view);
    draw_instances(count, counts);
}

void ShapePass::draw_casters(const View& view, FrameCounts& counts) {
    // The list can be empty here when only models cast; each count is then 0 and draw_instances
    // draws nothing.
    const Counts count = upload(casters_, max_casters);
    caster_.use();
    glUniformMatrix4fv(caster_view_proj_, 1, GL_FALSE, view.shadow_view_proj.m.data());
    draw_instances(count, counts);
}

}  // namespace snow::desktop
