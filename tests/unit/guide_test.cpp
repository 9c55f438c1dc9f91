// The guide on the real gameplay scene: the arrow along the road ahead and back to the road
// when the truck has left it, the zones in the order the route meets them, the forks, and the
// HUD's words.
#include <gtest/gtest.h>

#include <cmath>

#include "frontend/mainscen7.h"
#include "gameplay/RouteGuide.h"
#include "gameplay/gammanger7.h"
#include "platform/physics/rigidbody.h"
#include "platform/scene/minimap.h"
#include "platform/scene/ui.h"
#include "support.h"

namespace {

class Guide : public ::testing::Test {
  protected:
    void play(int level) {
        mainscen7::Levelno = level;
        game.engine().start();
        game.engine().load_scene("GamePlaySnow");
        game.frames(2);
        manager = gammanger7::Instance.get();
        ASSERT_NE(manager, nullptr);
        for (auto* o : game.engine().active_scene()->objects_in_order())
            if (auto* g = o->find<RouteGuide>()) guide = g;
        ASSERT_NE(guide, nullptr);
        // Past the intro, OK and START, as a player.
        for (int i = 0; i < 60 * 30 && !manager->gameplybtn->active_in_hierarchy(); ++i) {
            if (manager->objectpnl->active_in_hierarchy()) manager->ok();
            if (manager->startbtn->active_in_hierarchy()) {
                manager->startbtn->set_active(false);
                manager->gameplybtn->set_active(true);
            }
            game.frame();
        }
        game.frame();
    }
    std::string step() { return guide->objective->text(); }
    test::TestGame game{{.real_data = true}};
    gammanger7* manager = nullptr;
    RouteGuide* guide = nullptr;
};

snow::Vec2 unit(snow::Vec2 a) {
    float l = snow::length(a);
    return {a.x / l, a.y / l};
}

TEST_F(Guide, TheArrowLeadsAlongTheRoadAndBackToItFromOffTheRoad) {
    play(1);
    ASSERT_TRUE(guide->has_route());
    const auto& route = guide->route();
    EXPECT_TRUE(guide->on_route());
    EXPECT_TRUE(guide->arrow->active_self());
    const snow::Vec2 along = unit({route[3].x - route[0].x, route[3].y - route[0].y});
    EXPECT_GT(dot(guide->direction(), along), 0.9f);
    EXPECT_EQ(step().rfind("Police post: ", 0), 0u) << step();
    EXPECT_EQ(guide->objective->text(), step());

    // Put the truck 40 m to the left of the road, facing along it.
    const snow::Vec2 left{-along.y, along.x};
    snow::Vec2 p = route[8];
    snow::GameObject& truck = *manager->Truck;
    snow::Vec3 at = truck.position();
    truck.set_position({p.x + left.x * 40, at.y + 2, p.y + left.y * 40});
    if (auto* rb = truck.find<snow::Rigidbody>()) rb->set_velocity({0, 0, 0});
    game.frame();
    EXPECT_FALSE(guide->on_route());
    EXPECT_NEAR(guide->distance_from_route(), 40, 3);
    EXPECT_GT(dot(guide->direction(), {-left.x, -left.y}), 0.8f) << "back to the road";
    EXPECT_NE(step().find("(back to the road)"), std::string::npos) << step();
    // The arrow stands over the truck and shows the same way.
    snow::GameObject& arrow = *guide->arrow;
    EXPECT_NEAR(arrow.position().y - truck.position().y, guide->arrow_height, 0.5);
    snow::Vec3 pointing = arrow.rotation().rotate({0, 0, 1});
    EXPECT_GT(dot(unit({pointing.x, pointing.z}), guide->direction()), 0.99f);
}

TEST_F(Guide, ZonesComeInRouteOrderAndTheHudReadsThem) {
    play(9);
    std::vector<std::string> tags;
    float last = -1;
    for (const auto& z : guide->zones()) {
        tags.push_back(z.tag);
        EXPECT_GE(z.along, last);
        last = z.along;
    }
    const std::vector<std::string> expected{"checkpoint",  "barrir",      "sack",   "barrir1",
                                            "checkpoint1", "checkpoint2", "complet"};
    EXPECT_EQ(tags, expected);
    EXPECT_EQ(guide->next_zone()->tag, "checkpoint");
    EXPECT_EQ(guide->speed->text(), "0 km/h");
    EXPECT_EQ(guide->clock->text(), "0:00");
    game.run_for(65);
    EXPECT_EQ(guide->clock->text(), "1:05") << "game time since the start";

    // The long haul crosses the other roads: arrows stand at its next forks, over the route.
    ASSERT_FALSE(guide->forks().empty());
    int shown = 0;
    for (const auto& m : guide->fork_markers) {
        if (!m->active_self()) continue;
        ++shown;
        snow::Vec2 at{m->position().x, m->position().z};
        float nearest = 1e9f;
        for (auto w : guide->route())
            nearest = std::min(nearest, std::hypot(w.x - at.x, w.y - at.y));
        EXPECT_LT(nearest, guide->marker_aside + 3);
        EXPECT_GT(nearest, guide->marker_aside - 3) << "beside the road, not on it";
    }
    EXPECT_EQ(shown, std::min<int>(static_cast<int>(guide->forks().size()),
                                   static_cast<int>(guide->fork_markers.size())));
    EXPECT_EQ(RouteGuide::step_name("barrir2"), "Police post");
    EXPECT_EQ(RouteGuide::step_name("sack"), "Loading yard");
}

TEST(MinimapView, AheadIsUpWhenItTurnsAndNorthIsUpWhenItDoesNot) {
    snow::Minimap map;
    map.range = 100;
    map.truck = {50, 50};
    struct Case {
        bool north_up;
        float heading;
        snow::Vec2 point;   // on the ground
        snow::Vec2 on_map;  // from the centre, fractions of the map, y down
    };
    for (auto c : {Case{true, 0, {50, 150}, {0, -0.5f}},  // north, at the top edge
                   Case{true, 90, {150, 50}, {0.5f, 0}},  // east on the right, whatever the heading
                   Case{false, 90, {150, 50}, {0, -0.5f}},     // facing east: east is up
                   Case{false, 90, {50, 150}, {-0.5f, 0}},     // and north on the left
                   Case{false, 180, {50, 0}, {0, -0.25f}}}) {  // facing south, 50 m ahead
        map.north_up = c.north_up;
        map.heading = c.heading;
        snow::Vec2 m = map.to_map(c.point);
        EXPECT_NEAR(m.x, c.on_map.x, 1e-4) << c.north_up << " " << c.heading;
        EXPECT_NEAR(m.y, c.on_map.y, 1e-4) << c.north_up << " " << c.heading;
    }
}

TEST_F(Guide, TheMinimapShowsTheRoadsTheRouteTheTruckAndTheNextStop) {
    play(1);
    auto* map = guide->minimap.get();
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->route, guide->route());
    EXPECT_EQ(map->roads.size(), 10u) << "every level's road";
    EXPECT_TRUE(map->has_zone);
    EXPECT_EQ(map->zone, guide->next_zone()->at);
    EXPECT_EQ(map->zone_label, "Police post");
    EXPECT_EQ(map->truck, guide->truck_position());
    EXPECT_NEAR(map->heading, guide->truck_heading(), 1e-4);
}

}  // namespace
