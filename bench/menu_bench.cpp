// What a main-menu frame costs with a volume slider selected: the audio settings then write
// two preference keys every frame (memory only; the store's writer thread writes the file at
// most twice a second). The counters show how many files the writer wrote over the run.
#include <benchmark/benchmark.h>

#include "frontend/AudioSystem.h"
#include "headless_engine.h"

namespace {

void BM_MenuFrameWithASliderSelected(benchmark::State& state) {
    bench::HeadlessEngine h(register_all_types, bench::game_build());
    snow::Engine& engine = h.engine();
    snow::PrefsStore& prefs = h.prefs();
    engine.start();
    engine.load_scene("mainscen7");
    for (int i = 0; i < 3; ++i)
        h.frame(1.0 / 60);
    AudioSystem* audio = nullptr;
    for (auto* o : engine.active_scene()->objects_in_order())
        if (auto* a = o->find<AudioSystem>()) audio = a;
    audio->Button(1);
    prefs.flush_and_wait();
    auto writes = prefs.writes_done();
    std::int64_t frames = 0;
    for (auto _ : state) {
        h.frame(1.0 / 60);
        ++frames;
    }
    prefs.flush_and_wait();
    state.counters["file_writes"] = static_cast<double>(prefs.writes_done() - writes);
    state.counters["game_seconds"] = static_cast<double>(frames) / 60;
}
BENCHMARK(BM_MenuFrameWithASliderSelected)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
