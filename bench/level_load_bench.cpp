// A level load, headless, as the menu makes it: from the load request ("GamePlaySnow" asked
// for from the main menu, the level chosen) to the end of the first gameplay frame. The frame
// that applies the load unloads the menu, builds the scene's objects, wakes and enables them
// (the terrain, the physics world's ground, the level's content) and runs the level's first
// frame.
//
// "BM_LevelLoad/<level>" is a load after the first: the scene file is parsed once per engine
// and kept, the ground once per process. Before the benchmarks run, the program prints first
// loads (print_first_loads).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>

#include "frontend/mainscen7.h"
#include "headless_engine.h"
#include "platform/physics/terrain.h"

namespace {

class Menu {
public:
    Menu() : h_(register_all_types, bench::game_build()) {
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

// The first loads of an engine: each parses the scene file. The process's first load on a
// fresh install makes the ground (and writes it to the data directory); the first load of a
// later run reads it back (simulated here by forgetting the process's ground and handing the
// file to a new engine); a second engine in the same process finds it in memory.
void print_first_loads() {
    auto timed = [](Menu& menu, const char* what) {
        auto t0 = std::chrono::steady_clock::now();
        menu.load_level(0);
        double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        std::printf("%s: %.2f ms%s\n", what, ms, menu.in_gameplay() ? "" : " (FAILED)");
    };
    Menu fresh;
    timed(fresh, "first level load, fresh install (ground made and written)");
    snow::Terrain::forget_made_heights();
    Menu next_run;
    std::filesystem::copy(fresh.data_dir() / "cache", next_run.data_dir() / "cache");
    timed(next_run, "first level load of a later run (ground read from the data directory)");
    Menu second;
    timed(second, "first level load of a second engine (ground in memory)");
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
