/*
 * Maps the game's actions to keyboard keys and pad buttons through one constant table, which every
 * lookup here reads. An action with a preference has a key the player can change, stored as a code
 * in PrefsStore; its fixed keys work beside it. rebind relies on key_presses to keep one key from
 * serving two actions.
 */
#include "platform/scene/actions.h"

#include <array>

#include "platform/core/prefs.h"
#include "platform/scene/keys.h"
#include "platform/scene/options.h"

namespace snow {

namespace {

using Fixed = std::array<std::string_view, 2>;

// Entries must stand in the order of the Action values, because action_info uses the value as an
// index. An empty string fills an unused fixed slot.
constexpr std::array kActions = {
    ActionInfo{Action::steer_left, "steer_left", "STEER LEFT", &options::key_steer_left,
               Fixed{"A", ""}, std::nullopt},
    ActionInfo{Action::steer_right, "steer_right", "STEER RIGHT", &options::key_steer_right,
               Fixed{"D", ""}, std::nullopt},
    ActionInfo{Action::gas, "gas", "GAS", &options::key_gas, Fixed{"W", ""}, std::nullopt},
    ActionInfo{Action::brake, "brake", "BRAKE", &options::key_brake, Fixed{"S", "Space"},
               std::nullopt},
    ActionInfo{Action::belt, "belt", "SEAT BELT", &options::key_belt, Fixed{},
               PadButton::left_shoulder},
    ActionInfo{Action::camera, "camera", "CAMERA", &options::key_camera, Fixed{}, PadButton::y},
    ActionInfo{Action::horn, "horn", "HORN", &options::key_horn, Fixed{}, PadButton::x},
    ActionInfo{Action::pause, "pause", "PAUSE", &options::key_pause, Fixed{}, PadButton::start},
    ActionInfo{Action::confirm, "confirm", "CONFIRM", nullptr, Fixed{"Return", "Keypad Enter"},
               PadButton::a},
    ActionInfo{Action::back, "back", "BACK", nullptr, Fixed{"Escape", ""}, PadButton::b},
};

// Catches an action added without its entry, but not entries in the wrong order.
static_assert(kActions.size() == action_count);

// Keys the window keeps for itself (fullscreen, the frame time).
constexpr std::array<std::string_view, 2> kWindowKeys = {"F3", "F11"};

// A stored code that has no key name falls back to the default key, so a bad preference does not
// leave the action without one.
std::string_view chosen_key(const PrefsStore& prefs, const ActionInfo& a) {
    if (!a.key) return a.fixed[0];
    const std::string_view name = key_name(a.key->get(prefs));
    return name.empty() ? key_name(a.key->fallback) : name;
}

}  // namespace

std::span<const ActionInfo> actions() {
    return kActions;
}

const ActionInfo& action_info(Action action) {
    return kActions[static_cast<std::size_t>(action)];
}

const ActionInfo* action_named(std::string_view name) {
    for (const ActionInfo& a : kActions)
        if (a.name == name) return &a;
    return nullptr;
}

// Entries without a pad button hold nullopt, which equals no button; a button that no entry names,
// such as right_shoulder, gives nullopt.
std::optional<Action> pad_action(PadButton button) {
    for (const ActionInfo& a : kActions)
        if (a.pad == button) return a.action;
    return std::nullopt;
}

std::string_view pad_button_name(PadButton button) {
    switch (button) {
        case PadButton::a:
            return "a";
        case PadButton::b:
            return "b";
        case PadButton::x:
            return "x";
        case PadButton::y:
            return "y";
        case PadButton::start:
            return "start";
        case PadButton::back:
            return "back";
        case PadButton::left_shoulder:
            return "leftshoulder";
        case PadButton::right_shoulder:
            return "rightshoulder";
    }
    return {};
}

std::string_view key_for(const PrefsStore& prefs, Action action) {
    return chosen_key(prefs, action_info(action));
}

bool key_presses(const PrefsStore& prefs, Action action, std::string_view key) {
    const ActionInfo& a = action_info(action);
    // Without this test an empty key would match the empty fixed slots.
    if (key.empty()) return false;
    // The chosen key adds to the fixed ones: brake answers to its chosen key, to S and to Space.
    if (a.key && chosen_key(prefs, a) == key) return true;
    for (std::string_view f : a.fixed)
        if (f == key) return true;
    return false;
}

// Returns an empty string on success, otherwise the reason for the player. Nothing is stored until
// every check has passed.
std::string rebind(PrefsStore& prefs, Action action, std::string_view key) {
    const ActionInfo& a = action_info(action);
    const std::int32_t code = key_code(key);
    if (code == 0) return std::string(key) + " cannot be given to an action";
    if (!a.key) return std::string(a.label) + " keeps its key";
    for (std::string_view w : kWindowKeys)
        if (w == key) return std::string(key) + " is the window's key";
    for (const ActionInfo& other : kActions) {
        if (other.action == action) continue;
        // Escape backs out of every panel; pause alone may have it too.
        if (other.action == Action::back && action == Action::pause) continue;
        // Fixed keys clash as well: W is refused for the horn even when gas has another chosen
        // key.
        if (key_presses(prefs, other.action, key))
            return std::string(key) + " is already the key of " + std::string(other.label);
    }
    a.key->set(prefs, code);
    return {};
}

// Writes the defaults directly, without rebind's checks, since a key still held by a later entry
// would make it refuse halfway.
void reset_keys(PrefsStore& prefs) {
    for (const ActionInfo& a : kActions)
        if (a.key) a.key->set(prefs, a.key->fallback);
}

}  // namespace snow
