// The 3D view: every active object's model (data/models, read when first shown) or else its
// primitive shape (box, cylinder, sphere, plane), the terrain's heightfield, lit by a sun and
// the sky, in fog, under a sky with mountains, with falling snow, as the showing camera sees
// it, anti-aliased. Needs the current OpenGL 3.3 core context.
#pragma once

#include <cstdint>
#include <memory>

namespace snow {
class Engine;
}

namespace snow::desktop {

class Renderer {
  public:
    Renderer();
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // Clears and draws the world of every loaded scene into the bound framebuffer of
    // width x height pixels. `seconds` (unscaled) moves the falling snow.
    void draw(Engine& engine, int width, int height, double seconds);

    struct Stats {
        int draw_calls = 0;
        std::int64_t triangles = 0;         // in the picture
        std::int64_t shadow_triangles = 0;  // into the shadow map
    };
    const Stats& last_stats() const;

    // How many snowflakes fall around the camera (default 8000, at most that): benchmarks
    // set 0 to see what the snow costs.
    void set_snow_flakes(int count);

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace snow::desktop
