/*
 * start() decides whether the panel comes up, update() waits for the other object to show, and
 * closing goes through Dismiss(), which saves that the help was seen.
 */
#include "flow/FirstRunHelp.h"

#include "flow/saved_state.h"
#include "platform/core/engine.h"
#include "platform/core/prefs.h"
#include "platform/core/schema.h"

void FirstRunHelp::describe(snow::Schema<FirstRunHelp>& s) {
    s.field("panel", &FirstRunHelp::panel);
    s.field("until", &FirstRunHelp::until);
    s.field("level", &FirstRunHelp::level);
    s.op("Dismiss", &FirstRunHelp::Dismiss);
}

void FirstRunHelp::start() {
    if (saved::selected_level != level || saved::help_seen.get(engine().prefs()) == 1) return;
    panel->set_active(true);
    first_showing_ = true;
}

void FirstRunHelp::update() {
    if (!first_showing_) return;
    if (snow::GameObject* u = until.get(); u && u->active_in_hierarchy()) Dismiss();
}

void FirstRunHelp::Dismiss() {
    panel->set_active(false);
    // Saved on closing, not on showing: a run that ends with the panel still up shows it again.
    if (first_showing_) saved::help_seen.set(engine().prefs(), 1);
    first_showing_ = false;
}
