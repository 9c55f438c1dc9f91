// What a headless frame of "GamePlaySnow" costs while the truck drives: the real scene (terrain,
// truck, every level's objects), physics, game logic, the trace off. "GameplayFrame" is one
// whole Engine::frame at 60 frames per second (so a physics step in most frames);
// "GameplayStep" is one physics step of the same world alone.
#include <benchmark/benchmark.h>

#include "gameplay_fixture.h"

#include <memory>

#include "app/game_types.h"
#include "frontend/mainscen7.h"
#include "gameplay/gammanger7.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/prefs.h"
#include "platform/core/schema.h"
#include "platform/headless/headless_backend.h"
#include "platform/physics/physics.h"
#include "platform/physics/vehicle.h"

namespace {

using bench::Gameplay;

void BM_GameplayFrame(benchmark::State& state) {
    Gameplay game(static_cast<int>(state.range(0)));
    int n = 0;
    for (auto _ : state) {
        game.frame();
        // Weave for half a minute, then back to the start: the truck stays on the map.
        if (++n % 600 == 0) snow::driver_input(game.engine()).steer *= -1;
        if (n % 1800 == 0) game.restart_drive();
    }
    state.counters["kmh"] = game.speed();
}
BENCHMARK(BM_GameplayFrame)->Arg(0)->Arg(9)->Unit(benchmark::kMicrosecond);

void BM_GameplayStep(benchmark::State& state) {
    Gameplay game(0);
    auto& physics = game.engine().physics();
    int n = 0;
    for (auto _ : state) {
        physics.step(0.02);
        if (++n % 1500 == 0) game.restart_drive();
    }
    state.counters["kmh"] = game.speed();
}
BENCHMARK(BM_GameplayStep)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
