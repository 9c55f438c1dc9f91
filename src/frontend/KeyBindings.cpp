/*
 * Pick and key_pressed form a two-step exchange through waiting_, which holds the chosen row, or
 * -1 when no key is awaited. While it is set, wants_key reports true, and the next key either
 * rebinds that row's action or leaves it alone. Rows and actions are matched by their index in
 * bindable, so Pick, key_pressed and show must all use that same order.
 */
#include "frontend/KeyBindings.h"

#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/core/schema.h"
#include "platform/scene/actions.h"

void KeyBindings::describe(snow::Schema<KeyBindings>& s) {
    s.field("rows", &KeyBindings::rows);
    s.field("message", &KeyBindings::message);
    s.op("Pick", &KeyBindings::Pick);
    s.op("Reset", &KeyBindings::Reset);
}

namespace {
// The actions whose key the player chooses, in the order of the rows.
std::vector<const snow::ActionInfo*> bindable() {
    std::vector<const snow::ActionInfo*> out;
    for (const snow::ActionInfo& a : snow::actions())
        if (a.key) out.push_back(&a);
    return out;
}
}  // namespace

void KeyBindings::start() {
    show();
}

void KeyBindings::on_disable() {
    // With no key awaited, the labels and the message are left alone.
    if (waiting_ < 0) return;
    waiting_ = -1;
    show();
}

void KeyBindings::Pick(std::int32_t row) {
    const auto actions = bindable();
    // This check is what lets key_pressed index the actions by waiting_ without one of its own.
    if (row < 0 || static_cast<std::size_t>(row) >= actions.size()) return;
    waiting_ = row;
    show();
    say("Press the key for " + std::string(actions[static_cast<std::size_t>(row)]->label) +
        " (Escape keeps it)");
}

void KeyBindings::Reset() {
    waiting_ = -1;
    snow::reset_keys(engine().prefs());
    show();
    say("Every key is back to its default");
}

bool KeyBindings::key_pressed(std::string_view name) {
    const auto actions = bindable();
    const snow::ActionInfo& a = *actions[static_cast<std::size_t>(waiting_)];
    // Cleared before show runs, so the row displays its key again instead of the dots, whichever
    // branch is taken.
    waiting_ = -1;
    // Pause is the exception: for it, Escape goes on to rebind like any other key.
    if (name == "Escape" && a.action != snow::Action::pause) {
        say(std::string(a.label) + " keeps " +
            std::string(snow::key_for(engine().prefs(), a.action)));
    } else if (const std::string why = snow::rebind(engine().prefs(), a.action, name);
               !why.empty()) {
        say(why);
    } else {
        say(std::string(a.label) + " is now " + std::string(name));
    }
    show();
    return true;
}

void KeyBindings::show() {
    const auto actions = bindable();
    for (std::size_t i = 0; i < rows.size() && i < actions.size(); ++i) {
        snow::Text* t = rows.at(i).get();
        if (!t) continue;
        const std::string key =
            static_cast<std::int32_t>(i) == waiting_
                ? "..."
                : std::string(snow::key_for(engine().prefs(), actions[i]->action));
        // The fixed second keys (A, D, W, S, Space) press it too, whatever the player chose.
        std::string also;
        // The first fixed key opens the bracket and later ones follow a comma; it is closed below
        // only if something was added. Fixed keys A and D give "(also A, D)".
        for (std::string_view f : actions[i]->fixed)
            if (!f.empty()) also += (also.empty() ? "  (also " : ", ") + std::string(f);
        t->set_text(std::string(actions[i]->label) + ":  " + key +
                    (also.empty() ? "" : also + ")"));
    }
}

void KeyBindings::say(std::string_view words) {
    if (auto* t = message.get()) t->set_text(words);
}
