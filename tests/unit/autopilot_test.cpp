// The autopilot's route driver on a small flat map: it keeps the truck on an S-bend, slows for
// the bends, stops at the last waypoint, waits while the controls are off, finds its way back to
// the road, gets out of being stuck (or says it cannot) and never heads off the edge of the map.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "app/autopilot.h"
#include "platform/physics/terrain.h"
#include "platform/physics/vehicle.h"
#include "support.h"

namespace {

using snow::Vec2;

constexpr double frame = 1.0 / 60;

// Points every 8 m: a straight north, a right-hand and a left-hand quarter circle of 40 m
// radius, and a straight north again.
std::vector<Vec2> s_bend() {
    std::vector<Vec2> out;
    for (float z = -180; z < -30; z += 8)
        out.push_back({0, z});
    const float pi = std::numbers::pi_v<float>;
    const float step = 8.0f / 40;
    for (float a = 0; a < pi / 2; a += step)  // centre (40, -30), from west round to south
        out.push_back({40 - 40 * std::cos(a), -30 + 40 * std::sin(a)});
    for (float a = 0; a < pi / 2; a += step)  // centre (40, 50), from south round to east
        out.push_back({40 + 40 * std::sin(a), 50 - 40 * std::cos(a)});
    for (float z = 50; z <= 130; z += 8)
        out.push_back({80, z});
    return out;
}

struct Drive {
    explicit Drive(std::vector<Vec2> route, bool reverses = false, const std::string& extra = "")
        : points(route) {
        std::string truck = R"({"name": "truck", "components": [
            {"type": "Rigidbody", "mass": 12000, "drag": 0.01, "angular_drag": 0.3,
             "center_of_mass": [0, -0.4, 0.2]},
            {"type": "CarController", "input_gate": "controls", "axles": [2.9, -1.3, -2.7],
             "track_width": 2.2, "steered_axles": [0], "driven_axles": [1, 2],
             "gear_ratios": [6.2, 3.8, 2.4, 1.6, 1.1, 0.85], "brake_reverses": )" +
                            std::string(reverses ? "true" : "false") + R"(}]},
            {"name": "chassis", "parent": "truck", "position": [0, 0.4, 0], "components": [
                {"type": "BoxCollider", "size": [2.4, 0.8, 8.4]}]},
            {"name": "cab", "parent": "truck", "position": [0, 1.8, 3.0], "components": [
                {"type": "BoxCollider", "size": [2.5, 2.2, 2.2]}]})";
        game.show(test::scene_json("s", R"([{"name": "ground", "components": [
            {"type": "Terrain", "size": 400, "resolution": 101, "height": 0}]},
            {"name": "controls"}, )" + truck +
                                            extra + "]"));
        Vec2 a = route[0], b = route[1];
        game.object("truck").set_position({a.x, 1.3f, a.y});
        game.object("truck").set_rotation(
            snow::Quat::euler({0, std::atan2(b.x - a.x, b.y - a.y) * 57.29578f, 0}));
        terrain = &game.component<snow::Terrain>("ground");
        driver.emplace("route", std::move(route), AutopilotParams{}, terrain);
    }
    snow::CarController& car() { return game.component<snow::CarController>("truck"); }
    Vec2 at() {
        auto p = game.object("truck").position();
        return {p.x, p.z};
    }
    // One frame, the driver first, as the runner does it.
    void step() {
        snow::driver_input(game.engine()) = driver->drive(car(), game.engine().time().time);
        game.frame(frame);
        max_off = std::max(max_off, driver->off_route());
    }
    template <class F>
    void run_until(double seconds, F&& done) {
        for (int i = 0; i < static_cast<int>(seconds / frame) && !done(); ++i)
            step();
    }
    float to_end() {
        Vec2 d{at().x - points.back().x, at().y - points.back().y};
        return std::hypot(d.x, d.y);
    }

    test::TestGame game;
    std::vector<Vec2> points;
    snow::Terrain* terrain = nullptr;
    std::optional<RouteDriver> driver;
    float max_off = 0;
};

TEST(Autopilot, FollowsTheBendsSlowsForThemAndStopsAtTheEnd) {
    Drive d(s_bend());
    float straight = 0, bend = 0;
    d.run_until(150, [&] {
        float s = d.driver->report().progress, v = d.car().speed_kmh();
        if (s < 150) straight = std::max(straight, v);
        if (s > 165 && s < 260) bend = std::max(bend, v);
        return d.driver->finished();
    });
    ASSERT_TRUE(d.driver->finished());
    const RouteReport& r = d.driver->report();
    EXPECT_LT(d.max_off, 1.5f) << "at waypoint " << r.max_off_at;
    EXPECT_EQ(r.off_road_spots, 0);
    EXPECT_EQ(r.recoveries, 0);
    EXPECT_NEAR(r.progress, r.length, 1.5f);
    EXPECT_LT(d.to_end(), 2.0f);
    EXPECT_LT(d.car().speed_kmh(), 1.0f);
    EXPECT_GT(straight, 45.0f);
    // 2.2 m/s^2 on a 40 m radius is 34 km/h.
    EXPECT_LT(bend, 38.0f);
    EXPECT_TRUE(d.game.log.contains("[autopilot] route done: "));
    // Once there it holds the brake.
    d.run_until(3, [] { return false; });
    EXPECT_LT(d.to_end(), 2.0f);
    EXPECT_EQ(snow::driver_input(d.game.engine()).brake, 1.0f);
}

TEST(Autopilot, WaitsWithHandsOffWhileHeldAndGoesOnWhenReleased) {
    Drive d(s_bend());
    d.run_until(60, [&] { return d.driver->report().progress > 60; });
    ASSERT_GT(d.driver->report().progress, 60);
    // Held longer than it takes to count as stuck: the hold is not being stuck.
    d.game.object("controls").set_active(false);
    for (int i = 0; i < 9 * 60; ++i) {
        d.step();
        const snow::DriverInput& in = snow::driver_input(d.game.engine());
        ASSERT_EQ(in.throttle, 0.0f);
        ASSERT_EQ(in.brake, 0.0f);
        ASSERT_EQ(in.steer, 0.0f);
    }
    EXPECT_NEAR(d.driver->report().held, 9.0, 0.1);
    d.game.object("controls").set_active(true);
    d.run_until(150, [&] { return d.driver->finished(); });
    EXPECT_TRUE(d.driver->finished());
    EXPECT_EQ(d.driver->report().recoveries, 0);
    EXPECT_LT(d.max_off, 1.5f);
}

TEST(Autopilot, ComesBackToTheRoadFromTheSideFacingTheWrongWay) {
    Drive d(s_bend());
    d.game.object("truck").set_position({25, 1.3f, -160});
    d.game.object("truck").set_rotation(snow::Quat::euler({0, 180, 0}));
    float later = 0;
    d.run_until(150, [&] {
        if (d.driver->report().progress > 60) later = std::max(later, d.driver->off_route());
        return d.driver->finished();
    });
    ASSERT_TRUE(d.driver->finished());
    EXPECT_EQ(d.driver->report().recoveries, 0);
    EXPECT_EQ(d.driver->report().off_road_spots, 1);
    EXPECT_TRUE(d.game.log.contains("[autopilot] off the road near waypoint "));
    EXPECT_LT(later, 1.5f);
    EXPECT_LT(d.to_end(), 2.0f);
}

// A wall right across the road 60 m on.
const char* wall = R"(, {"name": "wall", "position": [0, 2, -120], "components": [
    {"type": "BoxCollider", "size": [40, 4, 1]}]})";

TEST(Autopilot, BacksUpWhenStuckAndGivesUpInTheEnd) {
    Drive d(s_bend(), true, wall);
    bool backed = false;
    d.run_until(200, [&] {
        if (d.car().gear() < 0 && d.car().forward_speed() < -0.5f) backed = true;
        return d.driver->report().gave_up;
    });
    EXPECT_TRUE(d.game.log.contains("[autopilot] stuck near waypoint 7 of route at "));
    EXPECT_TRUE(d.game.log.contains("km/h: backing up"));
    EXPECT_TRUE(backed);
    ASSERT_TRUE(d.driver->report().gave_up);
    EXPECT_TRUE(d.game.log.contains("after 4 tries: giving up"));
    EXPECT_EQ(d.driver->report().recoveries, 4);
    // Hands off from then on, and it stays this side of the wall.
    d.step();
    EXPECT_EQ(snow::driver_input(d.game.engine()).throttle, 0.0f);
    EXPECT_EQ(snow::driver_input(d.game.engine()).brake, 0.0f);
    EXPECT_LT(d.at().y, -124.0f);
}

TEST(Autopilot, WithoutReverseTurnsOutAtFullLock) {
    Drive d(s_bend(), false, wall);
    d.run_until(30, [&] { return d.driver->report().recoveries > 0; });
    ASSERT_EQ(d.driver->report().recoveries, 1);
    EXPECT_TRUE(d.game.log.contains("this truck cannot back up; turning out at full lock"));
    d.step();
    const snow::DriverInput& in = snow::driver_input(d.game.engine());
    EXPECT_GT(in.throttle, 0.5f);
    EXPECT_EQ(std::fabs(in.steer), 1.0f);
}

TEST(Autopilot, NeverHeadsOffTheMap) {
    // A route that runs on past the edge of the 400 m map.
    std::vector<Vec2> route;
    for (float z = 0; z <= 300; z += 8)
        route.push_back({0, z});
    Drive d(route);
    float furthest = 0;
    d.run_until(90, [&] {
        furthest = std::max(furthest, d.at().y);
        return false;
    });
    EXPECT_TRUE(d.game.log.contains("[autopilot] at the edge of the map near waypoint"));
    EXPECT_LT(furthest, 196.0f);
    EXPECT_GT(furthest, 150.0f);
    EXPECT_LT(std::fabs(d.at().x), 190.0f);
}

}  // namespace
