/*
 * Lights one of two lamps from the state of the barrier's Animation, with red also standing for a
 * barrier that is unset or has none.
 */
#include "gameplay/SignalLight.h"

#include "platform/core/object.h"
#include "platform/core/schema.h"
#include "platform/scene/animation.h"

void SignalLight::describe(snow::Schema<SignalLight>& s) {
    s.field("barrier", &SignalLight::barrier);
    s.field("stop", &SignalLight::stop);
    s.field("go", &SignalLight::go);
}

void SignalLight::late_update() {
    // The barrier's Animation, looked up again only when the field names another object.
    if (!(anim_of_ == barrier)) {
        // Remembered even when the lookup finds nothing, so a barrier without an Animation is not
        // searched every frame.
        anim_of_ = barrier;
        const snow::GameObject* b = barrier.get();
        anim_ = snow::Ref<snow::Animation>(b ? b->find<snow::Animation>() : nullptr);
    }
    const snow::Animation* anim = anim_.get();
    const bool open = anim && anim->enabled();
    // Each lamp is switched only when it differs from the wanted state.
    if (snow::GameObject* r = stop.get(); r && r->active_self() == open) r->set_active(!open);
    if (snow::GameObject* g = go.get(); g && g->active_self() != open) g->set_active(open);
}
