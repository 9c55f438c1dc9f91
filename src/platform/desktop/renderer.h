// The 3D view: every active object's primitive shape (box, cylinder, sphere, plane, the
// terrain's heightfield) in its colour, lit by a sun and the sky, in fog, with falling snow,
// as the showing camera sees it. Needs the current OpenGL 3.3 core context.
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
        std::int64_t triangles = 0;
    };
    const Stats& last_stats() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace snow::desktop
