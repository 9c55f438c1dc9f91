#include "platform/desktop/renderer.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <memory>
#include <stdexcept>

#include "platform/core/engine.h"
#include "platform/core/object.h"
#include "platform/desktop/render/frame.h"
#include "platform/desktop/render/gl.h"
#include "platform/desktop/render/models.h"
#include "platform/desktop/render/post.h"
#include "platform/desktop/render/route.h"
#include "platform/desktop/render/scale.h"
#include "platform/desktop/render/shadows.h"
#include "platform/desktop/render/shapes.h"
#include "platform/desktop/render/sky.h"
#include "platform/desktop/render/snow.h"
#include "platform/desktop/render/terrain.h"
#include "platform/desktop/render/tracks.h"
#include "platform/physics/terrain.h"
#include "platform/physics/vehicle.h"
#include "platform/scene/camera.h"
#include "platform/scene/model.h"
#include "platform/scene/route_marks.h"

namespace snow::desktop {

struct Renderer::Impl {
    // The passes' programs, meshes and maps, made at the second frame: the first (the splash)
    // shows as soon as the window can, on the clear colour.
    struct Passes {
        SkyPass sky;
        ShadowPass shadows;
        ShapePass shapes;
        ModelPass models;
        TerrainPass terrain;
        TracksPass tracks;
        RoutePass route;
        SnowPass snow;
        PostPass post;
    };
    std::unique_ptr<Passes> passes;
    std::string failure;  // why the passes could not be made
    std::uint64_t frame = 0;
    Stats stats;
    RenderOptions options;
    RenderScale render_scale;
    int flakes = SnowPass::most_flakes;
    const Paint* paint = nullptr;  // of the object being collected or a parent

    // Hands each active object below `object` to the passes that draw what it carries.
    void collect(GameObject& object, const WorldTransform& parent, const View& view,
                 const Frustum& frustum, bool covered);
    void draw_frame(Engine& engine, View& view, GLuint framebuffer, int width, int height,
                    double seconds);
};

void Renderer::Impl::collect(GameObject& object, const WorldTransform& parent, const View& view,
                             const Frustum& frustum, bool covered) {
    // Inactive branches draw nothing; UI objects (and all below them) are the UI layer's.
    if (!object.active_in_hierarchy() || object.destroyed() || object.rect) return;
    Passes& p = *passes;
    WorldTransform world;
    world.position =
        parent.position + parent.rotation.rotate(object.local_position().mul(parent.scale));
    world.rotation = (parent.rotation * object.local_rotation()).normalized();
    world.scale = parent.scale.mul(object.local_scale());

    if (auto* terrain = object.find<Terrain>(); terrain && terrain->enabled())
        p.terrain.add(*terrain);
    if (auto* car = object.find<CarController>(); car && car->enabled()) p.tracks.add(*car);
    if (auto* marks = object.find<RouteMarks>(); marks && marks->enabled()) p.route.add(*marks);

    const Paint* outer_paint = paint;
    if (auto* own = object.find<Paint>(); own && own->enabled()) paint = own;
    const Model* model = object.find<Model>();
    const bool shown =
        model && model->enabled() && p.models.add(*model, paint, world, view, frustum);
    if (!shown && !covered) p.shapes.add(object, world, view, frustum);
    if (auto* scatter = object.find<ModelScatter>(); scatter && scatter->enabled())
        p.models.add_scatter(*scatter, view, frustum);
    const bool cover = covered || (shown && model->covers_children);
    for (GameObject* child : object.children())
        collect(*child, world, view, frustum, cover);
    paint = outer_paint;
}

// The frame graph: each pass in order, with what it reads and what it writes.
void Renderer::Impl::draw_frame(Engine& engine, View& view, GLuint framebuffer, int width,
                                int height, double seconds) {
    Passes& p = *passes;
    FrameCounts counts;
    const Frustum frustum(view.view_proj);
    // collect: the scene's objects -> each pass's lists (shapes, models and their casters,
    // ghosts, terrains, vehicles, route marks)
    p.shapes.clear();
    p.models.begin(engine);
    p.terrain.clear();
    p.tracks.clear();
    p.route.clear();
    for (Scene* scene : engine.loaded_scenes())
        for (GameObject* root : scene->roots())
            collect(*root, {}, view, frustum, false);

    set_world_state();
    p.sky.bake_for(view.to_sun);  // the sun -> the sky's panorama, when the sun moved
    // shadows: the shapes' and models' casters -> the shadow map (none: no shadow this frame)
    if (view.shadow_strength > 0) p.shadows.draw(view, p.shapes, p.models, counts);
    p.shadows.bind();

    // The picture: colour (with its brightness in alpha) and depth, at the render scale.
    int scene_width = width, scene_height = height;
    const bool offscreen =
        p.post.begin(view, framebuffer, render_scale.scale(), scene_width, scene_height);
    // Depth only: the sky is drawn on every pixel that nothing else covers.
    glClear(GL_DEPTH_BUFFER_BIT);
    p.models.draw(view, counts);                   // models, shadow map -> colour, depth
    p.shapes.draw(view, counts);                   // shapes, shadow map -> colour, depth
    p.terrain.draw(view, frustum, frame, counts);  // terrain maps, shadow map -> colour, depth
    p.tracks.update(frame);                        // the vehicles' tyres -> their tracks
    p.tracks.draw(view, frame, counts);            // tracks, depth -> colour (multiplied)
    p.route.draw(view, counts);                    // route marks, depth -> colour (blended)
    p.sky.draw(view, counts);                      // panorama, depth -> colour where nothing is
    p.models.draw_ghosts(view, counts);            // ghosts, depth -> depth, then colour (blended)
    if (options.falling_snow)
        p.snow.draw(view, seconds, flakes, counts);  // depth -> colour (blended)
    // post: the picture -> the window's framebuffer (FXAA, or scaled up, or copied)
    if (offscreen) p.post.finish(framebuffer, width, height, options.antialiasing, counts);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    p.terrain.forget_unused(frame);

    stats.draw_calls = counts.draw_calls;
    stats.triangles = counts.triangles;
    stats.shadow_triangles = counts.shadow_triangles;
    stats.scene_width = scene_width;
    stats.scene_height = scene_height;
}

Renderer::Renderer() : impl_(std::make_unique<Impl>()) {}

Renderer::~Renderer() = default;

const std::string& Renderer::failure() const {
    return impl_->failure;
}

void Renderer::refuse_shaders_for_tests(bool refuse) {
    gl::refuse_shaders_for_tests(refuse);
}

void Renderer::set_render_scale(float scale) {
    impl_->render_scale.pin(scale);
}

float Renderer::render_scale() const {
    return impl_->render_scale.scale();
}

double Renderer::typical_frame_seconds() const {
    return impl_->render_scale.typical_seconds();
}

void Renderer::frame_took(double seconds) {
    impl_->render_scale.frame_took(seconds);
}

void Renderer::set_options(const RenderOptions& options) {
    impl_->options = options;
}

const RenderOptions& Renderer::options() const {
    return impl_->options;
}

void Renderer::set_snow_flakes(int count) {
    impl_->flakes = std::clamp(count, 0, SnowPass::most_flakes);
}

const Renderer::Stats& Renderer::last_stats() const {
    return impl_->stats;
}

void Renderer::draw(Engine& engine, int width, int height, double seconds) {
    Impl& m = *impl_;
    m.stats = {};
    ++m.frame;
    const GLuint framebuffer = gl::bound_framebuffer();
    if (!m.passes && m.frame > 1 && m.failure.empty()) {
        try {
            m.passes = std::make_unique<Impl::Passes>();
        } catch (const std::exception& e) {
            m.failure = e.what();
        }
    }
    Camera* camera = engine.showing_camera();
    if (!m.passes || !camera || width <= 0 || height <= 0) {
        glViewport(0, 0, std::max(width, 0), std::max(height, 0));
        glClearColor(clear_color.r, clear_color.g, clear_color.b, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        return;
    }
    View view = make_view(engine, *camera, width, height);
    view.shadow_strength =
        m.options.shadows && m.passes->shadows.available() && view.to_sun.y > 0.05f
            ? shadow_strength
            : 0;
    if (view.shadow_strength > 0) ShadowPass::aim(view);
    m.draw_frame(engine, view, framebuffer, width, height, seconds);

    glBindVertexArray(0);
    glUseProgram(0);
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    glFrontFace(GL_CCW);
}

}  // namespace snow::desktop
