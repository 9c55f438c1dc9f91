#include "platform/physics/collider.h"

#include "platform/core/engine.h"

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

}  // namespace snow
