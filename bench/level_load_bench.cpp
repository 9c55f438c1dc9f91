// A level load, headless, as the menu makes it: from the load request ("GamePlaySnow" asked
// for from the main menu, the level chosen) to the end of the first gameplay frame. The frame
// that applies the load unloads the menu, builds the scene's objects, wakes and enables them
// (the terrain, the physics world's ground, the level's content) and runs the level's first
// frame.
//
// "BM_LevelLoad/<level>" is a load after the first: the scene file is parsed once per process
// and kept. Before the benchmarks run, the program prints the process's first load, which also
// reads and parses the scene file (and, before the terrain was kept, generated the ground).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>

#include "frontend/mainscen7.h"
#include "headless_engine.h"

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

// The first load of a process, and the first load of a second engine in the same process
// (the scene file parsed again, the ground already made).
void print_first_loads() {
    for (const char* which : {"first level load of the process", "first level load of a second engine"}) {
        Menu menu;
        auto t0 = std::chrono::steady_clock::now();
        menu.load_level(0);
        double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        std::printf("%s (scene file parsed): %.2f ms%s\n", which, ms,
                    menu.in_gameplay() ? "" : " (FAILED)");
    }
}

}  // namespace

int main(int argc, char** argv) {
    print_first_loads();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
