/*
 * Multiplies the speed by the frame's scaled time: 30 over a 0.5 s frame turns 15 degrees.
 */
#include "gameplay/camrotan.h"

#include "platform/core/engine.h"
#include "platform/core/schema.h"

void camrotan::describe(snow::Schema<camrotan>& s) {
    s.field("speed", &camrotan::speed);
}

void camrotan::update() {
    float degrees = speed * static_cast<float>(engine().time().delta_time);
    game_object().rotate_local({0, degrees, 0});
}
