/*
 * Starts a sequence at each enable that waits `seconds` and then deactivates the object, ready for
 * the next enable.
 */
#include "gameplay/AutoHide.h"

#include "platform/core/object.h"
#include "platform/core/schema.h"

void AutoHide::describe(snow::Schema<AutoHide>& s) {
    s.field("seconds", &AutoHide::seconds);
}

void AutoHide::on_enable() {
    start_sequence("hide", hide());
}

snow::Sequence AutoHide::hide() {
    co_await snow::wait(seconds);
    game_object().set_active(false);
}
