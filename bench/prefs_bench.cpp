// What the preference store costs the main thread: writes (memory only), the per-frame tick
// when nothing is due, and a flush of a store the size the game keeps (serialize + hand-over
// to the writer thread; the disk work happens on that thread, outside these figures).
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include "temp_dir.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "platform/core/log.h"
#include "platform/core/prefs.h"

namespace {

namespace fs = std::filesystem;

using test::TempDir;

// About what a player's file holds: coins, the volumes and their saved copies, one unlock
// flag per level, and a few settings.
void fill_like_a_player(snow::PrefsStore& store) {
    store.set_int("coins", 48300);
    store.set_float("Music", 0.8f);
    store.set_float("Sound", 1.0f);
    store.set_float("Music00", 0.8f);
    store.set_float("Sound00", 1.0f);
    for (int level = 1; level <= 10; ++level)
        store.set_int("l" + std::to_string(level), 1);
    store.set_int("level", 7);
    store.set_int("quality", 2);
    store.set_float("steering", 0.65f);
    store.set_int("tutorial_done", 1);
    store.set_int("launches", 212);
}

struct Store {
    Store() : prefs(dir.path() / "user", log) {
        fill_like_a_player(prefs);
        prefs.flush_and_wait();
    }
    TempDir dir;
    snow::Log log;
    snow::PrefsStore prefs;
};

void BM_SetIntSameValue(benchmark::State& state) {
    Store s;
    for (auto _ : state)
        s.prefs.set_int("coins", 48300);
    if (s.prefs.dirty()) state.SkipWithError("an unchanged write made the store dirty");
}
BENCHMARK(BM_SetIntSameValue);

void BM_SetIntChanging(benchmark::State& state) {
    Store s;
    std::int32_t v = 0;
    for (auto _ : state)
        s.prefs.set_int("coins", ++v);
}
BENCHMARK(BM_SetIntChanging);

void BM_SetFloatChanging(benchmark::State& state) {
    Store s;
    float v = 0;
    for (auto _ : state) {
        v += 0.001f;
        s.prefs.set_float("Music", v);
    }
}
BENCHMARK(BM_SetFloatChanging);

void BM_GetInt(benchmark::State& state) {
    Store s;
    for (auto _ : state)
        benchmark::DoNotOptimize(s.prefs.get_int("coins"));
}
BENCHMARK(BM_GetInt);

// The tick every frame makes: clean store.
void BM_TickClean(benchmark::State& state) {
    Store s;
    double now = 0;
    for (auto _ : state) {
        now += 1.0 / 60;
        s.prefs.tick(now);
    }
    if (s.prefs.dirty()) state.SkipWithError("store became dirty");
}
BENCHMARK(BM_TickClean);

// Dirty, but the last hand-over was too recent for another one.
void BM_TickDirtyNotDue(benchmark::State& state) {
    Store s;
    s.prefs.tick(100.0);
    s.prefs.set_int("coins", 1);
    s.prefs.flush();  // hand-over at t = 100
    s.prefs.set_int("coins", 2);
    for (auto _ : state)
        s.prefs.tick(100.25);
    if (!s.prefs.dirty()) state.SkipWithError("flushed although not due");
}
BENCHMARK(BM_TickDirtyNotDue);

// One changed value, then a flush: serializing the ~20 keys and handing the text over.
void BM_FlushRealisticStore(benchmark::State& state) {
    Store s;
    std::int32_t v = 0;
    const std::uint64_t before = s.prefs.writes_done();
    for (auto _ : state) {
        s.prefs.set_int("coins", ++v);
        s.prefs.flush();
    }
    s.prefs.flush_and_wait();  // after the loop: not timed
    state.counters["keys"] = 20;
    // Handed-over snapshots replace one another while the writer is busy: fewer writes.
    state.counters["disk_writes"] = static_cast<double>(s.prefs.writes_done() - before);
}
BENCHMARK(BM_FlushRealisticStore)->UseRealTime();

// The serialize part of a flush on its own.
void BM_SerializeRealisticStore(benchmark::State& state) {
    Store s;
    std::map<std::string, snow::PrefValue, std::less<>> values;
    for (const char* key : {"coins", "level", "quality", "tutorial_done", "launches"})
        values[key] = s.prefs.get_int(key);
    for (const char* key : {"Music", "Sound", "Music00", "Sound00", "steering"})
        values[key] = s.prefs.get_float(key);
    for (int level = 1; level <= 10; ++level)
        values["l" + std::to_string(level)] = 1;
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::string text = snow::serialize_prefs(values);
        bytes = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.counters["keys"] = static_cast<double>(values.size());
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_SerializeRealisticStore);

}  // namespace

BENCHMARK_MAIN();
