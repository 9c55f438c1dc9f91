// A level load, headless, as the menu makes it: from the load request ("GamePlaySnow" asked
// for from the main menu, the level chosen) to the end of the first gameplay frame. The frame
// that applies the load unloads the menu, builds the scene's objects, wakes and enables them
// (the terrain, the physics world's ground, the level's content) and runs the level's first
// frame.
//
// "BM_LevelLoad/<level>" is a load after the first: the scene file is parsed once per engine
// and kept, the ground once per process. Before the benchmarks run, the program prints first
// loads (print_first_loads): without the menu's prefetch of the level (the engine's
// prefetch_scene turned off), and with it, after the menu has been shown for a number of
// frames at 60 frames a second of real time.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <thread>

#include "frontend/mainscen7.h"
#include "headless_engine.h"
#include "platform/core/files.h"
#include "platform/core/scene_data.h"
#include "platform/physics/terrain.h"

namespace {

class Menu {
  public:
    explicit Menu(bool prefetch = false) : h_(register_all_types, bench::game_build(), prefetch) {
        h_.engine().start();
        h_.frame(1.0 / 60);
        to_menu();
    }
    void to_menu() {
        h_.engine().load_scene("mainscen7");
        h_.frame(1.0 / 60);
    }
    // The request and the first gameplay frame.
    void load_level(int level) {
        mainscen7::Levelno = level;
        h_.engine().load_scene("GamePlaySnow");
        h_.frame(1.0 / 60);
    }
    // The menu for `frames` frames at 60 a second of real time (the prefetch runs meanwhile).
    void show_menu(int frames) {
        auto next = std::chrono::steady_clock::now();
        for (int i = 0; i < frames; ++i) {
            next += std::chrono::microseconds(16667);
            std::this_thread::sleep_until(next);
            h_.frame(1.0 / 60);
        }
    }
    std::filesystem::path data_dir() { return h_.prefs().file().parent_path(); }
    bool in_gameplay() const {
        const snow::Scene* s = h_.engine().active_scene();
        return s && s->name() == "GamePlaySnow";
    }

  private:
    bench::HeadlessEngine h_;
};

void BM_LevelLoad(benchmark::State& state) {
    Menu menu;
    const int level = static_cast<int>(state.range(0));
    menu.load_level(level);  // the scene file read once
    for (auto _ : state) {
        state.PauseTiming();
        menu.to_menu();
        state.ResumeTiming();
        menu.load_level(level);
    }
    if (!menu.in_gameplay()) state.SkipWithError("the level did not load");
}
BENCHMARK(BM_LevelLoad)->Arg(0)->Arg(9)->Unit(benchmark::kMillisecond);

// The level's scene file parsed from its text (what a prefetch does off the main thread, and a
// load without one on it).
void BM_ParseLevelScene(benchmark::State& state) {
    snow::ComponentTypes types;
    register_all_types(types);
    const auto file = bench::game_build().scene_dir / "GamePlaySnow.json";
    const snow::FileText text = snow::read_regular_file(file, std::size_t{64} << 20);
    for (auto _ : state)
        benchmark::DoNotOptimize(snow::parse_scene(text.text, "GamePlaySnow.json", types));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.text.size()));
}
BENCHMARK(BM_ParseLevelScene)->Unit(benchmark::kMillisecond);

// The first loads of an engine: each parses the scene file. The process's first load on a
// fresh install makes the ground (and writes it to the data directory), or, as the game binary
// has it, reads the ground the build made into the game data; the first load of a
// later run reads it back (simulated here by forgetting the process's ground and handing the
// file to a new engine); a second engine in the same process finds it in memory.
void print_first_loads() {
    auto timed = [](Menu& menu, const char* what) {
        auto t0 = std::chrono::steady_clock::now();
        menu.load_level(0);
        double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                        .count();
        std::printf("%s: %.2f ms%s\n", what, ms, menu.in_gameplay() ? "" : " (FAILED)");
    };
    Menu fresh;
    timed(fresh, "first level load, fresh install (ground made and written)");
    // As the game binary plays it: the ground read from the game data, where the build made it.
    snow::Terrain::forget_made_heights();
    snow::Terrain::ship_heights_from(SNOWHAUL_BUILT_GROUND);
    {
        Menu shipped;
        timed(shipped,
              "first level load, fresh install (ground read from the game data's ground/)");
    }
    snow::Terrain::ship_heights_from({});
    snow::Terrain::forget_made_heights();
    Menu next_run;
    std::filesystem::copy(fresh.data_dir() / "cache", next_run.data_dir() / "cache");
    timed(next_run, "first level load of a later run (ground read from the data directory)");
    Menu second;
    timed(second, "first level load of a second engine (ground in memory)");
    // The same first loads of a process on a fresh install, the level prefetched by the menu.
    for (int frames : {0, 2, 30}) {
        snow::Terrain::forget_made_heights();
        Menu prefetched(true);
        prefetched.show_menu(frames);
        char what[120];
        std::snprintf(what, sizeof what,
                      "first level load, fresh install, after the menu has been shown for %d "
                      "frames (prefetched)",
                      frames);
        timed(prefetched, what);
    }
}

}  // namespace

int main(int argc, char** argv) {
    try {
        print_first_loads();
        benchmark::Initialize(&argc, argv);
        if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "level_load_bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
