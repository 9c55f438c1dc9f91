// The shapes pass: objects without a model drawn as their primitive shape (box, cylinder,
// sphere, plane), instanced per primitive, nearest first within a budget; the same shapes
// near the shadow map's square go into it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/desktop/render/frame.h"
#include "platform/desktop/render/gl.h"

namespace snow {
class GameObject;
}

namespace snow::desktop {

class ShapePass {
  public:
    ShapePass();
    void clear();
    // The object's shape, if it has one worth drawing, at `world`.
    void add(const GameObject& object, const WorldTransform& world, const View& view,
             const Frustum& frustum);
    // Into the picture, lit, with the shadow map.
    void draw(const View& view, FrameCounts& counts);
    // Into the shadow map (bound, with its state set), depth only.
    bool has_casters() const { return !casters_.empty(); }
    void draw_casters(const View& view, FrameCounts& counts);

    enum Primitive {
        box,
        cylinder,
        cylinder_coarse,
        sphere,
        sphere_coarse,
        plane,
        primitive_count
    };
    struct Instance {
        float position[3];
        float rotation[4];
        float scale[3];
        float color[4];
    };

  private:
    struct Candidate {
        float distance;
        Primitive primitive;
        Instance instance;
    };
    struct Mesh {
        gl::VertexArray vao;
        gl::Buffer vertices, indices;
        GLsizei count = 0;
    };
    using Counts = std::array<int, primitive_count>;
    // Sorts `list` nearest first and uploads what the budget keeps, grouped by primitive.
    Counts upload(std::vector<Candidate>& list, std::size_t max_count);
    void draw_instances(const Counts& count, FrameCounts& counts) const;

    std::array<Mesh, primitive_count> meshes_;
    gl::Buffer instance_vbo_;
    gl::Program program_, caster_;
    Lighting light_;
    GLint caster_view_proj_;
    std::vector<Candidate> candidates_, casters_;
    std::vector<Instance> instances_;
};

}  // namespace snow::desktop
