/*
 * At start, asks the physics to ignore each pair made of this object's box collider and a listed
 * one; with an empty list or no box collider of its own it does nothing.
 */
#include "gameplay/IgnoreCollisions.h"

#include "platform/core/engine.h"
#include "platform/core/schema.h"
#include "platform/physics/physics.h"

void IgnoreCollisions::describe(snow::Schema<IgnoreCollisions>& s) {
    s.field("ignoreCollisionWith", &IgnoreCollisions::ignoreCollisionWith);
}

void IgnoreCollisions::start() {
    if (ignoreCollisionWith.size() == 0) return;
    auto* own = game_object().find<snow::BoxCollider>();
    if (!own) return;
    for (const auto& other : ignoreCollisionWith) {
        // An unset entry is passed over; the others are still handled.
        if (snow::BoxCollider* c = other.get()) engine().physics().ignore_collision(*own, *c, true);
    }
}
