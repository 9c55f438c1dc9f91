// What the 3D view of "GamePlaySnow" costs while the truck drives: Renderer::draw and the swap
// at 1280x720 with vsync off, against a loop that only clears and swaps in the same window
// (what the driver and the display cost alone). The game's own frame runs between the timed
// parts and is not counted. Needs a display (a virtual one will do); skips without one.
//
// Arguments: the level (0 is level 1), the snowflakes (8000, the game's, or 0: what the
// snow costs is the difference) and the render scale in percent (0: chosen by the frame time,
// as in the game, settled over untimed frames first; 100: the window's full resolution).
// Counters: fps_draw (draw + swap), fps_empty (clear + swap), ratio (draw / empty), and the
// renderer's triangles (in the picture; shadow_tris into the shadow map), draw calls and
// render scale, averaged over the frames. One frame is written as a
// PNG to the temporary directory for a look.
#include <benchmark/benchmark.h>

#include <epoxy/gl.h>

#include "gameplay_fixture.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "app/game_types.h"
#include "frontend/mainscen7.h"
#include "gameplay/gammanger7.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/prefs.h"
#include "platform/core/schema.h"
#include "platform/desktop/renderer.h"
#include "platform/desktop/window.h"
#include "platform/headless/headless_backend.h"
#include "platform/physics/vehicle.h"
#include "platform/scene/camera.h"

namespace {

using Clock = std::chrono::steady_clock;

using bench::Gameplay;

void pump_events() {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
    }
}

// The seconds `frames` frames take in `window` with nothing drawn.
double empty_frames_seconds(snow::desktop::Window& window, int width, int height,
                            std::int64_t frames) {
    double seconds = 0;
    for (std::int64_t i = 0; i < frames; ++i) {
        const auto t0 = Clock::now();
        glViewport(0, 0, width, height);
        glClearColor(0.79f, 0.85f, 0.91f, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        window.swap();
        seconds += std::chrono::duration<double>(Clock::now() - t0).count();
        pump_events();
    }
    return seconds;
}

// `frames` untimed frames: shader variants, the terrain's maps and, when automatic, the render
// scale settle. The game moves on for the first ten only, so that every run drives the same
// stretch. The last is kept as a PNG for a look.
void settle(Gameplay& game, snow::desktop::Renderer& renderer, snow::desktop::Window& window,
            int frames, const std::filesystem::path& png) {
    int width = 0, height = 0;
    window.drawable_size(&width, &height);
    for (int i = 0; i < frames; ++i) {
        if (i < 10) game.frame();
        const auto t0 = Clock::now();
        renderer.draw(game.engine(), width, height, game.wall());
        if (i == frames - 1 && !window.save_png(png))
            std::fprintf(stderr, "render bench: cannot write %s\n", png.c_str());
        window.swap();
        renderer.frame_took(std::chrono::duration<double>(Clock::now() - t0).count());
        pump_events();
    }
}

void BM_RenderDrive(benchmark::State& state) {
    std::optional<snow::desktop::Window> window;
    try {
        window.emplace(snow::desktop::Window::Options{
            .width = 1280, .height = 720, .vsync = false, .title = "render bench"});
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return;
    }
    // Without a display SDL may still open a window off screen, where a swap shows nothing:
    // no figures to be had there either.
    const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
    if (driver == "offscreen" || driver == "dummy") {
        state.SkipWithError(("no display (SDL video driver " + driver + ")").c_str());
        return;
    }
    Gameplay game(static_cast<int>(state.range(0)), true);
    snow::desktop::Renderer renderer;
    renderer.set_snow_flakes(static_cast<int>(state.range(1)));
    renderer.set_render_scale(static_cast<float>(state.range(2)) / 100.0f);
    int width = 0, height = 0;
    window->drawable_size(&width, &height);

    // A frame kept as a PNG after settling, and another at the end of the drive.
    const auto dir = std::filesystem::temp_directory_path();
    const auto png_start = dir / "snowhaul_render_bench.png";
    const auto png_end = dir / "snowhaul_render_bench_end.png";
    if (!game.chase_camera_showing()) std::fprintf(stderr, "render bench: the intro is still on\n");
    settle(game, renderer, *window, state.range(2) == 0 ? 150 : 10, png_start);

    double draw_seconds = 0;
    std::int64_t frames = 0, triangles = 0, shadow_triangles = 0, draw_calls = 0;
    double scale = 0;
    for (auto _ : state) {
        game.frame();
        // Weave for half a minute, then back to the start: the truck stays on the map.
        if (++frames % 600 == 0) snow::driver_input(game.engine()).steer *= -1;
        if (frames % 1800 == 0) game.restart_drive();
        const auto t0 = Clock::now();
        renderer.draw(game.engine(), width, height, game.wall());
        window->swap();
        const double dt = std::chrono::duration<double>(Clock::now() - t0).count();
        state.SetIterationTime(dt);
        renderer.frame_took(dt);
        draw_seconds += dt;
        triangles += renderer.last_stats().triangles;
        shadow_triangles += renderer.last_stats().shadow_triangles;
        draw_calls += renderer.last_stats().draw_calls;
        scale += static_cast<double>(renderer.last_stats().scene_height) / height;
        pump_events();
    }

    renderer.draw(game.engine(), width, height, game.wall());
    if (window->save_png(png_end))
        std::fprintf(stderr, "render bench: frames in %s and %s\n", png_start.c_str(),
                     png_end.c_str());
    window->swap();

    const double empty_seconds = empty_frames_seconds(*window, width, height, frames);
    if (frames == 0) return;
    const auto n = static_cast<double>(frames);
    const double fps_draw = n / draw_seconds, fps_empty = n / empty_seconds;
    state.counters["fps_draw"] = fps_draw;
    state.counters["fps_empty"] = fps_empty;
    state.counters["ratio"] = fps_draw / fps_empty;
    state.counters["triangles"] = static_cast<double>(triangles) / n;
    state.counters["shadow_tris"] = static_cast<double>(shadow_triangles) / n;
    state.counters["draw_calls"] = static_cast<double>(draw_calls) / n;
    state.counters["scale"] = scale / n;
    state.SetLabel(reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
}
// Level 1 with the falling snow (8000 flakes) and without it, at the scale the game would
// choose and at full resolution.
BENCHMARK(BM_RenderDrive)
    ->Args({0, 8000, 0})
    ->Args({0, 0, 0})
    ->Args({0, 8000, 100})
    ->Args({0, 0, 100})
    ->Iterations(300)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
