// The truck's sounds, on its object next to its CarController: the engine's note follows the
// revs and the load under the car's cap, the tyres' hiss its speed while the wheels touch the
// ground. Both change volume in steps of 1/20, so the trace shows what one can hear.
//
// Scene form: {"type": "TruckSounds", "engine_sound": "engine_sound", "tyre_sound": "tyre_sound"}
#pragma once

#include "platform/core/handle.h"
#include "platform/physics/vehicle.h"

namespace snow {
class AudioSource;
}

class TruckSounds : public snow::VehicleSounds {
  public:
    static constexpr const char* type_name = "TruckSounds";
    static void describe(snow::Schema<TruckSounds>& s);

    // Optional: its volume follows the rpm and the load, times the car's cap.
    snow::Ref<snow::AudioSource> engine_sound;
    // Optional: the tyres on the snow, louder with speed while the wheels touch the ground.
    snow::Ref<snow::AudioSource> tyre_sound;
    float tyre_sound_volume = 0.6f;  // at tyre_full_speed and above
    float tyre_full_speed = 50;      // km/h

    // Every frame, after the car's own update: the sounds for the car as it stands.
    void update() override;
    // The car's cap changed: heard at once.
    void sound_cap_changed(const snow::CarController& car) override;

  private:
    void apply(const snow::CarController& car);
};
