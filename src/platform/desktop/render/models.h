// The models pass: the nodes of every model shown (a Model on an object, the copies of a
// ModelScatter), instanced per node, nearest first within a triangle budget, at the level of
// detail their size on screen asks for (model_lod.h). Away from the shadow map's square a
// model's colour is finished per vertex; near it a second program shades the sun's share with
// the map. Models near the square go into the shadow map too. See-through models (a Model's
// alpha below 1: a run's ghost) are collected apart, cast no shadow and are drawn after the
// sky: first into the depth only, then blended where their nearest faces are.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/desktop/render/frame.h"
#include "platform/desktop/render/gl.h"
#include "platform/desktop/render/model_cache.h"

namespace snow {
class Engine;
class Model;
class ModelScatter;
class Paint;
}  // namespace snow

namespace snow::desktop {

class ModelPass {
  public:
    ModelPass();
    // A new frame's lists, for the scene of `engine`.
    void begin(Engine& engine);
    // The model's nodes on the object at `world`, repainted by `paint` (or null); false when it
    // cannot be shown (the object shows its shape then).
    bool add(const Model& model, const Paint* paint, const WorldTransform& world, const View& view,
             const Frustum& frustum);
    void add_scatter(ModelScatter& scatter, const View& view, const Frustum& frustum);

    // Into the picture, lit, with the shadow map near its square.
    void draw(const View& view, FrameCounts& counts);
    // Into the shadow map (bound, with its state set), depth only.
    bool has_casters() const { return !casters_.empty(); }
    void draw_casters(const View& view, FrameCounts& counts);
    // The see-through models, over the finished world.
    void draw_ghosts(const View& view, FrameCounts& counts);

  private:
    struct Instance {
        float position[3];
        float rotation[4];
        float scale[3];
    };
    // One node of one model on one object.
    struct Draw {
        float distance;
        int model;  // in the cache
        int node;
        Instance instance;
        bool receives_shadow = false;  // near enough the truck for the shadow map to reach
    };
    void add_nodes(int model, const WorldTransform& world, const View& view, const Frustum& frustum,
                   std::vector<Draw>& into);
    void add_node(int model, int node, const WorldTransform& at, const View& view,
                  const Frustum& frustum, std::vector<Draw>& into);
    // Sorts nearest first, keeps what the budget allows and uploads it grouped by node.
    void upload(std::vector<Draw>& list, std::int64_t triangle_budget);
    // The draws [from, to) of `list` as uploaded, a call per run of one node.
    void draw_instances(const std::vector<Draw>& list, std::size_t from, std::size_t to,
                        FrameCounts& counts) const;

    gl::Buffer instance_vbo_;
    ModelCache cache_;
    gl::Program far_, shadowed_, caster_, ghost_;
    Lighting far_light_, shadowed_light_, ghost_light_;
    GLint caster_view_proj_, ghost_alpha_uniform_;
    Engine* engine_ = nullptr;  // while collecting
    std::vector<Draw> draws_, casters_, ghosts_;
    float ghost_alpha_ = 1;
    std::vector<Instance> instances_;
    std::vector<int> scatter_models_;
};

}  // namespace snow::desktop
