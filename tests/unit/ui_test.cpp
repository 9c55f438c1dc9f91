// Presses reach the topmost thing under the point: a lock drawn over a button takes them.
#include <gtest/gtest.h>

#include "platform/scene/ui.h"
#include "support.h"

namespace {

// Tallies what button bindings do, so that a test can tell from one number which of them ran. A
// test shows a JSON scene, presses a button through snow::click, and the button's on_click list
// calls ops on the Counter component of the "logic" object, which change this tally. It is shared
// by the whole process, while each test has a game of its own, so it must be set back to 0 before
// a test counts presses.
int presses = 0;

class Counter : public snow::Component {
  public:
    static constexpr const char* type_name = "Counter";
    // The names given here are what scene files use: "Counter.hit" in an on_click list reaches
    // hit() through the op "hit". Renaming one means changing the scenes below too.
    static void describe(snow::Schema<Counter>& s) {
        s.op("hit", &Counter::hit);
        s.op("add", &Counter::add);
        s.field("gone", &Counter::gone);
        s.op("broken", &Counter::broken);
    }
    void hit() { ++presses; }
    // The scenes pass 10, so that a call of add stands apart from a call of hit, which counts 1.
    void add(std::int32_t n) { presses += n; }
    // No scene here sets `gone`, so using the reference fails. That makes this the binding that
    // breaks in the middle of a list.
    void broken() { gone->set_active(true); }
    snow::ObjectRef gone;
};

// Order matters: "lock" comes after "play" and so is drawn over it. Both are anchored at the
// centre, where the 40 by 40 lock covers the middle of the 200 by 80 button. The broken call
// stands between two that count, with the panel's activation last, to show that a failure doesn't
// end the list.
const char* menu = R"([
    {"name": "Canvas", "rect": {"anchor_min": [0, 0], "anchor_max": [1, 1], "offset_min": [0, 0], "offset_max": [0, 0]}},
    {"name": "logic", "components": [{"type": "Counter"}]},
    {"name": "panel", "parent": "Canvas", "active": false},
    {"name": "play", "parent": "Canvas", "rect": {"anchor": [0.5, 0.5], "offset_min": [-100, -40], "offset_max": [100, 40]},
     "components": [{"type": "Image"},
                    {"type": "Button", "on_click": [{"call": "Counter.hit", "on": "logic"},
                                                    {"call": "Counter.broken", "on": "logic"},
                                                    {"call": "Counter.add", "on": "logic", "arg": 10},
                                                    {"activate": "panel"}]}]},
    {"name": "label", "parent": "play", "components": [{"type": "Text", "text": "Play"}]},
    {"name": "lock", "parent": "Canvas", "rect": {"anchor": [0.5, 0.5], "offset_min": [-20, -20], "offset_max": [20, 20]},
     "components": [{"type": "Image", "color": "#000000"}]},
    {"name": "side", "parent": "Canvas", "rect": {"anchor": [0.1, 0.1], "offset_min": [-50, -20], "offset_max": [50, 20]},
     "active": false, "components": [{"type": "Button"}]}
])";

class Ui : public ::testing::Test {
  protected:
    void SetUp() override {
        presses = 0;
        game.show(test::scene_json("menu", menu));
    }
    // Counter has to be registered while the game is constructed, since show() parses the scene
    // against the game's types.
    test::TestGame game{{.types = [](snow::ComponentTypes& t) { t.add<Counter>(); }}};
};

TEST_F(Ui, ALockOverAButtonTakesThePress) {
    auto why = snow::click(game.engine(), game.object("Canvas/play"));
    EXPECT_EQ(why, "it is covered by Canvas/lock");
    EXPECT_EQ(presses, 0);
    game.object("Canvas/lock").set_active(false);
    // The tally goes 0 + 1 from hit, nothing from broken, + 10 from add = 11. Stopping at the
    // failure would leave 1.
    EXPECT_EQ(snow::click(game.engine(), game.object("Canvas/play")), "");
    // Each binding runs on its own: the broken one is logged and the rest still happen.
    EXPECT_EQ(presses, 11);
    EXPECT_TRUE(game.log.contains("missing reference Counter.gone"));
    EXPECT_TRUE(game.object("Canvas/panel").active_self());
}

TEST_F(Ui, OnlyActiveInteractableButtonsPress) {
    EXPECT_EQ(snow::click(game.engine(), game.object("Canvas/side")), "it is inactive");
    EXPECT_EQ(snow::click(game.engine(), game.object("logic")), "it is not a button");
    // With the lock out of the way, the interactable flag is what stops the press.
    game.object("Canvas/lock").set_active(false);
    game.component<snow::Button>("Canvas/play").interactable = false;
    EXPECT_EQ(snow::click(game.engine(), game.object("Canvas/play")),
              "the button is not interactable");
}

TEST_F(Ui, AChildOfTheButtonPassesThePressUp) {
    game.object("Canvas/lock").set_active(false);
    // The label is a child of the button and has no Button itself, yet the button's centre must
    // still resolve to "play".
    auto r = game.object("Canvas/play").screen_rect();
    EXPECT_EQ(snow::button_at(game.engine(), r.cx(), r.cy()),
              &game.component<snow::Button>("Canvas/play"));
    EXPECT_EQ(snow::button_at(game.engine(), 1, 1), nullptr);
}

}  // namespace

// "back" and "close" share the Escape key, with "close" later in the list and so in front. "cover"
// starts inactive; its 120 by 60 rectangle has the same anchor as the 100 by 40 "close" and hides
// it entirely once active.
const char* keyed = R"([
    {"name": "Canvas", "rect": {"anchor_min": [0, 0], "anchor_max": [1, 1], "offset_min": [0, 0], "offset_max": [0, 0]}},
    {"name": "logic", "components": [{"type": "Counter"}]},
    {"name": "back", "parent": "Canvas", "rect": {"anchor": [0.1, 0.9], "offset_min": [-50, -20], "offset_max": [50, 20]},
     "components": [{"type": "Image"}, {"type": "Button", "key": "Escape", "on_click": [{"call": "Counter.hit", "on": "logic"}]}]},
    {"name": "close", "parent": "Canvas", "rect": {"anchor": [0.9, 0.1], "offset_min": [-50, -20], "offset_max": [50, 20]},
     "components": [{"type": "Image"}, {"type": "Button", "key": "Escape", "on_click": [{"call": "Counter.add", "on": "logic", "arg": 10}]}]},
    {"name": "ok", "parent": "Canvas", "rect": {"anchor": [0.5, 0.5], "offset_min": [-50, -20], "offset_max": [50, 20]},
     "components": [{"type": "Image"}, {"type": "Button", "key": "Return"}]},
    {"name": "cover", "parent": "Canvas", "active": false, "rect": {"anchor": [0.9, 0.1], "offset_min": [-60, -30], "offset_max": [60, 30]},
     "components": [{"type": "Image"}]}
])";

TEST(UiKeys, AKeyPressesTheFrontButtonGivenItThatAPressWouldReach) {
    presses = 0;
    test::TestGame game{{.types = [](snow::ComponentTypes& t) { t.add<Counter>(); }}};
    game.show(test::scene_json("keyed", keyed));
    auto& back = game.component<snow::Button>("Canvas/back");
    auto& close = game.component<snow::Button>("Canvas/close");
    EXPECT_EQ(back.key, "Escape") << "read from the scene";
    auto for_key = [&](const char* key) { return snow::button_for_key(game.engine(), key); };

    EXPECT_EQ(for_key("Escape"), &close) << "drawn last";
    EXPECT_EQ(for_key("Return"), &game.component<snow::Button>("Canvas/ok"));
    EXPECT_EQ(for_key("Space"), nullptr);
    EXPECT_EQ(for_key(""), nullptr) << "a button without a key has none";
    game.object("Canvas/cover").set_active(true);
    EXPECT_EQ(for_key("Escape"), &back) << "a covered button is out of reach";
    game.object("Canvas/cover").set_active(false);
    // Uncovered again, "close" is now passed over for another reason, and it stays that way to the
    // end of the test.
    close.interactable = false;
    EXPECT_EQ(for_key("Escape"), &back);
    game.object("Canvas/back").set_active(false);
    EXPECT_EQ(for_key("Escape"), nullptr);

    game.object("Canvas/back").set_active(true);
    // Escape finds "back" here because "close" is still not interactable. The result is
    // dereferenced unchecked, so "back" must be active again first. A tally of 1 shows that hit
    // ran; "close" would have added 10.
    ASSERT_EQ(snow::click(game.engine(), for_key("Escape")->game_object()), "");
    EXPECT_EQ(presses, 1);
}
