// A headless "GamePlaySnow" at a chosen level with the truck driving, for the benchmarks that
// need the real scene: the objective panel's OK and the start button are pressed as a player
// would, and the truck drives with a little steer.
#pragma once

#include "frontend/mainscen7.h"
#include "gameplay/gammanger7.h"
#include "headless_engine.h"
#include "platform/physics/vehicle.h"
#include "platform/scene/camera.h"

namespace bench {

class Gameplay {
  public:
    // `after_intro`: first sit through the level's intro, until the chase camera behind the
    // truck is the one showing (for what the player sees).
    explicit Gameplay(int level, bool after_intro = false) : h_(register_all_types, game_build()) {
        mainscen7::Levelno = level;
        engine().start();
        engine().load_scene("GamePlaySnow");
        frame();
        if (after_intro)
            for (int i = 0; i < 60 * 30 && !chase_camera_showing(); ++i)
                frame();
        gammanger7::Instance->ok();
        gammanger7::Instance->startbtn->set_active(false);
        gammanger7::Instance->gameplybtn->set_active(true);
        snow::driver_input(engine()) = {0.8f, 0.1f, 0, false};
        for (int i = 0; i < 240; ++i)
            frame();
    }
    void restart_drive() {
        auto& m = *gammanger7::Instance;
        auto& start = *m.startpostion.at(mainscen7::Levelno);
        m.Truck->set_position(start.position());
        m.Truck->set_rotation(start.rotation());
        m.Truck->get<snow::CarController>().reset();
    }
    void frame() { h_.frame(1.0 / 60); }
    double wall() const { return h_.wall(); }
    bool chase_camera_showing() const {
        const snow::Camera* camera = h_.engine().showing_camera();
        return camera && camera->game_object().find<snow::TruckCamera>() != nullptr;
    }
    snow::Engine& engine() { return h_.engine(); }
    float speed() { return gammanger7::Instance->Truck->get<snow::CarController>().speed_kmh(); }

  private:
    HeadlessEngine h_;
};

}  // namespace bench
