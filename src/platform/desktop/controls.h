// The driver's controls on the desktop: the on-screen controls of the chosen scheme drawn in
// the gameplay buttons' area (`gameplybtn`): a steering wheel turned by the mouse or a finger,
// or left and right buttons; gas and brake pedals. The keyboard (arrows or WASD, Space to
// brake) and game controllers feed the same driver input, which the truck takes only while
// `gameplybtn` shows.
//
// Who writes Engine::driver_input: the scenario runner's `drive` and the autopilot write it
// too, so the controls write it only while they are in use: in a slot where `gameplybtn`
// shows and some control of theirs is held (a key, a pedal, the wheel or a button, the pad's
// stick or triggers, or the steering still easing back to the centre), and once more, with
// a neutral input, in the slot after that ends (everything let go, or `gameplybtn` gone).
// Otherwise the input is left as others set it.
//
// Sources combine: throttle and brake take the largest of keyboard, pedals and pad; steering
// takes whichever of the on-screen wheel or buttons, the keyboard and the pad is turned
// furthest. The keys and the on-screen arrow buttons steer through the truck's KeySteering
// (slower at speed, back to the centre when let go) instead of jumping; the wheel, when let
// go, springs back to the centre.
//
// The driving keys are the player's (platform/scene/actions.h: steer, gas, brake, each with
// its fixed second key, and Space). A controller's buttons press the actions they stand for
// (platform/scene/input.h: Start pauses, A confirms, B backs out, Y the camera, X the horn,
// the left shoulder the seat belt), in the next frame slot. The on-screen controls show and
// take presses only while the engine's touch controls do (Engine::input).
#pragma once

#include <SDL.h>

#include <optional>
#include <vector>

#include "platform/core/engine.h"
#include "platform/core/handle.h"
#include "platform/core/math.h"
#include "platform/physics/vehicle.h"
#include "platform/scene/actions.h"

struct ImDrawList;

namespace snow {
class Engine;
class GameObject;
}  // namespace snow

namespace snow::desktop {

struct Viewport;

// The player used a kind of input: the on-screen controls show after a finger's, hide after
// a key's or a controller's (unless the player keeps them: options::touch_controls), and stay
// as they were after the mouse's.
void input_used(Engine& engine, InputKind kind);

// The game's name of a controller button; none for the buttons it has no use for.
std::optional<PadButton> pad_button(SDL_GameControllerButton button);
// And back.
std::optional<SDL_GameControllerButton> pad_button_sdl(PadButton button);

class Controls {
  public:
    Controls() = default;
    ~Controls();
    // Closes the game controller; before SDL's controller subsystem shuts down.
    void release();
    Controls(const Controls&) = delete;
    Controls& operator=(const Controls&) = delete;

    // Draws the on-screen controls while the gameplay buttons show.
    void draw(Engine& engine, ImDrawList& list, const Viewport& vp);
    // Pointer input in window pixels; true when a control took it. A control takes a press
    // only where no UI that takes presses lies (a panel over the controls keeps it), and holds
    // it until the pointer is released, wherever it has moved.
    bool pointer_down(Engine& engine, const Viewport& vp, float x, float y);
    void pointer_move(Engine& engine, const Viewport& vp, float x, float y);
    void pointer_up(Engine& engine, const Viewport& vp, float x, float y);
    // Keyboard and game controller events (SDL_KEYDOWN/UP, SDL_CONTROLLER*). The first game
    // controller to arrive is opened (SDL's game controller subsystem must be initialised);
    // left stick steers, right trigger is gas, left trigger the brake.
    void event(Engine& engine, const SDL_Event& e);
    // Once per frame slot: writes Engine::driver_input from everything held (see above), and
    // acts on an Escape seen since the last slot.
    void update(Engine& engine, double dt);

    // The controller's stick or triggers are off their rest.
    bool pad_in_use() const;

  private:
    // The keyboard's driving keys and Escape; a controller plugged in or pulled out.
    void key(Engine& engine, const SDL_Event& e);
    void controller_device(const SDL_Event& e);
    // Finds `gameplybtn` and its controls in the loaded scenes (kept while they live); null
    // unless it shows.
    GameObject* gate(Engine& engine);

    struct Held {
        bool left = false, right = false, gas = false, brake = false, space = false;
    };
    // Shakes the controller on a hard bump or a sudden stop of the truck.
    void rumble(Engine& engine, float dt);
    // The truck of the loaded scenes (kept while it lives), or null.
    CarController* driven_car(Engine& engine);

    Held keys_;
    std::vector<PadButton> pad_presses_;  // since the last slot
    Ref<CarController> car_;
    Vec3 last_velocity_{};
    bool have_velocity_ = false;
    float key_steer_ = 0;  // eased towards the held direction
    KeySteering key_steering_;
    SDL_GameController* pad_ = nullptr;
    SDL_JoystickID pad_id_ = -1;
    float pad_steer_ = 0, pad_gas_ = 0, pad_brake_ = 0;
    // On-screen: which control a pointer holds, and the wheel's turn (-1..1, one full turn
    // each way).
    enum class Grip { none, wheel, left, right, gas, brake };
    Grip grip_ = Grip::none;
    float wheel_ = 0;
    float grip_angle_ = 0;  // the pointer's angle about the wheel's centre at the last move
    bool grip_angle_known_ = false;  // false while the pointer sits on the wheel's hub
    bool wrote_ = false;             // the controls wrote the input in the last slot
    ObjectRef gate_, wheel_area_, gas_area_, brake_area_;
};

}  // namespace snow::desktop
