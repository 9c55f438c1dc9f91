/*
 * Flips a saved 0 or 1 and redraws the label from the saved value, so the text follows the
 * preference.
 */
#include "flow/GhostSetting.h"

#include "flow/saved_state.h"
#include "platform/core/engine.h"
#include "platform/core/prefs.h"
#include "platform/core/schema.h"

void GhostSetting::describe(snow::Schema<GhostSetting>& s) {
    s.field("label", &GhostSetting::label);
    s.op("Toggle", &GhostSetting::Toggle);
}

void GhostSetting::start() {
    show();
}

void GhostSetting::Toggle() {
    auto& prefs = engine().prefs();
    // A saved value other than 1 counts as off, so the toggle turns it into 1.
    saved::ghost.set(prefs, saved::ghost.get(prefs) == 1 ? 0 : 1);
    show();
}

void GhostSetting::show() {
    if (auto* t = label.get())
        t->set_text(saved::ghost.get(engine().prefs()) == 1 ? "GHOST: ON" : "GHOST: OFF");
}
