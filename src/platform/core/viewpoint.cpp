/*
 * Keeps the enabled viewpoints in order and scans them for the one to show, tracing only a real
 * change.
 */
#include "platform/core/viewpoint.h"

#include <algorithm>

#include "platform/core/engine.h"
#include "platform/core/object.h"
#include "platform/core/trace.h"

namespace snow {

void Cameras::enabled(Viewpoint& camera, bool enabled) {
    if (enabled)
        enabled_.push_back(&camera);
    else
        std::erase(enabled_, &camera);
    dirty_ = true;
}

void Cameras::pick() {
    dirty_ = false;
    Viewpoint* best = nullptr;
    // The strict comparison keeps the earlier of equals: depths 1, 3, 3 give the second.
    for (Viewpoint* c : enabled_)
        if (!best || c->depth() > best->depth()) best = c;
    if (best == showing()) return;
    showing_ = ComponentRefBase(best);
    if (Trace* trace = engine_.trace(); trace && best)
        trace->event("camera", {{"obj", best->game_object().path()}});
}

}  // namespace snow
