// The player's actions, each with a key and a controller button: the driving keys, the seat
// belt, the camera, the horn and pause, whose keys the player may change (saved as the
// options of platform/scene/options.h), and the panels' confirm (Enter) and back (Escape),
// which stay. A Button names the actions that press it (`action`); a key or a controller
// button presses the front one that a press would reach (platform/scene/input.h).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/core/setting.h"

namespace snow {

class PrefsStore;

enum class Action : std::uint8_t {
    steer_left,
    steer_right,
    gas,
    brake,
    belt,
    camera,
    horn,
    pause,
    confirm,
    back,
};

inline constexpr std::size_t action_count = 10;

// A game controller's buttons, as SDL's game controller layout has them.
enum class PadButton : std::uint8_t { a, b, x, y, start, back, left_shoulder, right_shoulder };

struct ActionInfo {
    Action action;
    std::string_view name;                  // as a Button's `action` names it
    std::string_view label;                 // what the settings call it
    const IntSetting* key;                  // the player's key; null for the panels' fixed keys
    std::array<std::string_view, 2> fixed;  // keys that press it whatever the setting
    std::optional<PadButton> pad;           // the driving actions are the pad's sticks
};

std::span<const ActionInfo> actions();
const ActionInfo& action_info(Action action);
const ActionInfo* action_named(std::string_view name);
// The actions a controller button presses (at most one).
std::optional<Action> pad_action(PadButton button);
// SDL's name of a controller button ("a", "start", "leftshoulder").
std::string_view pad_button_name(PadButton button);

// The key the player has for the action now, by name; the first fixed key for the panels'.
std::string_view key_for(const PrefsStore& prefs, Action action);
// Whether the key (by name) presses the action: its chosen key or one of its fixed ones.
bool key_presses(const PrefsStore& prefs, Action action, std::string_view key);

// Gives the action the key. Empty on success; else why not, in a line for the player ("B is
// already the seat belt's key"), and nothing changes: the key is unknown, the action keeps
// its key fixed, or the key is another action's or one the window keeps (F3, F11, Enter,
// Escape for anything but pause).
std::string rebind(PrefsStore& prefs, Action action, std::string_view key);
// Every action back to its default key.
void reset_keys(PrefsStore& prefs);

}  // namespace snow
