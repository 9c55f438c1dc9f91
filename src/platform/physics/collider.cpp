/*
 * Ties a box collider's enabled life to its registration in the physics world, and passes a
 * trigger entry on to the components of the body that entered.
 */
#include "platform/physics/collider.h"

#include "platform/core/engine.h"
#include "platform/physics/physics.h"

namespace snow {

void BoxCollider::on_enable() {
    engine().physics().add_collider(*this);
}

void BoxCollider::on_disable() {
    engine().physics().remove_collider(*this);
}

void BoxCollider::enable_requested(bool enabled) {
    if (auto* trace = engine().trace())
        trace->event("collider", {{"obj", game_object().path()}, {"enabled", enabled}});
}

void ignore_collision(BoxCollider& a, BoxCollider& b, bool ignore) {
    a.engine().physics().ignore_collision(a, b, ignore);
}

void deliver_trigger_enter(GameObject& body, BoxCollider& zone) {
    if (!zone.is_active_and_enabled()) return;
    Engine& engine = body.engine();
    if (auto* trace = engine.trace())
        trace->event("contact", {{"obj", body.path()},
                                 {"zone", zone.game_object().path()},
                                 {"tag", zone.game_object().tag()}});
    // Index loop: a handler may add components to the body.
    const auto& components = body.components();
    // The size is read afresh on each pass, so an enabled component appended by a handler gets
    // this entry too.
    for (std::size_t i = 0; i < components.size(); ++i) {
        // Taken out as a plain pointer because an append during the handler may move the list's
        // elements, though not the component.
        Component* c = components[i].get();
        if (!c->is_active_and_enabled()) continue;
        engine.call(*c, "on_trigger_enter", [&] { c->on_trigger_enter(zone); });
    }
}

}  // namespace snow
