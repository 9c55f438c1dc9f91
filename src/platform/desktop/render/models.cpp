/*
 * Collects the models of a frame as one draw record per visible node, then turns those records
 * into instanced GL calls. begin empties the lists, add and add_scatter fill them through
 * add_nodes and add_node, and draw, draw_casters and draw_ghosts each take one list. The three
 * share a single instance buffer that upload refills, so a list has to be drawn before the next
 * one is uploaded. Collecting must be over before drawing starts, since upload sorts and shortens
 * the list it is given.
 */
#include "platform/desktop/render/models.h"

#include <algorithm>
#include <cmath>

#include "platform/desktop/render/glsl.h"
#include "platform/desktop/render/model_lod.h"
#include "platform/physics/terrain.h"
#include "platform/scene/model.h"

namespace snow::desktop {

namespace {

// Counts triangles over all instances, so 100 copies of a 500-triangle node use 50000. The lit
// models get the whole of it, the shadow casters and the ghosts a quarter (100000) each.
constexpr std::int64_t triangle_budget = 400000;

// Models: lit per face (at its last vertex), fog included. A metal
// takes its colour into the highlight and gives up the diffuse; roughness spreads the
// highlight. Built twice: with RECEIVES_SHADOW, for models near the truck, the sun's share is
// kept apart so that the fragment stage shades it with the shadow map; without, the colour on
// screen is finished per vertex and the fragment stage only writes it.
constexpr const char* model_vertex = R"(
layout(location = 0) in vec3 a_pos;
layout(location = 1) in vec3 a_normal;
layout(location = 2) in vec3 a_albedo;
layout(location = 3) in vec3 a_emission;
layout(location = 4) in vec2 a_material;   // metallic, roughness
layout(location = 5) in vec3 i_pos;
layout(location = 6) in vec4 i_rot;
layout(location = 7) in vec3 i_scale;
uniform mat4 u_view_proj;
// A face's shade is its last vertex's (see render_model.cpp: vertices are shared by faces).
#ifdef RECEIVES_SHADOW
flat out vec3 v_base;     // ambient, emission and fog
flat out vec3 v_sunlit;   // what the sun adds where it is not shadowed
out vec3 v_shadow;
#else
flat out vec4 v_color;    // sRGB, and its brightness
#endif

void main() {
    vec3 world = i_pos + turn(i_rot, a_pos * i_scale);
    vec3 n = normalize(turn(i_rot, a_normal / i_scale));
    vec3 albedo = a_albedo;
    float metal = a_material.x, rough = a_material.y;
    vec3 diffuse = albedo * (1.0 - metal);
    vec3 f = mix(vec3(0.04), albedo, metal);
    float ndl = sunlit(n);
    float spec = 0.0;
    // Matte things (snow, bark, needles, rock: most of what is drawn) have no highlight or
    // sheen worth the work.
    if (rough < 0.75 || metal > 0.0) {
        vec3 to_eye = normalize(u_camera - world);
        vec3 h = normalize(u_sun_dir + to_eye);
        float shine = 2.0 / max(rough * rough * rough * rough, 0.002) - 2.0;
        spec = pow(max(dot(n, h), 0.0), shine) * (shine + 8.0) / 25.0;
        float fresnel = pow(1.0 - max(dot(n, to_eye), 0.0), 5.0);
        f += (1.0 - f) * fresnel * (1.0 - rough);
    }
    vec3 base = diffuse * ambient(n) + f * u_sky_color * (1.0 - 0.6 * rough) + a_emission;
    vec3 sunlit = (diffuse + f * spec) * u_sun_color * ndl;
    float haze = fog(world);
#ifdef RECEIVES_SHADOW
    v_base = mix(base, u_fog_color, haze);
    v_sunlit = sunlit * (1.0 - haze);
    v_shadow = (u_shadow_matrix * vec4(world, 1.0)).xyz;
#else
    v_color = on_screen(to_screen(mix(base + sunlit, u_fog_color, haze)));
#endif
    gl_Position = u_view_proj * vec4(world, 1.0);
}
)";

// The #ifdefs pair this stage's inputs with the vertex stage's outputs. A ghost takes the
// per-vertex colour path, where the alpha of v_color holds a brightness, so u_alpha has to replace
// it before blending.
constexpr const char* model_fragment = R"(
#ifdef RECEIVES_SHADOW
flat in vec3 v_base;
flat in vec3 v_sunlit;
in vec3 v_shadow;
#else
flat in vec4 v_color;
#endif
out vec4 o_color;
#ifdef GHOST
uniform float u_alpha;  // a ghost's opacity; its alpha blends, the picture's own stays
#endif

void main() {
#ifdef RECEIVES_SHADOW
    o_color = on_screen(to_screen(v_base + v_sunlit * shadow(v_shadow)));
#elif defined(GHOST)
    o_color = vec4(v_color.rgb, u_alpha);
#else
    o_color = v_color;
#endif
}
)";

// Models into the shadow map.
constexpr const char* model_caster_vertex = R"(
layout(location = 0) in vec3 a_pos;
layout(location = 5) in vec3 i_pos;
layout(location = 6) in vec4 i_rot;
layout(location = 7) in vec3 i_scale;
uniform mat4 u_view_proj;

void main() {
    gl_Position = u_view_proj * vec4(i_pos + turn(i_rot, a_pos * i_scale), 1.0);
}
)";

// Both stages must see the same defines, or their flat inputs and outputs would not match at link
// time.
gl::Program model_program(const std::string& defines) {
    return build_program(std::string(glsl::lighting) + glsl::turn + model_vertex,
                         std::string(glsl::lighting) + model_fragment, defines);
}

}  // namespace

// Members are initialised in the order the class declares them, and that order matters: the buffer
// must exist before the cache takes its id, and the programs before the lighting and uniform
// lookups made from them.
ModelPass::ModelPass()
    : instance_vbo_(gl::Buffer::make()),
      cache_(instance_vbo_.id()),
      far_(model_program({})),
      shadowed_(model_program("#define RECEIVES_SHADOW\n")),
      caster_(
          build_program(std::string(glsl::turn) + model_caster_vertex, glsl::depth_only_fragment)),
      ghost_(model_program("#define GHOST\n")),
      far_light_(far_),
      shadowed_light_(shadowed_),
      ghost_light_(ghost_),
      caster_view_proj_(caster_.uniform("u_view_proj")),
      ghost_alpha_uniform_(ghost_.uniform("u_alpha")) {}

// Has to run before add or add_scatter, which dereference engine_. ghost_alpha_ needs no reset,
// because it is read only when ghosts_ has entries and add sets it before putting any there.
void ModelPass::begin(Engine& engine) {
    engine_ = &engine;
    draws_.clear();
    casters_.clear();
    ghosts_.clear();
}

bool ModelPass::add(const Model& model, const Paint* paint, const WorldTransform& world,
                    const View& view, const Frustum& frustum) {
    int index = -1;
    const GpuModel* g = paint ? cache_.painted(*engine_, model.model, *paint, &index)
                              : cache_.get(*engine_, model.model, &index);
    if (!g) return false;
    // A single opacity serves the whole ghost list: the last see-through model added sets it. A
    // negative alpha is raised to 0.
    const bool ghost = model.alpha < 1;
    if (ghost) ghost_alpha_ = std::max(model.alpha, 0.0f);
    std::vector<Draw>& into = ghost ? ghosts_ : draws_;
    if (model.node.empty()) {
        add_nodes(index, world, view, frustum, into);
        return true;
    }
    // The node's mesh in the object's own frame.
    for (std::size_t n = 0; n < g->nodes.size(); ++n)
        if (g->nodes[n].name == model.node) {
            // The first node of that name wins, and its pose in the file is left out: the object's
            // transform takes its place. A node without triangles still counts as shown, though
            // add_node adds nothing for it.
            add_node(index, static_cast<int>(n), world, view, frustum, into);
            return true;
        }
    cache_.tell_missing_node(*engine_, model.model, model.node);
    return false;
}

// Each copy is a row of floats: which model, x, z, the turn about the vertical axis, and a uniform
// scale. The placements are worked out from the rows when their number differs from the row count
// and are reused on later frames, so the terrain is not sampled for every copy each frame. Without
// a terrain the copies stand at height 0.
void ModelPass::add_scatter(ModelScatter& scatter, const View& view, const Frustum& frustum) {
    const std::vector<float>& at = scatter.instances.items;
    const std::size_t n = scatter.count();
    if (scatter.placements.size() != n) {
        Terrain* ground = scatter.ground ? scatter.ground->find<Terrain>() : nullptr;
        scatter.placements.assign(n, {});
        for (std::size_t i = 0; i < n; ++i) {
            const float* c = &at[i * ModelScatter::stride];
            scatter.placements[i] = {{c[1], ground ? ground->height_at(c[1], c[2]) : 0.0f, c[2]},
                                     Quat::euler({0, c[3], 0}),
                                     c[4]};
        }
    }
    // Each of the scatter's models looked up once, not once a copy.
    scatter_models_.clear();
    // A model that cannot be read keeps its place as -1, so that the model number in a row still
    // points at the right entry; its copies are skipped below.
    for (const std::string& name : scatter.models.items) {
        int index = -1;
        cache_.get(*engine_, name, &index);
        scatter_models_.push_back(index);
    }
    for (std::size_t i = 0; i < n; ++i) {
        const auto which = static_cast<std::int64_t>(at[i * ModelScatter::stride]);
        if (which < 0 || static_cast<std::size_t>(which) >= scatter_models_.size()) continue;
        const int model = scatter_models_[static_cast<std::size_t>(which)];
        if (model < 0) continue;
        const ModelScatter::Placement& p = scatter.placements[i];
        const WorldTransform world{p.position, p.rotation, {p.scale, p.scale, p.scale}};
        add_nodes(model, world, view, frustum, draws_);
    }
}

// Scale, then rotation, then translation: with an object at x = 10, unrotated and scaled by 2, a
// node posed at x = 3 lands at 10 + 3 * 2 = 16. The reference into the cache is held through the
// loop, so nothing called from here may load a model.
void ModelPass::add_nodes(int model, const WorldTransform& world, const View& view,
                          const Frustum& frustum, std::vector<Draw>& into) {
    // Every node where the file puts it, on the object.
    const GpuModel& g = cache_.at(model);
    for (int node : g.drawn) {
        const ModelPose& pose = g.nodes[static_cast<std::size_t>(node)].pose;
        WorldTransform at;
        at.position = world.position + world.rotation.rotate(pose.position.mul(world.scale));
        at.rotation = (world.rotation * pose.rotation).normalized();
        at.scale = world.scale.mul(pose.scale);
        add_node(model, node, at, view, frustum, into);
    }
}

// Decides separately whether the node goes into the picture and whether it casts a shadow, so one
// behind the camera can still throw its shadow into view. Size and level of detail are judged per
// node, which lets the nodes of one object show different versions.
void ModelPass::add_node(int model, int node, const WorldTransform& at, const View& view,
                         const Frustum& frustum, std::vector<Draw>& into) {
    const GpuModel& g = cache_.at(model);
    const auto& part = g.nodes[static_cast<std::size_t>(node)];
    if (part.count == 0) return;
    // The largest scale keeps the sphere around the whole node when the axes are stretched
    // unequally; the absolute value covers mirrored ones.
    const float grow =
        std::max({std::fabs(at.scale.x), std::fabs(at.scale.y), std::fabs(at.scale.z)});
    const Vec3 centre = at.position + at.rotation.rotate(part.centre.mul(at.scale));
    const float radius = part.radius * grow;
    float across = 0;
    const bool shadowed = near_shadow(view, centre, radius, &across);
    Draw d{0,
           model,
           node,
           {{at.position.x, at.position.y, at.position.z},
            {at.rotation.x, at.rotation.y, at.rotation.z, at.rotation.w},
            {at.scale.x, at.scale.y, at.scale.z}},
           shadowed};
    const std::vector<int>& coarser = g.lods;
    const float distance = (centre - view.eye).length();
    // Measured to the sphere's nearest point, so a large node whose centre is already past the end
    // of the fog stays while part of it reaches this side.
    if (distance - radius < view.fog_end && frustum.sees_sphere(centre, radius)) {
        const float pixels = screen_radius(radius, distance, view.pixels_per_metre);
        if (pixels >= model_min_pixels || distance < radius) {
            d.distance = distance;
            // At 700 pixels per metre, a node of radius 2 at 100 metres measures 14 pixels: under
            // 22 but not under 9, so level 1, coarser[0]. The node index is carried over
            // unchanged, so a coarser version must hold its nodes in the same order as the full
            // model.
            if (const std::size_t level = model_lod(pixels, coarser.size()); level > 0)
                d.model = coarser[level - 1];
            into.push_back(d);
        }
    }
    // See-through models cast no shadow.
    if (shadowed && &into == &draws_) {
        // The record is reused, so both fields the picture may have changed are set again: the
        // distance becomes the one near_shadow gave, which then orders the casters, and the model
        // goes back to the caster's own level.
        d.distance = across;
        const std::size_t level = caster_lod(coarser.size());
        d.model = level > 0 ? coarser[level - 1] : model;
        casters_.push_back(d);
    }
}

// Keeps the nearest draws up to the first that would pass the budget, even if a smaller one
// further on would fit: with 100000 allowed, draws of 60000, 30000 and 20000 leave two. The list
// itself is cut and reordered, and instances_ follows its final order, so an index into the list
// is also an index into the buffer.
void ModelPass::upload(std::vector<Draw>& list, std::int64_t budget) {
    std::sort(list.begin(), list.end(),
              [](const Draw& a, const Draw& b) { return a.distance < b.distance; });
    std::int64_t triangles = 0;
    std::size_t kept = 0;
    for (; kept < list.size(); ++kept) {
        const auto& g = cache_.at(list[kept].model);
        const auto t =
            static_cast<std::int64_t>(g.nodes[static_cast<std::size_t>(list[kept].node)].count / 3);
        if (triangles + t > budget) break;
        triangles += t;
    }
    list.resize(kept);
    // Those that need the shadow map last, then grouped by node, nearest first within each.
    std::stable_sort(list.begin(), list.end(), [](const Draw& a, const Draw& b) {
        if (a.receives_shadow != b.receives_shadow) return b.receives_shadow;
        return a.model != b.model ? a.model < b.model : a.node < b.node;
    });
    instances_.resize(list.size());
    for (std::size_t i = 0; i < list.size(); ++i)
        instances_[i] = list[i].instance;
    gl::upload(GL_ARRAY_BUFFER, instance_vbo_, instances_, GL_STREAM_DRAW);
}

// Needs equal nodes side by side, as upload leaves them. A run is selected by moving the attribute
// pointers to its first instance: at 40 bytes an instance, a run starting at index 3 begins at
// byte 120. The pointers take whichever buffer is bound to GL_ARRAY_BUFFER, hence the bind before
// the loop; GpuModel::upload has already enabled the attributes and set their divisor.
void ModelPass::draw_instances(const std::vector<Draw>& list, std::size_t from, std::size_t to,
                               FrameCounts& counts) const {
    glBindBuffer(GL_ARRAY_BUFFER, instance_vbo_.id());
    for (std::size_t first = from; first < to;) {
        std::size_t last = first + 1;
        while (last < to && list[last].model == list[first].model &&
               list[last].node == list[first].node)
            ++last;
        const GpuModel& g = cache_.at(list[first].model);
        const auto& part = g.nodes[static_cast<std::size_t>(list[first].node)];
        glBindVertexArray(g.vao.id());
        const std::size_t base = first * sizeof(Instance);
        constexpr auto stride = static_cast<GLsizei>(sizeof(Instance));
        glVertexAttribPointer(5, 3, GL_FLOAT, GL_FALSE, stride,
                              gl::byte_offset(base + offsetof(Instance, position)));
        glVertexAttribPointer(6, 4, GL_FLOAT, GL_FALSE, stride,
                              gl::byte_offset(base + offsetof(Instance, rotation)));
        glVertexAttribPointer(7, 3, GL_FLOAT, GL_FALSE, stride,
                              gl::byte_offset(base + offsetof(Instance, scale)));
        const auto count = static_cast<GLsizei>(last - first);
        glDrawElementsInstanced(GL_TRIANGLES, static_cast<GLsizei>(part.count), GL_UNSIGNED_INT,
                                gl::byte_offset(part.first * sizeof(std::uint32_t)), count);
        ++counts.draw_calls;
        counts.triangles += static_cast<std::int64_t>(part.count / 3) * count;
        first = last;
    }
}

void ModelPass::draw(const View& view, FrameCounts& counts) {
    if (draws_.empty()) return;
    upload(draws_, triangle_budget);
    // upload has put the draws that need the shadow map last, so the first of them splits the
    // list: with 5 far and 3 near, the ranges are [0, 5) and [5, 8). An empty range skips its
    // program switch.
    const auto shadowed =
        static_cast<std::size_t>(std::find_if(draws_.begin(), draws_.end(),
                                              [](const Draw& d) { return d.receives_shadow; }) -
                                 draws_.begin());
    if (shadowed > 0) {
        far_.use();
        far_light_.set(view);
        draw_instances(draws_, 0, shadowed, counts);
    }
    if (shadowed < draws_.size()) {
        shadowed_.use();
        shadowed_light_.set(view);
        draw_instances(draws_, shadowed, draws_.size(), counts);
    }
}

// Uses the shadow map's own projection in place of the camera's. An empty list draws nothing;
// has_casters lets the caller find that out first.
void ModelPass::draw_casters(const View& view, FrameCounts& counts) {
    upload(casters_, triangle_budget / 4);
    caster_.use();
    glUniformMatrix4fv(caster_view_proj_, 1, GL_FALSE, view.shadow_view_proj.m.data());
    draw_instances(casters_, 0, casters_.size(), counts);
}

void ModelPass::draw_ghosts(const View& view, FrameCounts& counts) {
    if (ghosts_.empty()) return;
    upload(ghosts_, triangle_budget / 4);
    ghost_.use();
    ghost_light_.set(view);
    glUniform1f(ghost_alpha_uniform_, ghost_alpha_);
    // Its nearest faces first, so that each pixel is seen through once; the picture keeps the
    // brightness of what is behind in its alpha (for the anti-aliasing).
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    draw_instances(ghosts_, 0, ghosts_.size(), counts);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    // The second pass meets its own depths from the first, so GL_LESS would reject the very faces
    // to be shown and GL_LEQUAL lets them through. At an opacity of 0.3 a pixel becomes 0.3 of the
    // ghost and 0.7 of what was there.
    glDepthMask(GL_FALSE);
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);
    draw_instances(ghosts_, 0, ghosts_.size(), counts);
    // Puts back the depth state that later drawing relies on; with depth writes left off, even
    // clearing the depth buffer would have no effect.
    glDisable(GL_BLEND);
    glDepthFunc(GL_LESS);
    glDepthMask(GL_TRUE);
}

}  // namespace snow::desktop
