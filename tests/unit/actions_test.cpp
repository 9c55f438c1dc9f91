// The player's actions and their keys: what a key presses, rebinding with its refusals, the
// reset, and the keys page of the settings that does it; the touch-only UI that the desktop
// hides, and the seat-belt icon's toggle that works with it hidden.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "frontend/KeyBindings.h"
#include "frontend/mainscen7.h"
#include "gameplay/SeatBeltIcon.h"
#include "platform/core/prefs.h"
#include "platform/scene/actions.h"
#include "platform/scene/input.h"
#include "platform/scene/keys.h"
#include "platform/scene/options.h"
#include "platform/scene/ui.h"
#include "support.h"

namespace {

using snow::Action;

// Checks key handling first on the preferences store alone, then through clicks and key presses in
// loaded scenes. The Bindings tests never start the engine themselves; SettingsPages and TouchUi
// start it, load a scene with real data and put its panels into the state the tests need. Scene
// objects are reached through find, which also returns inactive ones, so hidden panels can be
// switched on. It gives null for an unknown name, so names must match the scene exactly. In the
// calls that return text, such as click and rebind, an empty result means success.
snow::GameObject* find(snow::Engine& e, const std::string& name) {
    for (auto* s : e.loaded_scenes())
        for (auto* o : s->objects_in_order())
            if (o->name() == name && !o->destroyed()) return o;
    return nullptr;
}

// Checks the table in both directions. Two entries sharing a code would fail, since key_name can
// return only one of their names.
TEST(Keys, EveryKeyHasOneNameAndOneCode) {
    for (const snow::KeyName& k : snow::known_keys()) {
        SCOPED_TRACE(std::string(k.name));
        EXPECT_EQ(snow::key_code(k.name), k.code);
        EXPECT_EQ(snow::key_name(k.code), k.name);
    }
    EXPECT_EQ(snow::key_code("NoSuchKey"), 0);
    EXPECT_EQ(snow::key_code("b"), 0) << "names are SDL's, upper case";
    EXPECT_EQ(snow::key_name(12345), "");
}

// Fixture for tests that need only the preferences store and no scene.
class Bindings : public ::testing::Test {
  protected:
    test::TestGame game;
    snow::PrefsStore& prefs() { return *game.prefs; }
};

TEST_F(Bindings, EachActionHasItsDefaultAndItsFixedKeys) {
    // The rows mix default keys with fixed second ones: Left and A both steer left. Escape presses
    // both pause and back but not confirm, and an empty key name presses nothing.
    const struct {
        Action action;
        const char* key;
        bool presses;
    } cases[] = {
        {Action::belt, "B", true},          {Action::camera, "C", true},
        {Action::horn, "H", true},          {Action::pause, "Escape", true},
        {Action::steer_left, "Left", true}, {Action::steer_left, "A", true},
        {Action::brake, "Space", true},     {Action::brake, "S", true},
        {Action::confirm, "Return", true},  {Action::confirm, "Keypad Enter", true},
        {Action::back, "Escape", true},     {Action::belt, "C", false},
        {Action::confirm, "Escape", false}, {Action::gas, "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(snow::action_info(c.action).name) + " " + c.key);
        EXPECT_EQ(snow::key_presses(prefs(), c.action, c.key), c.presses);
    }
    EXPECT_EQ(snow::key_for(prefs(), Action::belt), "B");
    // key_for names a single key: Return here, although Keypad Enter confirms as well.
    EXPECT_EQ(snow::key_for(prefs(), Action::confirm), "Return");
}

TEST_F(Bindings, ARebindIsRefusedWhenTheKeyIsTakenAndChangesNothing) {
    const struct {
        Action action;
        const char* key;
        const char* refusal;  // empty: taken
    } cases[] = {
        {Action::camera, "B", "B is already the key of SEAT BELT"},
        {Action::horn, "A", "A is already the key of STEER LEFT"},  // a fixed second key
        {Action::belt, "Space", "Space is already the key of BRAKE"},
        {Action::horn, "Return", "Return is already the key of CONFIRM"},
        {Action::camera, "Escape", "Escape is already the key of PAUSE"},
        {Action::camera, "F11", "F11 is the window's key"},
        {Action::camera, "Snow", "Snow cannot be given to an action"},
        {Action::confirm, "P", "CONFIRM keeps its key"},
        {Action::pause, "Escape", ""},  // pause may share Escape with backing out
        {Action::steer_left, "A", ""},  // its own fixed key
        {Action::camera, "V", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(snow::action_info(c.action).name) + " " + c.key);
        // Each row starts from the defaults, so a rebind accepted in one row cannot change the
        // answer in the next.
        snow::reset_keys(prefs());
        const std::string before(snow::key_for(prefs(), c.action));
        EXPECT_EQ(snow::rebind(prefs(), c.action, c.key), c.refusal);
        // The first character of an empty refusal is the terminating zero, which reads as false.
        // So the refused camera row for B expects C to remain, while the accepted row for V
        // expects V.
        EXPECT_EQ(snow::key_for(prefs(), c.action), *c.refusal ? before : std::string(c.key));
    }
}

TEST_F(Bindings, ResetGivesEveryActionItsDefaultBack) {
    ASSERT_EQ(snow::rebind(prefs(), Action::belt, "P"), "");
    ASSERT_EQ(snow::rebind(prefs(), Action::pause, "Tab"), "");
    // The check uses the current keys, not the defaults: P is refused only because the belt took
    // it two lines earlier.
    EXPECT_EQ(snow::rebind(prefs(), Action::camera, "P"), "P is already the key of SEAT BELT");
    EXPECT_TRUE(snow::key_presses(prefs(), Action::belt, "P"));
    EXPECT_FALSE(snow::key_presses(prefs(), Action::belt, "B"));
    // Resetting writes the defaults into the store instead of leaving the entries absent; that is
    // why the last check can read KeyBelt with -1 as its fallback and still expect 'b'.
    snow::reset_keys(prefs());
    for (const snow::ActionInfo& a : snow::actions()) {
        // An action with no key setting has nothing to reset or compare.
        if (!a.key) continue;
        EXPECT_EQ(a.key->get(prefs()), a.key->fallback) << a.name;
    }
    EXPECT_EQ(snow::key_for(prefs(), Action::belt), "B");
    // Saved as the options' own keys, beside the game's.
    EXPECT_EQ(prefs().get_int("KeyBelt", -1), 'b');
}

TEST_F(Bindings, AStoredCodeThatIsNoKeyReadsAsTheDefault) {
    // A code that names no key must not leave the horn without one: the key shown and the key that
    // presses it both fall back to H.
    prefs().set_int("KeyHorn", 7);
    EXPECT_EQ(snow::key_for(prefs(), Action::horn), "H");
    EXPECT_TRUE(snow::key_presses(prefs(), Action::horn, "H"));
}

// Fixture that opens the settings on the keys tab, with the touch controls off.
class SettingsPages : public ::testing::Test {
  protected:
    void SetUp() override {
        game.engine().start();
        game.engine().load_scene("mainscen7");
        game.frames(2);
        e().input().touch_controls = false;
        // The panels are swapped directly, so these tests do not depend on the menu's own buttons.
        find(e(), "menupnl")->set_active(false);
        find(e(), "setngpnl")->set_active(true);
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs against the
        // wrong tab.
        ASSERT_EQ(snow::click(e(), *find(e(), "tab_keys")), "");
        game.frames(1);
    }
    snow::Engine& e() { return game.engine(); }
    std::string text(const char* oid) { return find(e(), oid)->get<snow::Text>().text(); }
    std::string text(const std::string& oid) { return text(oid.c_str()); }
    test::TestGame game{{.real_data = true}};
};

TEST_F(SettingsPages, ARowTakesTheNextKeyRefusesATakenOneAndResets) {
    // Rows are addressed by number: 0 is steer left, 4 the seat belt, 5 the camera and 6 the horn.
    EXPECT_EQ(text("key_row_4_label"), "SEAT BELT:  B");
    ASSERT_EQ(snow::click(e(), *find(e(), "key_row_4")), "");
    // The click only makes the row wait, which the dots show; the next key pressed becomes its key
    // instead of acting on the game.
    EXPECT_EQ(text("key_row_4_label"), "SEAT BELT:  ...");
    EXPECT_TRUE(snow::press_key(e(), "P"));
    EXPECT_EQ(text("key_row_4_label"), "SEAT BELT:  P");
    EXPECT_EQ(text("keys_message"), "SEAT BELT is now P");

    ASSERT_EQ(snow::click(e(), *find(e(), "key_row_5")), "");
    // The press counts as handled although the key is refused, because the waiting row used it up.
    EXPECT_TRUE(snow::press_key(e(), "P"));
    EXPECT_EQ(text("keys_message"), "P is already the key of SEAT BELT");
    // After a refusal the row goes back to its old key and does not stay on the dots.
    EXPECT_EQ(text("key_row_5_label"), "CAMERA:  C");

    // Escape while waiting keeps the key and leaves the settings open.
    ASSERT_EQ(snow::click(e(), *find(e(), "key_row_6")), "");
    EXPECT_TRUE(snow::press_key(e(), "Escape"));
    EXPECT_EQ(text("keys_message"), "HORN keeps H");
    EXPECT_TRUE(find(e(), "setngpnl")->active_in_hierarchy());
    // Not waiting, the keys are the game's again: Escape backs out of the settings.
    EXPECT_TRUE(snow::press_key(e(), "Escape"));
    EXPECT_FALSE(find(e(), "setngpnl")->active_in_hierarchy());

    // The second Escape closed the panel, so it is opened again to reach the reset button; the
    // keys tab is still the selected one.
    find(e(), "setngpnl")->set_active(true);
    ASSERT_EQ(snow::click(e(), *find(e(), "keys_reset_button")), "");
    EXPECT_EQ(text("key_row_4_label"), "SEAT BELT:  B");
    EXPECT_EQ(snow::key_for(*game.prefs, Action::belt), "B");
}

TEST_F(SettingsPages, LeavingThePageStopsWaiting) {
    ASSERT_EQ(snow::click(e(), *find(e(), "key_row_0")), "");
    // Row 0 is still waiting when the tab changes. If that did not cancel the wait, the next key
    // pressed on another page would silently become the steering key.
    ASSERT_EQ(snow::click(e(), *find(e(), "tab_graphics")), "");
    // J belongs to no action, so a true result could only come from a row that was still waiting.
    EXPECT_FALSE(snow::press_key(e(), "J")) << "no row waits, and J presses nothing";
    EXPECT_EQ(snow::key_for(*game.prefs, Action::steer_left), "Left");
}

// Fixture that stands in the driving scene with the touch buttons up.
class TouchUi : public ::testing::Test {
  protected:
    void SetUp() override {
        game.engine().start();
        // Set before the scene loads. It is not part of the fixture, so the value outlives the
        // test.
        mainscen7::Levelno = 1;  // level 2: no intro
        game.engine().load_scene("GamePlaySnow");
        game.frames(2);
        find(e(), "objectpnl")->set_active(false);
        find(e(), "gameplybtn")->set_active(true);
    }
    snow::Engine& e() { return game.engine(); }
    test::TestGame game{{.real_data = true}};
};

TEST_F(TouchUi, HiddenTouchControlsTakeNoPressesAndStayActive) {
    snow::GameObject& belt_on = *find(e(), "belt_on_button");
    EXPECT_EQ(snow::click(e(), belt_on), "") << "headless: the touch controls show";
    e().input().touch_controls = false;
    // Hiding leaves the object active, so whether the player can see a control must be asked of
    // shown(), not of active_in_hierarchy().
    EXPECT_TRUE(belt_on.active_in_hierarchy()) << "hiding is the screen's, not the scene's";
    EXPECT_FALSE(snow::shown(e(), belt_on));
    EXPECT_FALSE(snow::shown(e(), *find(e(), "control_wheel")));
    // The belt icon is not one of the touch controls, so it stays visible and usable.
    EXPECT_TRUE(snow::shown(e(), *find(e(), "belt_button")));
    // Only the refusal is checked, not its wording.
    EXPECT_NE(snow::click(e(), belt_on), "");
    const snow::ScreenRect r = belt_on.screen_rect();
    // Nothing may be hit at the centre of the hidden button, so it neither takes the press nor
    // passes it to another control there.
    EXPECT_EQ(snow::hit_test(e(), r.cx(), r.cy()), nullptr);
}

TEST_F(TouchUi, TheBeltKeyFastensAndOpensWithTheButtonsHidden) {
    e().input().touch_controls = false;
    auto& icon = find(e(), "belt_button")->get<SeatBeltIcon>();
    auto& badge = find(e(), "belt_badge")->get<snow::Icon>();
    EXPECT_FALSE(icon.fastened());
    EXPECT_EQ(badge.icon, "alert-circle");
    // B is a toggle: this press fastens the belt, and the pad's left shoulder button below goes
    // through the same toggle and opens it.
    EXPECT_TRUE(snow::press_key(e(), "B"));
    EXPECT_TRUE(icon.fastened());
    EXPECT_EQ(badge.icon, "check-circle");
    EXPECT_TRUE(find(e(), "beltclose")->active_in_hierarchy()) << "BELT ON's own effect";
    EXPECT_TRUE(snow::press_pad(e(), snow::PadButton::left_shoulder));
    EXPECT_FALSE(icon.fastened());
    EXPECT_TRUE(find(e(), "beltopn")->active_in_hierarchy()) << "BELT OFF's own effect";
    // A finger's press on the touch buttons keeps the icon in step.
    e().input().touch_controls = true;
    ASSERT_EQ(snow::click(e(), *find(e(), "belt_on_button")), "");
    EXPECT_TRUE(icon.fastened());
}

}  // namespace

namespace {

// The fixture opens on the keys tab, so the test moves to the graphics tab first.
TEST_F(SettingsPages, TheGraphicsPageStepsEachOptionAndSaysItsValue) {
    ASSERT_EQ(snow::click(e(), *find(e(), "tab_graphics")), "");
    auto& prefs = *game.prefs;
    const struct {
        const char* button;
        const snow::IntSetting* option;
        // Each pair is one click, so the order is the button's cycle and the first pair depends on
        // the starting value: shadows must start on for the first click to give 0. The 3D view
        // counts in tenths, 9 being 90%, and goes from 7 to 0, which is AUTO.
        std::vector<std::pair<int, std::string>> steps;  // the option and the label after each
    } cases[] = {
        {"graphics_window",
         &snow::options::fullscreen,
         {{1, "WINDOW: FULLSCREEN"}, {0, "WINDOW: WINDOWED"}}},
        {"graphics_scale",
         &snow::options::render_scale,
         {{10, "3D VIEW: 100%"},
          {9, "3D VIEW: 90%"},
          {8, "3D VIEW: 80%"},
          {7, "3D VIEW: 70%"},
          {0, "3D VIEW: AUTO"}}},
        {"graphics_shadows", &snow::options::shadows, {{0, "SHADOWS: OFF"}, {1, "SHADOWS: ON"}}},
        {"graphics_snow",
         &snow::options::falling_snow,
         {{0, "FALLING SNOW: OFF"}, {1, "FALLING SNOW: ON"}}},
        {"graphics_antialiasing",
         &snow::options::antialiasing,
         {{0, "ANTI-ALIASING: OFF"}, {1, "ANTI-ALIASING: ON"}}},
        {"graphics_vsync", &snow::options::vsync, {{0, "VSYNC: OFF"}, {1, "VSYNC: ON"}}},
    };
    for (const auto& c : cases) {
        for (const auto& [value, label] : c.steps) {
            SCOPED_TRACE(label);
            ASSERT_EQ(snow::click(e(), *find(e(), c.button)), "");
            // The stored value and the label are checked separately, since either could be right
            // while the other is wrong.
            EXPECT_EQ(c.option->get(prefs), value);
            EXPECT_EQ(text((std::string(c.button) + "_label").c_str()), label);
        }
    }
    // F11 in the window writes the option too: the label follows the store.
    snow::options::fullscreen.set(prefs, 1);
    // The clicks above left the window option at 0, so the label really has to change. It is
    // refreshed by a frame, not by the write itself, so one must run before the text is read.
    game.frames(1);
    EXPECT_EQ(text("graphics_window_label"), "WINDOW: FULLSCREEN");
}

}  // namespace
