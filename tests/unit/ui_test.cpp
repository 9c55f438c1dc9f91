// Presses reach the topmost thing under the point: a lock drawn over a button takes them.
#include <gtest/gtest.h>

#include "platform/scene/ui.h"
#include "support.h"

namespace {

int presses = 0;

class Counter : public snow::Component {
public:
    static constexpr const char* type_name = "Counter";
    static void describe(snow::Schema<Counter>& s) {
        s.op("hit", &Counter::hit);
        s.op("add", &Counter::add);
        s.field("gone", &Counter::gone);
        s.op("broken", &Counter::broken);
    }
    void hit() { ++presses; }
    void add(std::int32_t n) { presses += n; }
    void broken() { gone->set_active(true); }
    snow::ObjectRef gone;
};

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
    test::TestGame game{{.types = [](snow::ComponentTypes& t) { t.add<Counter>(); }}};
};

TEST_F(Ui, ALockOverAButtonTakesThePress) {
    auto why = snow::click(game.engine(), game.object("Canvas/play"));
    EXPECT_EQ(why, "it is covered by Canvas/lock");
    EXPECT_EQ(presses, 0);
    game.object("Canvas/lock").set_active(false);
    EXPECT_EQ(snow::click(game.engine(), game.object("Canvas/play")), "");
    // Each binding runs on its own: the broken one is logged and the rest still happen.
    EXPECT_EQ(presses, 11);
    EXPECT_TRUE(game.log.contains("missing reference Counter.gone"));
    EXPECT_TRUE(game.object("Canvas/panel").active_self());
}

TEST_F(Ui, OnlyActiveInteractableButtonsPress) {
    EXPECT_EQ(snow::click(game.engine(), game.object("Canvas/side")), "it is inactive");
    EXPECT_EQ(snow::click(game.engine(), game.object("logic")), "it is not a button");
    game.object("Canvas/lock").set_active(false);
    game.component<snow::Button>("Canvas/play").interactable = false;
    EXPECT_EQ(snow::click(game.engine(), game.object("Canvas/play")),
              "the button is not interactable");
}

TEST_F(Ui, AChildOfTheButtonPassesThePressUp) {
    game.object("Canvas/lock").set_active(false);
    auto r = game.object("Canvas/play").screen_rect();
    EXPECT_EQ(snow::button_at(game.engine(), r.cx(), r.cy()),
              &game.component<snow::Button>("Canvas/play"));
    EXPECT_EQ(snow::button_at(game.engine(), 1, 1), nullptr);
}

}  // namespace
