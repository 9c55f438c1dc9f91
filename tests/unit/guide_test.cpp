// The guide on the real gameplay scene: the route ahead laid on the road and the way back to
// the road when the truck has left it, the zones in the order the route meets them, the forks,
// and the HUD's compass and words.
#include <gtest/gtest.h>

#include <cmath>

#include "frontend/mainscen7.h"
#include "gameplay/RouteGuide.h"
#include "gameplay/gammanger7.h"
#include "platform/physics/rigidbody.h"
#include "platform/physics/terrain.h"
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

// The chevrons' places on the ground this frame.
std::vector<snow::Vec3> chevrons(const snow::RouteMarks& m) {
    std::vector<snow::Vec3> out;
    snow::Vec3 p;
    snow::Vec2 d;
    for (float a = m.first; m.at(a, p, d); a += m.spacing)
        out.push_back(p);
    return out;
}

TEST_F(Guide, TheRouteLiesOnTheRoadAheadAndLeadsBackToItFromOffTheRoad) {
    play(1);
    ASSERT_TRUE(guide->has_route());
    const auto& route = guide->route();
    EXPECT_TRUE(guide->on_route());
    const snow::Vec2 along = unit({route[3].x - route[0].x, route[3].y - route[0].y});
    EXPECT_GT(dot(guide->direction(), along), 0.9f);
    EXPECT_EQ(step().rfind("Police post: ", 0), 0u) << step();
    EXPECT_EQ(guide->objective->text(), step());

    // The next 160 m of the route lie on the road ahead, a chevron every 10 m, on the ground.
    snow::RouteMarks& marks = *guide->marks;
    snow::GameObject& truck = *manager->Truck;
    const snow::Vec2 at = snow::ground_xz(truck.position());
    auto on_road = chevrons(marks);
    ASSERT_GE(on_road.size(), 15u);
    EXPECT_LE(on_road.size(), 17u);
    auto* terrain = game.object("Terrain").find<snow::Terrain>();
    for (const snow::Vec3& c : on_road) {
        float nearest = 1e9f;
        for (auto w : route)
            nearest = std::min(nearest, std::hypot(w.x - c.x, w.y - c.z));
        EXPECT_LT(nearest, 6.0f) << "on the route";
        EXPECT_NEAR(c.y, terrain->height_at(c.x, c.z), 0.3f) << "on the ground";
        EXPECT_GT(dot(snow::Vec2{c.x - at.x, c.z - at.y}, along), 3.0f) << "ahead of the truck";
    }
    EXPECT_EQ(marks.strength(1000), 0.0f);
    EXPECT_GT(marks.strength(60), 0.99f);
    // The compass points at the police post.
    ASSERT_TRUE(guide->compass->pointing);
    EXPECT_EQ(guide->compass_target(), guide->next_zone()->at);
    // Moving on, the chevrons stay where they are on the road.
    game.run_for(1);
    truck.set_position(truck.position() + snow::Vec3{along.x, 0, along.y} * 4);
    game.frame();
    auto moved = chevrons(*guide->marks);
    ASSERT_FALSE(moved.empty());
    float closest = 1e9f;
    for (const snow::Vec3& c : on_road)
        closest = std::min(closest, std::hypot(c.x - moved[3].x, c.z - moved[3].z));
    EXPECT_LT(closest, 0.3f);

    // Put the truck 40 m to the left of the road, facing along it.
    const snow::Vec2 left{-along.y, along.x};
    snow::Vec2 p = route[8];
    snow::Vec3 at3 = truck.position();
    truck.set_position({p.x + left.x * 40, at3.y + 2, p.y + left.y * 40});
    if (auto* rb = truck.find<snow::Rigidbody>()) rb->set_velocity({0, 0, 0});
    game.frame();
    EXPECT_FALSE(guide->on_route());
    EXPECT_NEAR(guide->distance_from_route(), 40, 3);
    EXPECT_GT(dot(guide->direction(), {-left.x, -left.y}), 0.8f) << "back to the road";
    EXPECT_EQ(step().rfind("Back to the road: 4", 0), 0u) << step();
    // The compass leads there too, as the camera sees it: the road is on its right.
    ASSERT_TRUE(guide->compass->pointing);
    EXPECT_GT(dot(unit(guide->compass_target() - guide->truck_position()), guide->direction()),
              0.999f);
    EXPECT_GT(guide->compass->bearing, 50.0f);
    EXPECT_LT(guide->compass->bearing, 100.0f);
    // ... and the chevrons start where the way back meets the road.
    auto back = chevrons(*guide->marks);
    ASSERT_FALSE(back.empty());
    EXPECT_LT(
        std::hypot(back[0].x - guide->compass_target().x, back[0].z - guide->compass_target().y),
        guide->marks->spacing + 0.5f);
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
