// The places a player can see, on the real scene with the autopilot driving level 2 through
// the west police post, the loading yard and the finish: the post's lights turn green as its
// barrier opens, the yard's crane lowers a load onto the truck while the cargo goes on and
// lets go of it when the cargo shows, and the parking bay lights up as the truck comes near.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "app/autopilot.h"
#include "frontend/mainscen7.h"
#include "gameplay/gammanger7.h"
#include "support.h"

namespace {

using snow::GameObject;
using snow::Vec3;

TEST(Places, ThePostTheYardAndTheBayFollowTheMission) {
    test::TestGame game{{.real_data = true}};
    mainscen7::Levelno = 1;
    game.engine().start();
    game.engine().load_scene("GamePlaySnow");
    game.frames(2);
    Autopilot pilot(game.engine());
    pilot.set_enabled(true);
    auto find = [&](const std::string& id) -> GameObject& {
        for (GameObject* x : game.engine().active_scene()->objects_in_order())
            if (x->name() == id) return *x;
        throw std::runtime_error("no " + id);
    };
    GameObject& truck = find("Truck");
    GameObject& red = find("park_light_in_red");
    GameObject& green = find("park_light_in_green");
    GameObject& load = find("yard_crane_load");
    GameObject& hook = find("yard_crane_hook");
    GameObject& cargo = find("cargo_1");
    GameObject& bay = find("grenparking_1");
    GameObject& lit = find("grenparking_1_lit");

    bool held_at_post = false, opened = false, loading = false, loaded = false, bay_lit = false;
    float lowest_hook = 1e9f;
    for (int f = 0; f < 60 * 400 && !find("btnpanl").active_in_hierarchy(); ++f) {
        pilot.update();
        game.frame();
        const bool post = find("procespnl").active_in_hierarchy();
        // Red while the post holds the truck; green once its barrier is up.
        if (post) {
            held_at_post = true;
            ASSERT_TRUE(red.active_in_hierarchy());
            ASSERT_FALSE(green.active_in_hierarchy());
        }
        if (held_at_post && find("gameplybtn").active_in_hierarchy() && !opened) {
            opened = true;
            EXPECT_TRUE(green.active_in_hierarchy());
            EXPECT_FALSE(red.active_in_hierarchy());
        }
        // The crane: a load on the hook while the cargo goes on, coming down to the bed.
        if (find("bpnl").active_in_hierarchy() && held_at_post) {
            loading = true;
            ASSERT_TRUE(load.active_in_hierarchy());
            ASSERT_FALSE(cargo.active_in_hierarchy());
            lowest_hook = std::min(lowest_hook, hook.position().y - truck.position().y);
        } else if (loading && !loaded) {
            loaded = true;
            EXPECT_TRUE(cargo.active_in_hierarchy()) << "on the truck";
            EXPECT_FALSE(load.active_in_hierarchy()) << "off the hook at the same moment";
            const Vec3 d = hook.position() - truck.position();
            EXPECT_LT(std::hypot(d.x, d.z), 2.5f) << "over the truck";
        }
        // The bay: lit within 45 m, dark farther off.
        const Vec3 d = bay.position() - truck.position();
        const float away = std::hypot(d.x, d.z);
        if (bay.active_in_hierarchy() && std::fabs(away - 45) > 1) {
            ASSERT_EQ(lit.active_in_hierarchy(), away < 45) << away << " m";
            bay_lit = bay_lit || away < 45;
        }
    }
    EXPECT_TRUE(opened);
    EXPECT_TRUE(loaded);
    EXPECT_TRUE(bay_lit);
    EXPECT_LT(lowest_hook, 5.5f) << "the load came down to the bed";
    EXPECT_GT(lowest_hook, 4.0f) << "and not through it";
}

}  // namespace
