// What a headless frame of "GamePlaySnow" costs while the truck drives: the real scene (terrain,
// truck, every level's objects), physics, game logic, the trace off. "GameplayFrame" is one
// whole Engine::frame at 60 frames per second (so a physics step in most frames);
// "GameplayStep" is one physics step of the same world alone.
#include <benchmark/benchmark.h>

#include "temp_dir.h"

#include <memory>

#include "app/game_types.h"
#include "frontend/mainscen7.h"
#include "gameplay/gammanger7.h"
#include "platform/engine.h"
#include "platform/headless/headless_backend.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/schema.h"
#include "platform/vehicle.h"

namespace {

class Gameplay {
public:
    explicit Gameplay(int level) {
        register_all_types(types_);
        prefs_ = std::make_unique<snow::PrefsStore>(dir_.path(), log_);
        snow::EngineConfig config;
        config.types = &types_;
        config.build = snow::BuildSettings::load(std::filesystem::path(SNOWHAUL_DATA_DIR) / "build.json");
        config.backend = &backend_;
        config.log = &log_;
        config.prefs = prefs_.get();
        config.wall_clock = [this] { return wall_; };
        engine_ = std::make_unique<snow::Engine>(std::move(config));
        mainscen7::Levelno = level;
        engine_->start();
        engine_->load_scene("GamePlaySnow");
        frame();
        // The objective panel's OK, then the start button: the truck takes input from here.
        gammanger7::Instance->ok();
        gammanger7::Instance->startbtn->set_active(false);
        gammanger7::Instance->gameplybtn->set_active(true);
        engine_->driver_input() = {0.8f, 0.1f, 0, false};
        for (int i = 0; i < 240; ++i) frame();
    }
    void restart_drive() {
        auto& m = *gammanger7::Instance;
        auto& start = *m.startpostion.at(mainscen7::Levelno);
        m.Truck->set_position(start.position());
        m.Truck->set_rotation(start.rotation());
        m.Truck->get<snow::CarController>().reset();
    }
    void frame() {
        wall_ += 1.0 / 60;
        engine_->frame(1.0 / 60);
    }
    snow::Engine& engine() { return *engine_; }
    float speed() { return gammanger7::Instance->Truck->get<snow::CarController>().speed_kmh(); }

private:
    test::TempDir dir_;
    snow::Log log_;
    snow::ComponentTypes types_;
    snow::HeadlessBackend backend_;
    std::unique_ptr<snow::PrefsStore> prefs_;
    std::unique_ptr<snow::Engine> engine_;
    double wall_ = 0;
};

void BM_GameplayFrame(benchmark::State& state) {
    Gameplay game(static_cast<int>(state.range(0)));
    int n = 0;
    for (auto _ : state) {
        game.frame();
        // Weave for half a minute, then back to the start: the truck stays on the map.
        if (++n % 600 == 0) game.engine().driver_input().steer *= -1;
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
