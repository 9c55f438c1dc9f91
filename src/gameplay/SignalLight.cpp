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
    const snow::GameObject* b = barrier.get();
    const auto* anim = b ? b->find<snow::Animation>() : nullptr;
    const bool open = anim && anim->enabled();
    if (snow::GameObject* r = stop.get(); r && r->active_self() == open) r->set_active(!open);
    if (snow::GameObject* g = go.get(); g && g->active_self() != open) g->set_active(open);
}
