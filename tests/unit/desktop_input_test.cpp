// The desktop's UI layer and driving controls on the real scenes, without a window: presses
// land where the model's hit testing says, Enter and Escape press what a player means, and
// the keyboard, pad and on-screen controls drive the truck only while the gameplay buttons
// show, leaving the runner's own input alone otherwise.
#include <gtest/gtest.h>
#include <imgui.h>

#include <cmath>
#include <numbers>

#include <cstdio>
#include <fstream>
#include <iterator>

#include "frontend/AudioSystem.h"
#include "frontend/mainscen7.h"
#include "gameplay/SeatBeltIcon.h"
#include "platform/desktop/controls.h"
#include "platform/desktop/ui_layer.h"
#include "platform/desktop/viewport.h"
#include "platform/physics/vehicle.h"
#include "platform/scene/camera.h"
#include "platform/scene/icons.h"
#include "platform/scene/input.h"
#include "platform/scene/keys.h"
#include "platform/scene/options.h"
#include "platform/scene/ui.h"
#include "support.h"

namespace {

using snow::desktop::Controls;
using snow::desktop::UiLayer;
using snow::desktop::Viewport;

// A position in window pixels, the units the pointer calls take, not the scene's own screen units.
struct Point {
    float x, y;
};

// Base fixture: a scene from the real data runs in a test engine, and tests press objects by name.
// at() turns an object's rectangle into window pixels, press() sends them through the UI layer,
// and showing() or input() reads the effect back from the engine. open() has to run before any of
// these.
class Desktop : public ::testing::Test {
  protected:
    // Runs two frames after loading, so a test starts on a scene that has already been updated and
    // not on one that is only just built.
    void open(const char* scene) {
        game.engine().start();
        game.engine().load_scene(scene);
        game.frames(2);
    }
    // The first match in scene order wins when a name is used twice. Inactive objects are found as
    // well, which show() needs to switch a hidden panel on; destroyed ones are passed over. An
    // unknown name throws, so the test fails there instead of working on a null object.
    snow::GameObject& named(const std::string& name) {
        for (auto* s : game.engine().loaded_scenes())
            for (auto* o : s->objects_in_order())
                if (o->name() == name && !o->destroyed()) return *o;
        throw std::runtime_error("no " + name);
    }
    // Takes the parents into account, while show() sets only the object's own flag: an object
    // switched on under a hidden parent still counts as not showing.
    bool showing(const std::string& name) { return named(name).active_in_hierarchy(); }
    void show(const std::string& name, bool on = true) { named(name).set_active(on); }
    // A point of the object's rectangle (fractions across and down), in window pixels.
    Point at(const std::string& name, float fx = 0.5f, float fy = 0.5f) {
        // Fractions outside 0 to 1 are allowed and give points off the object: with fy = 3 the
        // point lies two heights past the far edge. The slider test uses this to drag beyond the
        // track.
        snow::ScreenRect r = named(name).screen_rect();
        return {vp.to_window_x(r.x0 + (r.x1 - r.x0) * fx),
                vp.to_window_y(r.y0 + (r.y1 - r.y0) * fy)};
    }
    // Presses and releases at the same point. The result tells only whether the UI took the press,
    // which is also true when something in front of the named object took it, so callers check the
    // effect separately.
    bool press(const std::string& name, float fx = 0.5f, float fy = 0.5f) {
        Point p = at(name, fx, fy);
        bool took = ui.pointer_down(game.engine(), vp, p.x, p.y);
        ui.pointer_up(game.engine(), vp, p.x, p.y);
        return took;
    }
    // A reference to the engine's own input, so tests can read what the controls wrote and also
    // plant values as the runner would.
    snow::DriverInput& input() { return snow::driver_input(game.engine()); }

    // Declared before the viewport and the UI layer, so it is built first and destroyed last.
    test::TestGame game{{.real_data = true}};
    // 1280/1920 and 720/1080 are both 2/3, so the two sizes have the same shape and one scale
    // serves both directions.
    Viewport vp = Viewport::fit(1280, 720, 1920, 1080);
    UiLayer ui;
};

class DesktopMenu : public Desktop {
  protected:
    void SetUp() override { open("mainscen7"); }
};

class DesktopLevel : public Desktop {
  protected:
    // The level number is static and outlives a test, so it is set again for each one, and before
    // open(), because the scene is loaded and run for two frames in there.
    void SetUp() override {
        mainscen7::Levelno = 1;  // level 2: no intro, the objective panel shows at once
        open("GamePlaySnow");
    }
    // The objective dismissed and START pressed, as far as the screen goes.
    void drive() {
        show("objectpnl", false);
        show("gameplybtn");
    }
    // Hands the event straight to the controls, without SDL's queue. Only the key symbol is filled
    // in; scancode, modifiers and repeat stay zero. The driver input changes at the next update(),
    // not here.
    void key(SDL_Keycode sym, bool down) {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.keysym.sym = sym;
        controls.event(game.engine(), e);
    }
    // Scales -1..1 to SDL's signed 16-bit range. Full left becomes -32767, and 0.575 becomes 18841
    // once the fraction is cut off; that loss is far below the tolerance in expect_input().
    void axis(SDL_GameControllerAxis which, float value) {
        SDL_Event e{};
        e.type = SDL_CONTROLLERAXISMOTION;
        e.caxis.axis = static_cast<Uint8>(which);
        e.caxis.value = static_cast<Sint16>(value * 32767);
        controls.event(game.engine(), e);
    }
    // One frame at 60 Hz unless told otherwise. Tests pass a longer step to let eased steering
    // reach its end in a single call.
    void update(double dt = 1.0 / 60) { controls.update(game.engine(), dt); }
    // Checks all three values every time, so a control that also moves something it should not is
    // caught.
    void expect_input(float throttle, float steer, float brake, const std::string& why) {
        EXPECT_NEAR(input().throttle, throttle, 1e-4) << why;
        EXPECT_NEAR(input().steer, steer, 1e-4) << why;
        EXPECT_NEAR(input().brake, brake, 1e-4) << why;
    }
    // Belongs to the derived fixture, so it is destroyed before the game and the UI layer in the
    // base.
    Controls controls;
};

// ---------------------------------------------------------------- the UI layer

TEST_F(DesktopMenu, AButtonPressesWhenThePointerIsReleasedOverIt) {
    Point play = at("play_button");
    EXPECT_TRUE(ui.pointer_down(game.engine(), vp, play.x, play.y));
    EXPECT_TRUE(showing("menupnl")) << "nothing happens on the way down";
    ui.pointer_up(game.engine(), vp, 4, 4);  // slid off: no press
    EXPECT_TRUE(showing("menupnl"));
    EXPECT_TRUE(press("play_button"));
    EXPECT_FALSE(showing("menupnl"));
    EXPECT_TRUE(showing("lodpanl1"));
    // One click in total: this also proves that the press that slid off earlier logged none.
    auto clicks = game.events("click");
    ASSERT_EQ(clicks.size(), 1u);
    EXPECT_EQ(clicks[0]["obj"], "Canvas/menupnl/play_button");
}

TEST_F(DesktopMenu, ALockOverALevelButtonTakesItsPress) {
    show("menupnl", false);
    show("levlpnl");
    // A marker value: it stays 7 if the lock stops the press, while level_button_1 below changes
    // it to 0.
    mainscen7::Levelno = 7;
    // True although no level is chosen: the lock takes the press, so it does not fall through to
    // the button beneath.
    EXPECT_TRUE(press("level_button_2"));
    EXPECT_EQ(mainscen7::Levelno, 7);
    EXPECT_FALSE(showing("loadingpanel"));
    EXPECT_TRUE(press("level_button_1"));
    EXPECT_EQ(mainscen7::Levelno, 0);
    EXPECT_TRUE(showing("loadingpanel"));
}

TEST_F(DesktopMenu, ASliderFollowsTheDragFromThePress) {
    show("menupnl", false);
    show("setngpnl");
    auto& slider = named("music_slider").get<snow::Slider>();
    auto& audio = game.component<AudioSystem>("Menu");
    // A quarter of the way along the track should read as 0.25, since the slider's value runs from
    // 0 to 1 here.
    Point p = at("music_slider", 0.25f);
    EXPECT_TRUE(ui.pointer_down(game.engine(), vp, p.x, p.y));
    EXPECT_NEAR(slider.value(), 0.25f, 0.01f);
    EXPECT_EQ(audio.S, 1) << "the slider's button runs on the press";
    p = at("music_slider", 0.9f, 3.0f);  // well below the track: still dragging
    ui.pointer_move(game.engine(), vp, p.x, p.y);
    EXPECT_NEAR(slider.value(), 0.9f, 0.01f);
    // No move is sent to this point, so the change from 0.9 to 1 comes from the release itself.
    // Half a width past the end is held to exactly 1.
    p = at("music_slider", 1.5f);
    ui.pointer_up(game.engine(), vp, p.x, p.y);
    EXPECT_EQ(slider.value(), 1.0f);
    p = at("music_slider", 0.1f);
    ui.pointer_move(game.engine(), vp, p.x, p.y);
    EXPECT_EQ(slider.value(), 1.0f) << "released: the slider stays";
}

TEST_F(DesktopLevel, EnterPressesTheFrontPanelsGoOnButtonOnly) {
    auto confirm = [&] { return snow::press_key(game.engine(), "Return"); };
    ASSERT_TRUE(showing("objectpnl"));
    // Two panels now show at once. Each Return may act on the front one only, so the objective
    // panel has to survive the first press.
    show("pasuepnl");
    game.frames(1);
    EXPECT_TRUE(confirm()) << "RESUME, in front of OK";
    EXPECT_FALSE(showing("pasuepnl"));
    EXPECT_TRUE(confirm());  // OK
    EXPECT_FALSE(showing("objectpnl"));
    EXPECT_TRUE(showing("startbtn"));
    EXPECT_TRUE(confirm());  // START
    EXPECT_TRUE(showing("gameplybtn"));
    EXPECT_FALSE(confirm()) << "driving: nothing to go on with";
    // The open road is not the UI's.
    EXPECT_FALSE(ui.pointer_down(game.engine(), vp, 640, 300));
    // A release also arrives for a press the UI refused, as it would from a real pointer.
    ui.pointer_up(game.engine(), vp, 640, 300);

    show("btnpanl");
    // The level was 1 from SetUp, so NEXT makes it 2.
    EXPECT_TRUE(confirm());
    EXPECT_EQ(mainscen7::Levelno, 2) << "NEXT";
}

// Runs ImGui without a window or renderer and measures drawing by the number of vertices added.
// Display size, frame time and a built font atlas are what NewFrame() needs in that case.
TEST_F(DesktopLevel, OnlyWhatShowsIsDrawn) {
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    // Keeps ImGui from reading or writing its settings file during the test.
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(1280, 720);
    io.DeltaTime = 1.0f / 60;
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    // Called for its side effect of building the font atlas; the pixels themselves are not used.
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    // Draws one whole frame and returns the vertices of the UI layer alone, or those of the
    // controls alone. Both go into the same list, UI first, so the size between the two calls
    // separates them. Render() closes the frame, which has to happen before the next NewFrame().
    auto vertices = [&](bool with_controls) {
        ImGui::NewFrame();
        ImDrawList& list = *ImGui::GetBackgroundDrawList();
        ui.draw(game.engine(), list, vp, nullptr);
        int before = list.VtxBuffer.Size;
        controls.draw(game.engine(), list, vp);
        int n = with_controls ? list.VtxBuffer.Size - before : before;
        ImGui::Render();
        return n;
    };
    // The count with the objective panel up, kept as the measure for the frame without it.
    const int with_panel = vertices(false);
    EXPECT_EQ(vertices(true), 0) << "no controls before the gameplay buttons show";
    show("objectpnl", false);
    EXPECT_LT(vertices(false), with_panel);
    show("gameplybtn");
    for (auto scheme : {snow::ControlScheme::wheel, snow::ControlScheme::buttons}) {
        snow::set_control_scheme(game.engine(), scheme);
        EXPECT_GT(vertices(true), 0);
    }
    show("pasuepnl");
    EXPECT_EQ(vertices(true), 0) << "the pause panel is over the controls";
    ImGui::DestroyContext();
}

// ---------------------------------------------------------------- the controls

TEST_F(DesktopLevel, KeysDriveAndSteeringEasesInAndOut) {
    drive();
    // The standing truck's rates: towards a held key, and back to the centre.
    const auto& car = named("Truck").get<snow::CarController>();
    // Expected steering 0.1 s after a press from the centre, and 0.1 s after letting go at full
    // lock. With a rate of 3 per second, for example, they would be 0.3 and 0.7. The sums hold
    // only while neither end is reached within 0.1 s.
    const float in = car.key_steer_rate * 0.1f, back = 1 - car.key_centre_rate * 0.1f;
    struct Case {
        const char* name;
        SDL_Keycode key;
        float throttle, steer, brake;
    } cases[] = {
        {"up", SDLK_UP, 1, 0, 0}, {"w", SDLK_w, 1, 0, 0},         {"down", SDLK_DOWN, 0, 0, 1},
        {"s", SDLK_s, 0, 0, 1},   {"space", SDLK_SPACE, 0, 0, 1}, {"left", SDLK_LEFT, 0, -1, 0},
        {"a", SDLK_a, 0, -1, 0},  {"right", SDLK_RIGHT, 0, 1, 0}, {"d", SDLK_d, 0, 1, 0}};
    // Each case ends back at neutral, so the next one eases from 0 again. Pedal keys are expected
    // at full value after the first step; only steering is eased.
    for (const Case& c : cases) {
        const std::string why = c.name;
        key(c.key, true);
        update(0.1);
        expect_input(c.throttle, in * c.steer, c.brake, why + " held 0.1 s");
        update(0.5);
        expect_input(c.throttle, c.steer, c.brake, why + " held");
        key(c.key, false);
        update(0.1);
        expect_input(0, back * c.steer, 0, why + " let go 0.1 s");
        update(1);
        expect_input(0, 0, 0, why + " let go");
    }
}

// The expected values fit a deadzone of 0.15 with the rest stretched over 0 to 1: 0.1 gives
// nothing, and 0.575 gives (0.575 - 0.15) / 0.85 = 0.5. One short frame is enough both ways, so
// the stick is not eased as the keys are.
TEST_F(DesktopLevel, APadSteersPastItsDeadzoneAndItsTriggersArePedals) {
    drive();
    struct Case {
        SDL_GameControllerAxis axis;
        float value, throttle, steer, brake;
    } cases[] = {{SDL_CONTROLLER_AXIS_LEFTX, 0.1f, 0, 0, 0},
                 {SDL_CONTROLLER_AXIS_LEFTX, -1, 0, -1, 0},
                 {SDL_CONTROLLER_AXIS_LEFTX, 0.575f, 0, 0.5f, 0},
                 {SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 1, 1, 0, 0},
                 {SDL_CONTROLLER_AXIS_TRIGGERLEFT, 1, 0, 0, 1}};
    for (const Case& c : cases) {
        axis(c.axis, c.value);
        update();
        expect_input(c.throttle, c.steer, c.brake,
                     std::to_string(c.axis) + " " + std::to_string(c.value));
        axis(c.axis, 0);
        update();
        expect_input(0, 0, 0, "let go");
    }
}

// Steering is the angle turned since the grip, with 360 degrees as full lock. The test drags a
// point around the wheel's centre and keeps the running angle in deg, so each turn_by() continues
// from the last one.
TEST_F(DesktopLevel, TheWheelTurnsWithTheDragAndSpringsBack) {
    drive();
    snow::set_control_scheme(game.engine(), snow::ControlScheme::wheel);
    snow::ScreenRect r = named("control_wheel").screen_rect();
    // 0.4 of the width is 80% of the way from the centre to the edge, so the grip is inside the
    // wheel's rectangle.
    const float radius = (r.x1 - r.x0) * 0.4f;
    double deg = -90;  // the grip starts at the top
    // Works in scene units and converts at the end. Screen y grows downwards, so -90 degrees is
    // the top and a growing angle runs clockwise.
    auto point = [&] {
        double a = deg * std::numbers::pi / 180;
        return Point{vp.to_window_x(r.cx() + radius * static_cast<float>(std::cos(a))),
                     vp.to_window_y(r.cy() + radius * static_cast<float>(std::sin(a)))};
    };
    auto turn_by = [&](double degrees) {  // clockwise on the screen, in small steps
        // Small steps keep the direction clear: even 720 degrees moves 40 at a time, well under
        // the half turn at which left and right could no longer be told apart.
        for (int i = 0; i < 18; ++i) {
            deg += degrees / 18;
            Point p = point();
            controls.pointer_move(game.engine(), vp, p.x, p.y);
        }
    };
    Point p = point();
    ASSERT_TRUE(controls.pointer_down(game.engine(), vp, p.x, p.y));
    update();
    // Taking hold alone does not steer, wherever the grip is.
    expect_input(0, 0, 0, "gripped");
    turn_by(90);
    update();
    expect_input(0, 0.25f, 0, "a quarter turn right");
    // From 90 degrees right to 90 left, so -90 / 360 = -0.25. The full second in the update shows
    // that a held wheel does not spring back.
    turn_by(-180);
    update(1);
    expect_input(0, -0.25f, 0, "a quarter turn left, held");
    // The drag would reach -810 degrees, but the wheel stops at -360. Turning 90 back then gives
    // -270 / 360 = -0.75 at once; had the extra turns been stored, the steering would still be at
    // -1.
    turn_by(-720);
    update();
    expect_input(0, -1, 0, "one turn is the lock");
    turn_by(90);
    update();
    expect_input(0, -0.75f, 0, "back from the lock at once");
    p = point();
    controls.pointer_up(game.engine(), vp, p.x, p.y);
    // A short step first, to see the wheel on its way back and not jumping to the centre.
    update(0.1);
    EXPECT_GT(input().steer, -0.75f);
    EXPECT_LT(input().steer, 0.0f);
    update(1);
    expect_input(0, 0, 0, "sprung back");
}

TEST_F(DesktopLevel, ArrowButtonsAndPedalsHoldWhilePressedUnlessTheUiIsOverThem) {
    drive();
    snow::set_control_scheme(game.engine(), snow::ControlScheme::buttons);
    // With the buttons scheme the control_wheel area holds both arrows: its left half steers left
    // and its right half right.
    struct Case {
        const char* area;
        float fx;
        float throttle, steer, brake;
    } cases[] = {{"control_wheel", 0.25f, 0, -1, 0},
                 {"control_wheel", 0.75f, 0, 1, 0},
                 {"control_gas", 0.5f, 1, 0, 0},
                 {"control_brake", 0.5f, 0, 0, 1}};
    for (const Case& c : cases) {
        const std::string why = std::string(c.area) + " at " + std::to_string(c.fx);
        Point p = at(c.area, c.fx);
        EXPECT_TRUE(controls.pointer_down(game.engine(), vp, p.x, p.y)) << why;
        controls.pointer_move(game.engine(), vp, 640, 300);  // wandered off: still held
        update(0.5);                                         // the arrows steer as the keys do
        expect_input(c.throttle, c.steer, c.brake, why);
        controls.pointer_up(game.engine(), vp, 640, 300);
        update(0.5);
        expect_input(0, 0, 0, why + " let go");
    }
    show("pasuepnl");
    // The same point is offered to both layers: with the pause panel over it, the controls refuse
    // the press and the UI takes it.
    Point gas = at("control_gas");
    EXPECT_FALSE(controls.pointer_down(game.engine(), vp, gas.x, gas.y));
    EXPECT_TRUE(ui.pointer_down(game.engine(), vp, gas.x, gas.y));
}

// Driver input is shared with whatever else drives the truck. The controls may write it while the
// player uses them, write neutral once when that stops, and then leave it alone; planted values
// show whether a write took place.
TEST_F(DesktopLevel, TheRunnersInputIsLeftAloneUnlessTheControlsAreInUse) {
    // Hidden gameplay buttons: nothing is written, no press is taken.
    input() = {.throttle = 0.4f, .steer = -0.2f, .brake = 0.1f};
    key(SDLK_w, true);
    update();
    Point gas = at("control_gas");
    EXPECT_FALSE(controls.pointer_down(game.engine(), vp, gas.x, gas.y));
    expect_input(0.4f, -0.2f, 0.1f, "hidden");
    // Let go before the gameplay buttons show, or the key would count as held once they do.
    key(SDLK_w, false);

    drive();
    input() = {.throttle = 0.5f, .steer = 0.3f};
    for (int i = 0; i < 10; ++i)
        update();
    expect_input(0.5f, 0.3f, 0, "idle controls");

    key(SDLK_w, true);
    update();
    // The planted steering of 0.3 goes to 0 too: a player at the controls takes over the whole
    // input, not just the throttle.
    expect_input(1, 0, 0, "the player drives");
    key(SDLK_w, false);
    update();
    expect_input(0, 0, 0, "let go: neutral once");
    input() = {.throttle = 0.6f};
    update();
    expect_input(0.6f, 0, 0, "and then left alone");

    // The gameplay buttons going while a key is held: neutral once, then nothing.
    key(SDLK_UP, true);
    update();
    show("gameplybtn", false);
    // The up key is still down here, so this neutral comes from the buttons disappearing and not
    // from a release.
    update();
    expect_input(0, 0, 0, "gameplay buttons gone");
    input() = {.throttle = 0.2f};
    update();
    expect_input(0.2f, 0, 0, "hidden again");
}

TEST_F(DesktopMenu, EscapePressesTheShowingPanelsBackButton) {
    show("menupnl", false);
    show("modepnl");  // as PLAY leaves it, once its ad has gone
    EXPECT_TRUE(snow::press_key(game.engine(), "Escape"));
    game.frames(2);
    EXPECT_FALSE(showing("modepnl")) << "BACK pressed";
    EXPECT_TRUE(showing("menupnl"));
    // The same key now reaches another button, because a different panel is showing.
    EXPECT_TRUE(snow::press_key(game.engine(), "Escape"));
    EXPECT_TRUE(showing("exitpannel")) << "the main menu's back is EXIT";
}

// drive() is not called, so the objective panel is still up: Escape pauses from there too, and the
// second press acts on the pause panel.
TEST_F(DesktopLevel, EscapePausesTheLevelAndResumesIt) {
    EXPECT_TRUE(snow::press_key(game.engine(), "Escape"));
    EXPECT_TRUE(showing("pasuepnl"));
    EXPECT_TRUE(snow::press_key(game.engine(), "Escape"));
    EXPECT_FALSE(showing("pasuepnl"));
}

TEST_F(DesktopLevel, TheViewAndHornHaveAKeyAndAControllerButtonEach) {
    drive();
    auto& cam = named("truck_camera").get<snow::TruckCamera>();
    // Compared as pointers: the action must lead to the very button in the scene, not to one that
    // merely looks like it.
    EXPECT_EQ(snow::button_for(game.engine(), snow::Action::camera),
              named("view_button").find<snow::Button>());
    EXPECT_EQ(snow::button_for(game.engine(), snow::Action::horn),
              named("horn_button").find<snow::Button>());
    // Sends only the press, directly to the controls, so no controller has to be connected; the
    // update lets it take effect.
    auto pad = [&](SDL_GameControllerButton b) {
        SDL_Event e{};
        e.type = SDL_CONTROLLERBUTTONDOWN;
        e.cbutton.button = static_cast<Uint8>(b);
        controls.event(game.engine(), e);
        update();
    };
    const int before = cam.current_view();
    pad(SDL_CONTROLLER_BUTTON_Y);
    // Three views in a ring: after view 2 comes 0.
    EXPECT_EQ(cam.current_view(), (before + 1) % 3);
    // Counts the horn in the list of sounds the test backend has been given, so a second count
    // shows whether a later press added one.
    auto horns = [&] {
        return std::count_if(game.backend.sounds.begin(), game.backend.sounds.end(),
                             [](auto& p) { return p.clip == "horn"; });
    };
    EXPECT_EQ(horns(), 0);
    pad(SDL_CONTROLLER_BUTTON_X);
    EXPECT_EQ(horns(), 1);
    // Under the pause panel the view and the horn are covered: nothing happens.
    pad(SDL_CONTROLLER_BUTTON_START);
    ASSERT_TRUE(showing("pasuepnl"));
    pad(SDL_CONTROLLER_BUTTON_Y);
    pad(SDL_CONTROLLER_BUTTON_X);
    EXPECT_EQ(cam.current_view(), (before + 1) % 3);
    EXPECT_EQ(horns(), 1);
}

}  // namespace

namespace {

// A controller without hardware: SDL's virtual joystick, laid out as a game controller.
class VirtualPad {
  public:
    // Starts the subsystem, attaches the device, then opens it, each step relying on the one
    // before. A failure leaves joystick_ null, which ready() reports; a test must check that
    // before using tap().
    VirtualPad() {
        if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) return;
        SDL_VirtualJoystickDesc desc{};
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        // As many axes and buttons as SDL's controller has, so tap() can use a controller button's
        // number directly as the joystick's.
        desc.naxes = SDL_CONTROLLER_AXIS_MAX;
        desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        desc.name = "test pad";
        index_ = SDL_JoystickAttachVirtualEx(&desc);
        if (index_ >= 0) joystick_ = SDL_JoystickOpen(index_);
    }
    // Undoes the constructor in reverse: the joystick is closed before its device is detached, and
    // the subsystem goes last.
    ~VirtualPad() {
        if (joystick_) SDL_JoystickClose(joystick_);
        if (index_ >= 0) SDL_JoystickDetachVirtual(index_);
        SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    }
    // A copy would close and detach the same device a second time.
    VirtualPad(const VirtualPad&) = delete;
    VirtualPad& operator=(const VirtualPad&) = delete;
    bool ready() const { return joystick_ != nullptr; }
    // Presses and lets go of a button; SDL's events for it go to `controls`.
    void tap(SDL_GameControllerButton b, snow::Engine& engine, Controls& controls) {
        // The press is pumped before the release is set. SDL compares states at each update, so
        // setting 1 and then 0 without one between would produce no event.
        SDL_JoystickSetVirtualButton(joystick_, b, 1);
        pump(engine, controls);
        SDL_JoystickSetVirtualButton(joystick_, b, 0);
        pump(engine, controls);
    }
    // The two updates turn the device's state into events, the loop empties the queue into the
    // controls, and one frame of update() lets them act. The device's arrival comes through the
    // same queue, which is why the test pumps once before its first tap.
    void pump(snow::Engine& engine, Controls& controls) {
        SDL_JoystickUpdate();
        SDL_GameControllerUpdate();
        SDL_Event e;
        while (SDL_PollEvent(&e))
            controls.event(engine, e);
        controls.update(engine, 1.0 / 60);
    }

  private:
    // -1 means nothing was attached, so the destructor has nothing to detach.
    int index_ = -1;
    SDL_Joystick* joystick_ = nullptr;
};

TEST_F(DesktopLevel, AControllersButtonsPressTheirActions) {
    VirtualPad pad;
    ASSERT_TRUE(pad.ready()) << SDL_GetError();
    pad.pump(game.engine(), controls);  // the controller arrives and is opened
    auto& cam = named("truck_camera").get<snow::TruckCamera>();
    auto& belt = named("belt_button").get<SeatBeltIcon>();
    // A: the objective's OK, then START.
    pad.tap(SDL_CONTROLLER_BUTTON_A, game.engine(), controls);
    EXPECT_FALSE(showing("objectpnl"));
    pad.tap(SDL_CONTROLLER_BUTTON_A, game.engine(), controls);
    EXPECT_TRUE(showing("gameplybtn"));
    // The last input kind is recorded along the way, not only the button's effect.
    EXPECT_EQ(game.engine().input().last, snow::InputKind::pad);
    const int view = cam.current_view();
    pad.tap(SDL_CONTROLLER_BUTTON_Y, game.engine(), controls);
    EXPECT_EQ(cam.current_view(), (view + 1) % 3);
    pad.tap(SDL_CONTROLLER_BUTTON_LEFTSHOULDER, game.engine(), controls);
    EXPECT_TRUE(belt.fastened());
    // Start pauses, B backs out of the pause panel.
    pad.tap(SDL_CONTROLLER_BUTTON_START, game.engine(), controls);
    EXPECT_TRUE(showing("pasuepnl"));
    pad.tap(SDL_CONTROLLER_BUTTON_B, game.engine(), controls);
    EXPECT_FALSE(showing("pasuepnl"));
    // The controls belong to the fixture and outlive the pad, which goes at the end of this body.
    // They are released while the device and SDL's controller subsystem still exist.
    controls.release();
}

TEST(DesktopKeys, TheKeyTableIsSdlsOwn) {
    // Checked both ways, name to code and code to name, so an alias that SDL accepts but does not
    // itself return would fail.
    for (const snow::KeyName& k : snow::known_keys()) {
        SCOPED_TRACE(std::string(k.name));
        EXPECT_EQ(SDL_GetKeyFromName(std::string(k.name).c_str()), k.code);
        EXPECT_EQ(std::string(SDL_GetKeyName(k.code)), k.name);
    }
    for (const snow::ActionInfo& a : snow::actions()) {
        // Actions without a controller button have no name to compare. For the others
        // pad_button_sdl() must return a value, since it is dereferenced directly.
        if (!a.pad) continue;
        EXPECT_EQ(
            std::string(SDL_GameControllerGetStringForButton(
                static_cast<SDL_GameControllerButton>(*snow::desktop::pad_button_sdl(*a.pad)))),
            snow::pad_button_name(*a.pad));
    }
}

TEST(DesktopKeys, TheIconsAreTheInstalledFontsOwn) {
    // Debian's fonts-materialdesignicons-webfont (scripts/setup.sh) names each code point.
    std::ifstream css("/usr/share/fonts-materialdesignicons-webfont/css/materialdesignicons.css");
    ASSERT_TRUE(css) << "install fonts-materialdesignicons-webfont";
    const std::string sheet((std::istreambuf_iterator<char>(css)), {});
    for (const snow::IconGlyph& g : snow::icon_glyphs()) {
        char want[96];
        // Builds the exact rule to look for: a code of 0xF0001 gives content: "\F0001". The text
        // after the name and the closing quote keep a longer name or code from matching. The name
        // is printed by length, so it need not end in a null.
        std::snprintf(want, sizeof want, ".mdi-%.*s:before {\n  content: \"\\%X\";",
                      static_cast<int>(g.name.size()), g.name.data(), g.code);
        EXPECT_NE(sheet.find(want), std::string::npos) << g.name;
    }
}

}  // namespace

namespace {

// The steps run in order and each starts from the state the last one left. A pointer changes
// nothing, so it stays hidden after keys but shown after a touch; with the option at 1 the
// controls show whatever was used.
TEST_F(DesktopLevel, TheOnScreenControlsShowAfterAFingerAndHideAfterAKeyOrAController) {
    auto& in = game.engine().input();
    const struct {
        snow::InputKind kind;
        int kept;  // options::touch_controls
        bool shown;
    } steps[] = {
        {snow::InputKind::keys, 0, false}, {snow::InputKind::pointer, 0, false},
        {snow::InputKind::touch, 0, true}, {snow::InputKind::pointer, 0, true},
        {snow::InputKind::pad, 0, false},  {snow::InputKind::keys, 1, true},
        {snow::InputKind::pad, 1, true},
    };
    for (const auto& s : steps) {
        // The option is set first, since the shown state is checked right after input_used().
        snow::options::touch_controls.set(*game.prefs, s.kept);
        snow::desktop::input_used(game.engine(), s.kind);
        EXPECT_EQ(in.touch_controls, s.shown) << static_cast<int>(s.kind) << " kept " << s.kept;
        EXPECT_EQ(in.last, s.kind);
    }
    // Hidden, the wheel takes no press.
    snow::options::touch_controls.set(*game.prefs, 0);
    snow::desktop::input_used(game.engine(), snow::InputKind::keys);
    drive();
    Point p = at("control_wheel");
    // The gameplay buttons do show here, so the refusal comes from the hidden controls alone.
    // After a touch the same point is accepted.
    EXPECT_FALSE(controls.pointer_down(game.engine(), vp, p.x, p.y));
    snow::desktop::input_used(game.engine(), snow::InputKind::touch);
    EXPECT_TRUE(controls.pointer_down(game.engine(), vp, p.x, p.y));
}

}  // namespace
