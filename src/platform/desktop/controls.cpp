/*
 * Turns mouse, keyboard and game controller events into one throttle, steer and brake, and draws
 * the on-screen wheel, arrows and pedals. The event and pointer handlers mostly record state: held
 * keys, the controller's last axis values, the control the pointer grips and the wheel's turn.
 * Once a frame, update eases the steering, merges these sources and writes the engine's driver
 * input. Drawing shows the same state. The on-screen objects are looked up by gate, which keeps
 * references to them; code that reads those references relies on a gate call having come before.
 */
#include "platform/desktop/controls.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string_view>

#include "platform/core/engine.h"
#include "platform/core/object.h"
#include "platform/core/prefs.h"
#include "platform/desktop/viewport.h"
#include "platform/physics/rigidbody.h"
#include "platform/physics/vehicle.h"
#include "platform/scene/input.h"
#include "platform/scene/options.h"
#include "platform/scene/ui.h"

namespace snow::desktop {

namespace {

constexpr float kKeySteerRate = 3;  // steer per second while a steering key is held, no truck
constexpr float kWheelReturn = 4;   // steer per second the let-go wheel springs back
constexpr float kStickDeadzone = 0.15f;
constexpr float kTriggerDeadzone = 0.05f;
constexpr float kRumbleFrom = 1.2f;   // g of sudden change that shakes the controller
constexpr float kHubFraction = 0.1f;  // of the wheel's radius: too near the centre to turn
constexpr float kTwoPi = 2 * std::numbers::pi_v<float>;

// Moves towards the target by at most step and stops on it rather than passing it: from 0.98 to 1
// with a step of 0.05 gives 1. The step must not be negative, which update ensures by clamping dt.
float approach(float from, float to, float step) {
    if (from < to) return std::min(from + step, to);
    return std::max(from - step, to);
}

// The travel left outside the dead zone is stretched back to 0..1, so the value grows from 0 at
// the zone's edge instead of jumping. With dz 0.15, v = -0.575 gives (0.575 - 0.15) / 0.85 = 0.5,
// and copysign makes it -0.5.
float deadzone(float v, float dz) {
    float a = std::fabs(v);
    if (a < dz) return 0;
    return std::copysign(std::min((a - dz) / (1 - dz), 1.0f), v);
}

// Whichever is turned furthest.
float furthest(float a, float b) {
    // On a tie the first argument wins, so equal and opposite turns do not cancel out.
    return std::fabs(b) > std::fabs(a) ? b : a;
}

// Takes the first match in scene order. Inactive objects count too, so a hidden one can be found
// and kept before it shows.
GameObject* find_named(Engine& engine, std::string_view name) {
    for (Scene* scene : engine.loaded_scenes())
        for (GameObject* o : scene->objects_in_order())
            if (o->name() == name && !o->destroyed()) return o;
    return nullptr;
}

// Searches depth first: a child's whole subtree is looked through before its next sibling. The
// root itself is not compared.
GameObject* find_below(GameObject& root, std::string_view name) {
    for (GameObject* c : root.children()) {
        if (c->name() == name && !c->destroyed()) return c;
        if (GameObject* below = find_below(*c, name)) return below;
    }
    return nullptr;
}

// The object if it shows, else null.
GameObject* showing(const ObjectRef& ref) {
    GameObject* o = ref.get();
    return o && o->active_in_hierarchy() && !o->destroyed() ? o : nullptr;
}

struct Box {
    ImVec2 min, max;
    ImVec2 centre() const { return ImVec2((min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f); }
    float w() const { return max.x - min.x; }
    float h() const { return max.y - min.y; }
};

// Screen rectangles are in the UI's reference units; drawing needs window pixels, which the
// viewport converts to.
Box window_box(const GameObject& o, const Viewport& vp) {
    ScreenRect r = o.screen_rect();
    return {ImVec2(vp.to_window_x(r.x0), vp.to_window_y(r.y0)),
            ImVec2(vp.to_window_x(r.x1), vp.to_window_y(r.y1))};
}

// The fractions are taken off each side, not in total: fx = 0.08 on a box 100 wide leaves 84.
Box inset(const Box& b, float fx, float fy) {
    float dx = b.w() * fx, dy = b.h() * fy;
    return {ImVec2(b.min.x + dx, b.min.y + dy), ImVec2(b.max.x - dx, b.max.y - dy)};
}

// The turn is counted in whole turns, as pointer_move counts it: 0.25 draws the wheel a quarter
// turn clockwise, since y grows downwards.
void draw_wheel(ImDrawList& list, const Box& b, float turn, bool held) {
    const ImVec2 c = b.centre();
    // The 0.92 leaves room for the dark edge, whose outer side lies 0.2 of a rim beyond the
    // radius: 1.032 * 0.92, about 0.95 of the half side, still inside the box.
    const float radius = std::min(b.w(), b.h()) * 0.5f * 0.92f;
    const float rim = radius * 0.16f;
    const ImU32 col = held ? IM_COL32(255, 255, 255, 245) : IM_COL32(235, 240, 245, 200);
    const float rot = turn * kTwoPi;
    auto at = [&](float angle, float dist) {
        return ImVec2(c.x + std::cos(angle) * dist, c.y + std::sin(angle) * dist);
    };
    // Spokes to the left, right and bottom of a wheel held straight (the screen's y is down);
    // a dark edge first keeps the wheel visible against the snow.
    const float spokes[] = {0.0f, std::numbers::pi_v<float> * 0.5f, std::numbers::pi_v<float>};
    const ImU32 edge = IM_COL32(29, 53, 87, 120);
    // The edge ring shares the rim's centre line but is 1.4 times as wide, so it shows on both
    // sides once the rim is drawn over it.
    list.AddCircle(c, radius - rim * 0.5f, edge, 64, rim * 1.4f);
    for (float base : spokes)
        list.AddLine(at(base + rot, radius * 0.2f), at(base + rot, radius - rim), edge, rim);
    list.AddCircleFilled(c, radius * 0.25f, edge, 32);
    list.AddCircle(c, radius - rim * 0.5f, col, 64, rim);
    for (float base : spokes)
        list.AddLine(at(base + rot, radius * 0.2f), at(base + rot, radius - rim), col, rim * 0.6f);
    list.AddCircleFilled(c, radius * 0.22f, col, 32);
    // The top mark shows how far the wheel is turned.
    list.AddCircleFilled(at(rot - std::numbers::pi_v<float> * 0.5f, radius - rim * 0.5f),
                         rim * 0.45f, IM_COL32(230, 57, 70, 255), 16);
}

// Both directions share one shape: dir mirrors the x offsets about the centre. Held, the colours
// swap to a dark arrow on a light button.
void draw_arrow_button(ImDrawList& list, const Box& b, bool pointing_right, bool held) {
    list.AddRectFilled(b.min, b.max,
                       held ? IM_COL32(255, 255, 255, 170) : IM_COL32(29, 53, 87, 130),
                       b.w() * 0.15f);
    list.AddRect(b.min, b.max, IM_COL32(255, 255, 255, 220), b.w() * 0.15f, 0,
                 std::max(1.0f, b.w() * 0.03f));
    const ImVec2 c = b.centre();
    const float s = std::min(b.w(), b.h()) * 0.3f;
    const float dir = pointing_right ? 1.0f : -1.0f;
    list.AddTriangleFilled(ImVec2(c.x + dir * s, c.y), ImVec2(c.x - dir * s * 0.7f, c.y - s),
                           ImVec2(c.x - dir * s * 0.7f, c.y + s),
                           held ? IM_COL32(29, 53, 87, 255) : IM_COL32(255, 255, 255, 235));
}

void draw_pedal(ImDrawList& list, const Box& area, bool held) {
    // A held pedal is drawn slightly smaller, as if pushed in; the area that takes the press stays
    // the same.
    const Box b = held ? inset(area, 0.1f, 0.07f) : inset(area, 0.08f, 0.05f);
    const float round = b.w() * 0.12f;
    if (held) list.AddRectFilled(b.min, b.max, IM_COL32(255, 255, 255, 90), round);
    list.AddRect(b.min, b.max, IM_COL32(255, 255, 255, 220), round, 0,
                 std::max(1.0f, b.w() * 0.04f));
    // Ribs across the pedal.
    for (int i = 1; i <= 5; ++i) {
        // Dividing by 6 puts the five ribs at equal gaps, with none on the top or bottom border.
        float y = b.min.y + b.h() * static_cast<float>(i) / 6.0f;
        list.AddLine(ImVec2(b.min.x + b.w() * 0.2f, y), ImVec2(b.max.x - b.w() * 0.2f, y),
                     IM_COL32(255, 255, 255, 160), std::max(1.0f, b.h() * 0.025f));
    }
}

}  // namespace

// The owner may have called release already, before shutting SDL down; the pointer is null by then
// and this does nothing.
Controls::~Controls() {
    release();
}

void Controls::release() {
    if (pad_) SDL_GameControllerClose(pad_);
    pad_ = nullptr;
}

// Looks the objects up again only when the kept one is gone or destroyed, and on each call while
// none is found. The three areas are refreshed together with it, so they belong to the same
// parent. The references stay set while the object is hidden, though null is returned then.
GameObject* Controls::gate(Engine& engine) {
    GameObject* g = gate_.get();
    if (!g || g->destroyed()) {
        g = find_named(engine, "gameplybtn");
        gate_ = ObjectRef(g);
        wheel_area_ = ObjectRef(g ? find_below(*g, "control_wheel") : nullptr);
        gas_area_ = ObjectRef(g ? find_below(*g, "control_gas") : nullptr);
        brake_area_ = ObjectRef(g ? find_below(*g, "control_brake") : nullptr);
    }
    return g && g->active_in_hierarchy() ? g : nullptr;
}

void Controls::draw(Engine& engine, ImDrawList& list, const Viewport& vp) {
    // The gate call comes first because it also refreshes the area references read below.
    if (!gate(engine) || !engine.input().touch_controls) return;
    // A control under a panel (the pause panel) is left to show through it as the UI drew it.
    auto shown = [&](const ObjectRef& ref) -> GameObject* {
        GameObject* o = showing(ref);
        if (!o) return nullptr;
        ScreenRect r = o->screen_rect();
        // Only the centre is tested, so a panel that covers just an edge of the control does not
        // stop it from being drawn.
        return hit_test(engine, r.cx(), r.cy()) ? nullptr : o;
    };
    if (GameObject* w = shown(wheel_area_)) {
        Box b = window_box(*w, vp);
        if (snow::control_scheme(engine) == ControlScheme::wheel) {
            // Held, the wheel is where the hand turns it; else it shows the steering the
            // truck is given (the keyboard's, the controller's, a script's).
            const float turn = grip_ == Grip::wheel ? wheel_ : snow::driver_input(engine).steer;
            draw_wheel(list, b, turn, grip_ == Grip::wheel);
        } else {
            // The area is split at its middle, as pointer_down splits it. The insets affect the
            // drawing only: a press in the gap around an arrow still counts for that half.
            float mid = b.centre().x;
            draw_arrow_button(list, inset({b.min, ImVec2(mid, b.max.y)}, 0.08f, 0.2f), false,
                              grip_ == Grip::left || keys_.left);
            draw_arrow_button(list, inset({ImVec2(mid, b.min.y), b.max}, 0.08f, 0.2f), true,
                              grip_ == Grip::right || keys_.right);
        }
    }
    if (GameObject* g = shown(gas_area_))
        draw_pedal(list, window_box(*g, vp), grip_ == Grip::gas || keys_.gas || pad_gas_ > 0);
    if (GameObject* b = shown(brake_area_))
        draw_pedal(list, window_box(*b, vp),
                   grip_ == Grip::brake || keys_.brake || keys_.space || pad_brake_ > 0);
}

// Any earlier grip is dropped first, so a press that hits nothing leaves none. Where areas
// overlap, the wheel's comes before the gas, and the gas before the brake.
bool Controls::pointer_down(Engine& engine, const Viewport& vp, float x, float y) {
    grip_ = Grip::none;
    if (!gate(engine) || !engine.input().touch_controls) return false;
    const float rx = vp.to_ref_x(x), ry = vp.to_ref_y(y);
    if (hit_test(engine, rx, ry)) return false;  // the UI's, not ours
    auto inside = [&](const ObjectRef& ref) -> GameObject* {
        GameObject* o = showing(ref);
        return o && o->screen_rect().contains(rx, ry) ? o : nullptr;
    };
    if (GameObject* w = inside(wheel_area_)) {
        ScreenRect r = w->screen_rect();
        if (snow::control_scheme(engine) == ControlScheme::wheel) {
            grip_ = Grip::wheel;
            grip_angle_known_ = false;
            // With the angle not yet known, this call only records where the wheel was grabbed, so
            // the press itself does not turn it.
            pointer_move(engine, vp, x, y);
        } else {
            grip_ = rx < r.cx() ? Grip::left : Grip::right;
        }
    } else if (inside(gas_area_)) {
        grip_ = Grip::gas;
    } else if (inside(brake_area_)) {
        grip_ = Grip::brake;
    } else {
        return false;
    }
    return true;
}

// The wheel follows changes of the pointer's angle about its centre, not the angle itself, so it
// can be grabbed anywhere and turned through a full circle.
void Controls::pointer_move(Engine&, const Viewport& vp, float x, float y) {
    if (grip_ != Grip::wheel) return;
    GameObject* w = wheel_area_.get();
    if (!w) return;
    ScreenRect r = w->screen_rect();
    const float dx = vp.to_ref_x(x) - r.cx(), dy = vp.to_ref_y(y) - r.cy();
    const float radius = std::min(r.x1 - r.x0, r.y1 - r.y0) * 0.5f;
    // This near the centre a tiny move swings the angle widely. The last angle is kept, so after
    // crossing the hub the turn is measured from where the pointer went in.
    if (std::hypot(dx, dy) < radius * kHubFraction) return;
    const float angle = std::atan2(dy, dx);  // clockwise on the screen is positive
    if (grip_angle_known_) {
        // atan2 jumps between pi and -pi at the left side; remainder takes the shorter way round.
        // From 3.0 to -3.0 the difference of -6.0 becomes about 0.283, or 0.045 of a turn
        // clockwise.
        float delta = std::remainder(angle - grip_angle_, kTwoPi);
        // Turning past the end is dropped, not stored: the angle below still moves on, so turning
        // back takes effect at once.
        wheel_ = std::clamp(wheel_ + delta / kTwoPi, -1.0f, 1.0f);
    }
    grip_angle_ = angle;
    grip_angle_known_ = true;
}

// The release position is counted as a last move before the grip goes; from then on update springs
// the wheel back.
void Controls::pointer_up(Engine& engine, const Viewport& vp, float x, float y) {
    pointer_move(engine, vp, x, y);
    grip_ = Grip::none;
}

void Controls::key(Engine& engine, const SDL_Event& e) {
    const bool down = e.type == SDL_KEYDOWN;
    const std::string_view name = SDL_GetKeyName(e.key.keysym.sym);
    const PrefsStore& prefs = engine.prefs();
    // Space brakes as well as the brake's own key; both are held apart, so that letting go
    // of one keeps the other.
    if (name == "Space") {
        keys_.space = down;
        return;
    }
    // These are separate tests, not a chain, so a key that matches several actions sets them all.
    // Repeated key-down events just set the same flag again.
    if (key_presses(prefs, Action::steer_left, name)) keys_.left = down;
    if (key_presses(prefs, Action::steer_right, name)) keys_.right = down;
    if (key_presses(prefs, Action::gas, name)) keys_.gas = down;
    if (key_presses(prefs, Action::brake, name)) keys_.brake = down;
}

void Controls::controller_device(const SDL_Event& e) {
    if (e.type == SDL_CONTROLLERDEVICEADDED) {
        if (!pad_) {
            // When a controller is added, which is a device index; in later events it is an
            // instance id. The id is therefore asked for here and kept to match those events.
            pad_ = SDL_GameControllerOpen(e.cdevice.which);
            pad_id_ = pad_ ? SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad_)) : -1;
        }
        return;
    }
    if (pad_ && e.cdevice.which == pad_id_) {
        SDL_GameControllerClose(pad_);
        pad_ = nullptr;
        pad_id_ = -1;
        // No more axis events come from a controller that is gone, so a trigger held as it was
        // pulled out would otherwise stay pressed.
        pad_steer_ = pad_gas_ = pad_brake_ = 0;
        // Another controller still plugged in takes over; it was ignored when it arrived because
        // one was already open.
        for (int i = 0; i < SDL_NumJoysticks() && !pad_; ++i) {
            if (!SDL_IsGameController(i)) continue;
            pad_ = SDL_GameControllerOpen(i);
            if (pad_) pad_id_ = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad_));
        }
    }
}

void Controls::event(Engine& engine, const SDL_Event& e) {
    switch (e.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            key(engine, e);
            break;
        case SDL_WINDOWEVENT:
            // Keys let go while another window has the keyboard never report it.
            if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) keys_ = {};
            break;
        case SDL_CONTROLLERDEVICEADDED:
        case SDL_CONTROLLERDEVICEREMOVED:
            controller_device(e);
            break;
        case SDL_CONTROLLERAXISMOTION: {
            if (pad_ && e.caxis.which != pad_id_) break;
            // The axis runs from -32768 to 32767, so the clamp trims the one value that would fall
            // just below -1.
            const float v = std::clamp(static_cast<float>(e.caxis.value) / 32767.0f, -1.0f, 1.0f);
            switch (e.caxis.axis) {
                case SDL_CONTROLLER_AXIS_LEFTX:
                    pad_steer_ = deadzone(v, kStickDeadzone);
                    break;
                case SDL_CONTROLLER_AXIS_TRIGGERRIGHT:
                    pad_gas_ = std::max(0.0f, deadzone(v, kTriggerDeadzone));
                    break;
                case SDL_CONTROLLER_AXIS_TRIGGERLEFT:
                    pad_brake_ = std::max(0.0f, deadzone(v, kTriggerDeadzone));
                    break;
                default:
                    break;
            }
            break;
        }
        case SDL_CONTROLLERBUTTONDOWN:
            if (pad_ && e.cbutton.which != pad_id_) break;
            if (auto b = pad_button(static_cast<SDL_GameControllerButton>(e.cbutton.button)))
                pad_presses_.push_back(*b);
            break;
        default:
            break;
    }
}

// The order matters: queued presses act first, then the steering is eased, and only then are the
// sources merged and written. The easing runs even while the gate is hidden, so the wheel and keys
// do not come back turned.
void Controls::update(Engine& engine, double dt) {
    const float step = static_cast<float>(std::max(dt, 0.0));
    // Presses wait for the frame slot, so that each reaches the scene as it is then.
    for (PadButton b : pad_presses_)
        press_pad(engine, b);
    pad_presses_.clear();
    rumble(engine, step);
    // The keys and the on-screen arrows steer as the truck's KeySteering has it.
    const float key_target = (keys_.right || grip_ == Grip::right ? 1.0f : 0.0f) -
                             (keys_.left || grip_ == Grip::left ? 1.0f : 0.0f);
    // KeySteering needs a car to work from. Without one, or with the gate hidden, a fixed rate is
    // used: 3 * 1/60 = 0.05 a frame at 60 frames a second, so 20 frames to full steer.
    if (CarController* car = gate(engine) ? driven_car(engine) : nullptr)
        key_steer_ = key_steering_.update(key_target, *car, step);
    else
        key_steer_ = approach(key_steer_, key_target, kKeySteerRate * step);
    // At 4 a second, a wheel let go at a full turn is back at the centre in a quarter of a second.
    if (grip_ != Grip::wheel) wheel_ = approach(wheel_, 0, kWheelReturn * step);

    const float steer = furthest(furthest(wheel_, key_steer_), pad_steer_);
    const float throttle =
        std::max({keys_.gas ? 1.0f : 0.0f, grip_ == Grip::gas ? 1.0f : 0.0f, pad_gas_});
    const float brake = std::max(
        {keys_.brake || keys_.space ? 1.0f : 0.0f, grip_ == Grip::brake ? 1.0f : 0.0f, pad_brake_});
    const bool held =
        keys_.left || keys_.right || keys_.gas || keys_.brake || keys_.space || grip_ != Grip::none;
    // The held flag counts apart from the values: with left and right both down the steer may be
    // 0, yet the controls still own the input. A steer that is still easing back keeps them
    // engaged too.
    const bool engaged = gate(engine) && (held || throttle > 0 || brake > 0 || steer != 0);

    DriverInput& in = snow::driver_input(engine);
    if (engaged) {
        in.throttle = throttle;
        in.steer = std::clamp(steer, -1.0f, 1.0f);
        in.brake = brake;
    } else if (wrote_) {
        in.throttle = 0;
        in.steer = 0;
        in.brake = 0;
    }
    wrote_ = engaged;
}

// Compares the truck's velocity with that of the frame before. Whenever a comparison makes no
// sense (no controller, truck or elapsed time), the old velocity is forgotten, so that the first
// frame afterwards only records one and a gap is not felt as a bump.
void Controls::rumble(Engine& engine, float dt) {
    GameObject* g = gate_.get();
    if (!pad_ || !g || dt <= 0) {
        have_velocity_ = false;
        return;
    }
    CarController* car = driven_car(engine);
    auto* body = car ? car->game_object().find<Rigidbody>() : nullptr;
    // The engine's own frame time is tested as well as dt: the two differ when game time stands
    // still while frames go on.
    if (!body || engine.time().delta_time <= 0) {
        have_velocity_ = false;
        return;
    }
    const Vec3 v = body->velocity();
    if (have_velocity_) {
        // A hard bump or a sudden stop (a police post's barrier): the change of velocity over
        // the frame, in g.
        const float jolt = (v - last_velocity_).length() / dt / 9.81f;
        if (jolt > kRumbleFrom) {
            // A change of 0.3 m/s within 1/60 s is 18 m/s², about 1.83 g, giving (1.83 - 1.2) /
            // 1.2 = 0.53. The floor of 0.25 keeps a jolt just over the threshold noticeable; full
            // strength comes at 2.4 g.
            const float strength = std::clamp((jolt - kRumbleFrom) / kRumbleFrom, 0.25f, 1.0f);
            const auto level = static_cast<Uint16>(strength * 0xffff);
            // The low-frequency motor gets the full level, the high-frequency one half of it, for
            // 180 ms.
            SDL_GameControllerRumble(pad_, level, static_cast<Uint16>(level / 2), 180);
        }
    }
    last_velocity_ = v;
    have_velocity_ = true;
}

void input_used(Engine& engine, InputKind kind) {
    InputState& in = engine.input();
    in.last = kind;
    const bool kept = options::touch_controls.get(engine.prefs()) == 1;
    // When the player keeps the controls, any kind of input turns them on. Otherwise the pointer
    // matches neither branch and leaves the flag alone.
    if (kind == InputKind::touch || kept)
        in.touch_controls = true;
    else if (kind != InputKind::pointer)
        in.touch_controls = false;
}

std::optional<PadButton> pad_button(SDL_GameControllerButton button) {
    switch (button) {
        case SDL_CONTROLLER_BUTTON_A:
            return PadButton::a;
        case SDL_CONTROLLER_BUTTON_B:
            return PadButton::b;
        case SDL_CONTROLLER_BUTTON_X:
            return PadButton::x;
        case SDL_CONTROLLER_BUTTON_Y:
            return PadButton::y;
        case SDL_CONTROLLER_BUTTON_START:
            return PadButton::start;
        case SDL_CONTROLLER_BUTTON_BACK:
            return PadButton::back;
        case SDL_CONTROLLER_BUTTON_LEFTSHOULDER:
            return PadButton::left_shoulder;
        case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER:
            return PadButton::right_shoulder;
        default:
            return std::nullopt;
    }
}

// Tries SDL's buttons through pad_button, so the pairs are listed in one place and the two
// directions cannot disagree.
std::optional<SDL_GameControllerButton> pad_button_sdl(PadButton button) {
    for (int b = 0; b < SDL_CONTROLLER_BUTTON_MAX; ++b) {
        const auto sdl = static_cast<SDL_GameControllerButton>(b);
        if (pad_button(sdl) == button) return sdl;
    }
    return std::nullopt;
}

// The values are stored after the dead zone, so a stick that rests slightly off centre does not
// count as use. Buttons are not considered.
bool Controls::pad_in_use() const {
    return pad_steer_ != 0 || pad_gas_ > 0 || pad_brake_ > 0;
}

// Searches again on each call until a truck is found. The loops do not stop at the first match, so
// with several the last in scene order is kept.
CarController* Controls::driven_car(Engine& engine) {
    if (!car_.get()) {
        for (Scene* scene : engine.loaded_scenes())
            for (GameObject* o : scene->objects_in_order())
                if (auto* car = o->find<CarController>()) car_ = Ref<CarController>(car);
    }
    return car_.get();
}

}  // namespace snow::desktop
