// The engine's physics members. They are declared with the engine, so that components reach
// the world as engine().physics(), and defined here, so that the core neither includes nor
// links the physics: it steps the world as a Simulation.
#include "platform/core/engine.h"
#include "platform/physics/collider.h"
#include "platform/physics/physics.h"

namespace snow {

PhysicsWorld& Engine::physics() {
    if (!physics_) physics_ = make_physics_world(*this);
    return static_cast<PhysicsWorld&>(*physics_);
}

void Engine::deliver_trigger_enter(GameObject& body, BoxCollider& zone) {
    if (!zone.is_active_and_enabled()) return;
    if (trace_)
        trace_->event("contact", {{"obj", body.path()},
                                  {"zone", zone.game_object().path()},
                                  {"tag", zone.game_object().tag()}});
    for (std::size_t i = 0; i < body.components_.size(); ++i) {
        Component* c = body.components_[i].get();
        if (!c->is_active_and_enabled()) continue;
        call(*c, "on_trigger_enter", [&] { c->on_trigger_enter(zone); });
    }
}

}  // namespace snow
