// What a main-menu frame costs with a volume slider selected: the audio settings then write
// two preference keys every frame (memory only; the store's writer thread writes the file at
// most twice a second). The counters show how many files the writer wrote over the run.
#include <benchmark/benchmark.h>

#include "temp_dir.h"

#include <memory>

#include "app/game_types.h"
#include "frontend/AudioSystem.h"
#include "platform/engine.h"
#include "platform/headless/headless_backend.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/schema.h"

namespace {

void BM_MenuFrameWithASliderSelected(benchmark::State& state) {
    test::TempDir dir;
    snow::Log log;
    snow::ComponentTypes types;
    register_all_types(types);
    snow::HeadlessBackend backend;
    snow::PrefsStore prefs(dir.path(), log);
    double wall = 0;
    snow::EngineConfig config;
    config.types = &types;
    config.build =
        snow::BuildSettings::load(std::filesystem::path(SNOWHAUL_DATA_DIR) / "build.json");
    config.backend = &backend;
    config.log = &log;
    config.prefs = &prefs;
    config.wall_clock = [&wall] { return wall; };
    snow::Engine engine(std::move(config));
    engine.start();
    engine.load_scene("mainscen7");
    for (int i = 0; i < 3; ++i) engine.frame(1.0 / 60);
    AudioSystem* audio = nullptr;
    for (auto* o : engine.active_scene()->objects_in_order())
        if (auto* a = o->find<AudioSystem>()) audio = a;
    audio->Button(1);
    prefs.flush_and_wait();
    auto writes = prefs.writes_done();
    std::int64_t frames = 0;
    for (auto _ : state) {
        wall += 1.0 / 60;
        engine.frame(1.0 / 60);
        ++frames;
    }
    prefs.flush_and_wait();
    state.counters["file_writes"] = static_cast<double>(prefs.writes_done() - writes);
    state.counters["game_seconds"] = static_cast<double>(frames) / 60;
}
BENCHMARK(BM_MenuFrameWithASliderSelected)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
