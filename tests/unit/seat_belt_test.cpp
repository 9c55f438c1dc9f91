// The seat belt on the real scene: the level asks for it as the driving starts, reminds with
// a chime when the truck is driven on without it (and again while it stays open), and one key
// buckles and unbuckles it through the level's own belt buttons.
#include <gtest/gtest.h>

#include <string>

#include "frontend/mainscen7.h"
#include "gameplay/SeatBelt.h"
#include "gameplay/gammanger7.h"
#include "platform/physics/vehicle.h"
#include "platform/scene/ui.h"
#include "support.h"

namespace {

using snow::GameObject;

class Belt : public ::testing::Test {
  protected:
    void SetUp() override {
        mainscen7::Levelno = 1;  // no intro: the objective panel at once
        game.engine().start();
        game.engine().load_scene("GamePlaySnow");
        game.frames(2);
        for (GameObject* o : game.engine().active_scene()->objects_in_order())
            if (auto* b = o->find<SeatBelt>()) belt = b;
        ASSERT_NE(belt, nullptr);
    }
    GameObject& find(const std::string& id) {
        for (GameObject* o : game.engine().active_scene()->objects_in_order())
            if (o->name() == id) return *o;
        throw std::runtime_error("no " + id);
    }
    bool showing(const std::string& id) { return find(id).active_in_hierarchy(); }
    std::string prompt() {
        return showing("belt_prompt") ? find("belt_prompt_text").get<snow::Text>().text() : "";
    }
    int chimes() {
        int n = 0;
        for (const auto& e : game.events("sound"))
            if (e["obj"] == "belt_chime") ++n;
        return n;
    }
    // The key as the desktop's keyboard presses it.
    void press_key(const std::string& key) {
        snow::Button* b = snow::button_for_key(game.engine(), key);
        ASSERT_NE(b, nullptr) << key;
        ASSERT_EQ(snow::click(game.engine(), b->game_object()), "");
    }
    void drive() {
        gammanger7::Instance->ok();
        find("startbtn").set_active(false);
        find("gameplybtn").set_active(true);
    }
    test::TestGame game{{.real_data = true}};
    SeatBelt* belt = nullptr;
};

TEST_F(Belt, TheLevelAsksForItAndRemindsWithAChimeWhenDrivenUnbuckled) {
    game.run_for(1);
    EXPECT_EQ(prompt(), "") << "nothing asked before the driving starts";
    drive();
    game.frame();
    EXPECT_EQ(prompt(), "Fasten your seat belt: B");
    game.run_for(10);
    EXPECT_EQ(prompt(), "Fasten your seat belt: B") << "standing still: asked, not nagged";
    EXPECT_EQ(chimes(), 0);
    // Driving on without it: after four seconds on the move, a reminder and a chime, then a
    // chime every ten seconds.
    snow::driver_input(game.engine()).throttle = 0.7f;
    game.run_for(3);
    EXPECT_EQ(chimes(), 0);
    game.run_for(3);
    EXPECT_EQ(prompt(), "Seat belt! Fasten it: B");
    EXPECT_EQ(chimes(), 1);
    game.run_for(10.5);
    EXPECT_EQ(chimes(), 2);
    // Buckled: no more words, no more chimes.
    press_key("B");
    game.frame();
    EXPECT_TRUE(belt->buckled());
    EXPECT_EQ(prompt(), "");
    game.run_for(20);
    EXPECT_EQ(chimes(), 2);
}

TEST_F(Belt, OneKeyBucklesAndUnbucklesThroughTheBeltButtons) {
    drive();
    game.frame();
    auto& on = find("belt_on_button").get<snow::Button>();
    auto& off = find("belt_off_button").get<snow::Button>();
    EXPECT_EQ(on.key, "B");
    EXPECT_EQ(off.key, "");
    press_key("B");
    EXPECT_TRUE(belt->buckled());
    EXPECT_TRUE(showing("beltclose")) << "the level manager's own belt step ran";
    EXPECT_EQ(on.key, "");
    EXPECT_EQ(off.key, "B");
    game.run_for(2);
    press_key("B");
    EXPECT_FALSE(belt->buckled());
    EXPECT_TRUE(showing("beltopn"));
    EXPECT_EQ(on.key, "B");
    // The buttons themselves do the same.
    EXPECT_EQ(snow::click(game.engine(), find("belt_on_button")), "");
    EXPECT_TRUE(belt->buckled());
    EXPECT_EQ(snow::click(game.engine(), find("belt_off_button")), "");
    EXPECT_FALSE(belt->buckled());
    game.frame();
    EXPECT_EQ(prompt(), "Fasten your seat belt: B") << "open again: asked again";
}

}  // namespace
