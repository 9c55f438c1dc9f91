#include "gameplay/TruckSounds.h"

#include <algorithm>
#include <cmath>

#include "platform/core/object.h"
#include "platform/core/schema.h"
#include "platform/scene/audio.h"

void TruckSounds::describe(snow::Schema<TruckSounds>& s) {
    s.field("engine_sound", &TruckSounds::engine_sound);
    s.field("tyre_sound", &TruckSounds::tyre_sound);
    s.field("tyre_sound_volume", &TruckSounds::tyre_sound_volume);
    s.field("tyre_full_speed", &TruckSounds::tyre_full_speed);
}

void TruckSounds::update() {
    if (auto* car = game_object().find<snow::CarController>()) apply(*car);
}

void TruckSounds::sound_cap_changed(const snow::CarController& car) {
    apply(car);
}

void TruckSounds::apply(const snow::CarController& car) {
    if (snow::AudioSource* tyres = tyre_sound.get()) {
        std::int32_t n = car.wheel_count(), down = 0;
        for (std::int32_t i = 0; i < n; ++i)
            down += car.wheel_on_ground(i) ? 1 : 0;
        const float grip = n ? static_cast<float>(down) / static_cast<float>(n) : 0.0f;
        const float pace =
            std::clamp(car.speed_kmh() / std::max(tyre_full_speed, 1.0f), 0.0f, 1.0f);
        const float v = std::round(tyre_sound_volume * pace * grip * 20) / 20;
        if (std::fabs(v - tyres->volume()) > 1e-4f) tyres->set_volume(v);
        tyres->pitch = 0.8f + 0.4f * pace;
    }
    snow::AudioSource* sound = engine_sound.get();
    if (!sound) return;
    const float cap = car.max_engine_sound_volume();
    const float f = std::clamp(
        (car.rpm() - car.idle_rpm) / std::max(car.max_rpm - car.idle_rpm, 1.0f), 0.0f, 1.0f);
    // Louder with the revs, and a little under load: the note swells as the pedal goes down.
    float volume = std::round(cap * (0.35f + 0.5f * f + 0.15f * car.load()) * 20) / 20;
    volume = std::min(volume, cap);
    if (std::fabs(volume - sound->volume()) > 1e-4f) sound->set_volume(volume);
    // From idle to the red line the note rises well over an octave, and lifts a little under
    // load, as a diesel's does when it pulls.
    sound->pitch = 0.8f + 1.4f * f + 0.04f * std::clamp(car.load(), 0.0f, 1.0f);
}
