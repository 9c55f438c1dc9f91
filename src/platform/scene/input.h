// Keys and controller buttons as the game hears them, the same whichever backend delivers
// them: the desktop feeds its window's keys and controllers here, the scenario runner its
// `key NAME`. A press goes, in turn, to
//   1. a KeyListener that wants the next key (the settings' key rebinding),
//   2. the front button whose own `key` it is (button_for_key),
//   3. the front button that answers one of the actions the key presses (its chosen key or a
//      fixed one, platform/scene/actions.h): Enter confirms, Escape backs out of a panel or
//      pauses a level.
// Driving keys are held, not pressed: the backend's controls read them (key_presses).
#pragma once

#include <string_view>

#include "platform/scene/actions.h"

namespace snow {

class Engine;
class Button;

// The on-screen driving controls' scheme, a steering wheel or arrow buttons (the vehicle
// package's mobile control scheme): chosen in the menu or the level, it lasts for the rest of
// the run. The desktop shows the wheel or the arrows by it.
enum class ControlScheme { wheel, buttons };
ControlScheme control_scheme(Engine& engine);
void set_control_scheme(Engine& engine, ControlScheme scheme);  // traced ("control_scheme")

// A component that takes keys before the game does while it wants them (wants_key()).
class KeyListener {
  public:
    virtual ~KeyListener() = default;
    virtual bool wants_key() const = 0;
    // A key pressed while it wanted one; true when it took the key.
    virtual bool key_pressed(std::string_view name) = 0;
};

// A key pressed (not a repeat), by SDL's name. True when something took it. The player's
// last input is then the keyboard.
bool press_key(Engine& engine, std::string_view name);
// A controller's button pressed; the last input is then the controller.
bool press_pad(Engine& engine, PadButton button);
// The front button that answers the action, pressed as a player's click would; true when
// there was one. Backing out also reaches a level's pause and resume; without a button
// marked to confirm, Enter takes a button named or labelled OK, START or NEXT.
bool press_action(Engine& engine, Action action);

// The front button that the action would press, or null.
Button* button_for(Engine& engine, Action action);

}  // namespace snow
