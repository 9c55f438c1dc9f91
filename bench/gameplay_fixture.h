// A headless "GamePlaySnow" at a chosen level with the truck driving, for the benchmarks that
// need the real scene: the objective panel's OK and the start button are pressed as a player
// would, and the truck drives with a little steer.
#pragma once

#include <filesystem>
#include <memory>

#include "app/game_types.h"
#include "frontend/mainscen7.h"
#include "gameplay/gammanger7.h"
#include "platform/camera.h"
#include "platform/engine.h"
#include "platform/headless/headless_backend.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/schema.h"
#include "platform/vehicle.h"
#include "temp_dir.h"

namespace bench {

class Gameplay {
public:
    // `after_intro`: first sit through the level's intro, until the chase camera behind the
    // truck is the one showing (for what the player sees).
    explicit Gameplay(int level, bool after_intro = false) {
        register_all_types(types_);
        prefs_ = std::make_unique<snow::PrefsStore>(dir_.path(), log_);
        snow::EngineConfig config;
        config.types = &types_;
        config.build =
            snow::BuildSettings::load(std::filesystem::path(SNOWHAUL_DATA_DIR) / "build.json");
        config.backend = &backend_;
        config.log = &log_;
        config.prefs = prefs_.get();
        config.wall_clock = [this] { return wall_; };
        engine_ = std::make_unique<snow::Engine>(std::move(config));
        mainscen7::Levelno = level;
        engine_->start();
        engine_->load_scene("GamePlaySnow");
        frame();
        if (after_intro)
            for (int i = 0; i < 60 * 30 && !chase_camera_showing(); ++i) frame();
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
    double wall() const { return wall_; }
    bool chase_camera_showing() const {
        const snow::Camera* camera = engine_->showing_camera();
        return camera && camera->game_object().find<snow::ChaseCamera>() != nullptr;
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

}  // namespace bench
