// The 3D view: every active object's model (data/models, read when first shown) or else its
// primitive shape (box, cylinder, sphere, plane), the terrain's heightfield, lit by a sun and
// the sky, in fog, under a sky with mountains, with falling snow, as the showing camera sees
// it, anti-aliased. Needs the current OpenGL 3.3 core context.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace snow {
class Engine;
}

namespace snow::desktop {

// What the player may switch off in the settings (options.h): each saves its share of a frame.
struct RenderOptions {
    bool shadows = true;
    bool falling_snow = true;
    bool antialiasing = true;  // off: the picture is copied to the window as it is
    friend bool operator==(const RenderOptions&, const RenderOptions&) = default;
};

class Renderer {
  public:
    Renderer();
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // Clears and draws the world of every loaded scene into the bound framebuffer of
    // width x height pixels. `seconds` (unscaled) moves the falling snow. A renderer that
    // cannot start (a shader the driver rejects) draws only the clear colour from then on,
    // and says why in failure().
    void draw(Engine& engine, int width, int height, double seconds);
    // Why the renderer could not start; empty while it can draw.
    const std::string& failure() const;
    // Tests: the driver refuses every shader from now on (as one without GLSL 3.30 would).
    static void refuse_shaders_for_tests(bool refuse);

    struct Stats {
        int draw_calls = 0;
        std::int64_t triangles = 0;             // in the picture
        std::int64_t shadow_triangles = 0;      // into the shadow map
        int scene_width = 0, scene_height = 0;  // the 3D view's pixels (see set_render_scale)
    };
    const Stats& last_stats() const;

    // How many snowflakes fall around the camera (default 8000, at most that): benchmarks
    // set 0 to see what the snow costs.
    void set_snow_flakes(int count);
    void set_options(const RenderOptions& options);
    const RenderOptions& options() const;

    // The share of the window's width and height the 3D view is drawn at, scaled up to the
    // window by the anti-aliasing pass: 0 (the default) chooses by the frame time reported
    // through frame_took (see render_scale.h); otherwise pinned, from 0.7 to 1.
    void set_render_scale(float scale);
    float render_scale() const;  // what the next frame is drawn at
    // How long the last frame's drawing and swap took, in seconds.
    void frame_took(double seconds);
    // The median frame of the last stretch the render scale decided on, in seconds.
    double typical_frame_seconds() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace snow::desktop
