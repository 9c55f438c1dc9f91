/*
 * Measures the truck's distance every frame and switches the object only when it crosses the
 * reach.
 */
#include "gameplay/ShowWhenNear.h"

#include <cmath>

#include "platform/core/object.h"
#include "platform/core/schema.h"

void ShowWhenNear::describe(snow::Schema<ShowWhenNear>& s) {
    s.field("truck", &ShowWhenNear::truck);
    s.field("show", &ShowWhenNear::show);
    s.field("reach", &ShowWhenNear::reach);
}

void ShowWhenNear::update() {
    snow::GameObject* t = truck.get();
    snow::GameObject* s = show.get();
    if (!t || !s) return;
    const snow::Vec3 d = t->position() - game_object().position();
    // Height is left out; 24 m along x and 32 m along z make exactly 40, which still counts as
    // near.
    const bool near = std::hypot(d.x, d.z) <= reach;
    if (s->active_self() != near) s->set_active(near);
}
