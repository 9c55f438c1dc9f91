// The shipped chase camera on the shipped truck: it keeps clear of a house, a tree and a wall
// placed behind the truck and of a hill rising behind it, going back out once past them; in a
// bend it rides over the way the truck came instead of swinging wide, and looks into the turn.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/physics/terrain.h"
#include "platform/physics/vehicle.h"
#include "platform/scene/camera.h"
#include "shipped_truck.h"
#include "support.h"

namespace {

using snow::Vec2;
using snow::Vec3;

constexpr double dt = 1.0 / 60;
constexpr float clearance = 0.6f;  // the scene's CameraClearance radius

struct Obstacle {
    Vec3 at, size;
    float tilt = 0;  // degrees about x
};

// How far the point is from the box (0 inside it).
float distance_to(const Obstacle& o, Vec3 p) {
    const snow::Quat turn = snow::Quat::euler({o.tilt, 0, 0});
    const Vec3 local = turn.inverse().rotate(p - o.at);
    const Vec3 out{std::max(std::fabs(local.x) - o.size.x / 2, 0.0f),
                   std::max(std::fabs(local.y) - o.size.y / 2, 0.0f),
                   std::max(std::fabs(local.z) - o.size.z / 2, 0.0f)};
    return out.length();
}

std::string box_json(const std::string& name, const Obstacle& o) {
    return R"(, {"name": ")" + name + R"(", "position": [)" + std::to_string(o.at.x) + ", " +
           std::to_string(o.at.y) + ", " + std::to_string(o.at.z) + R"(], "rotation": [)" +
           std::to_string(o.tilt) + R"(, 0, 0], "components": [{"type": "BoxCollider", "size": [)" +
           std::to_string(o.size.x) + ", " + std::to_string(o.size.y) + ", " +
           std::to_string(o.size.z) + "]}]}";
}

class Chase {
  public:
    Chase(const std::string& ground, Vec3 start) {
        game.show(test::shipped_truck_scene(ground, {start.x, start.y, start.z}));
        game.engine().start();
    }
    snow::GameObject& truck() { return game.object("Truck"); }
    snow::GameObject& eye() { return game.object("truck_camera"); }
    snow::TruckCamera& camera() { return game.component<snow::TruckCamera>("truck_camera"); }
    snow::CarController& car() { return game.component<snow::CarController>("Truck"); }
    snow::DriverInput& input() { return snow::driver_input(game.engine()); }
    // How much the camera looks at the truck (1: straight at it).
    float facing_truck() {
        Vec3 to = truck().position() - eye().position();
        return eye().rotation().rotate({0, 0, 1}).dot(to * (1 / to.length()));
    }
    void hold(float kmh) {
        const float err = kmh - car().speed_kmh();
        integral_ = std::clamp(integral_ + 0.05f * err * static_cast<float>(dt), 0.0f, 0.8f);
        input().throttle = std::clamp(0.15f * err + integral_, 0.0f, 1.0f);
    }
    test::TestGame game;

  private:
    float integral_ = 0.2f;
};

const char* flat = R"([{"name": "ground", "position": [0, -0.5, 0], "components": [
    {"type": "BoxCollider", "size": [4000, 1, 4000]}]}])";

TEST(ChaseCamera, KeepsClearOfWhatStandsBehindTheTruck) {
    struct Case {
        const char* what;
        Obstacle obstacle;
    };
    // The truck stands at the origin facing +Z; with nothing there the camera would be 13 m
    // behind it and 5 m up.
    for (const Case& c : {Case{"a house where the camera would be", {{0, 3, -14}, {8, 6, 8}}},
                          Case{"a pine where the camera would be", {{0, 4, -13}, {2.2f, 8, 2.2f}}},
                          Case{"a wall across the road behind", {{0, 5, -7}, {24, 10, 1}}},
                          Case{"a bank rising behind", {{0, 0, -16}, {30, 4, 20}, -30}}}) {
        SCOPED_TRACE(c.what);
        Chase t(std::string(flat).insert(std::string(flat).size() - 1,
                                         box_json("obstacle", c.obstacle)),
                {0, 1.3f, 0});
        float nearest = 1e9f, worst_facing = 1;
        bool pulled = false;
        for (int i = 0; i < 60 * 8; ++i) {
            // Standing, then pulling away, the obstacle falling behind.
            t.hold(i < 60 * 2 ? 0 : 25);
            t.game.frame(dt);
            const Vec3 eye = t.eye().position();
            nearest = std::min(nearest, distance_to(c.obstacle, eye));
            worst_facing = std::min(worst_facing, t.facing_truck());
            pulled = pulled || (t.camera().free_position() - eye).length() > 1;
        }
        EXPECT_TRUE(pulled) << "in the way at first";
        EXPECT_GE(nearest, clearance * 0.9f) << "never in it";
        EXPECT_GT(worst_facing, 0.9f) << "the truck in the middle of the picture";
        // Well past it, back out where it would be.
        EXPECT_LT((t.camera().free_position() - t.eye().position()).length(), 0.3f);
    }
}

TEST(ChaseCamera, StaysAboveAHillBehindTheTruck) {
    const char* hills = R"([{"name": "ground", "components": [{"type": "Terrain", "size": 400,
        "resolution": 201, "height": 120, "seed": 9}]}])";
    // A slope where the ground 13 m behind stands well above where the camera would be.
    test::TestGame probe;
    probe.show(test::scene_json("p", hills));
    auto& terrain = probe.component<snow::Terrain>("ground");
    Vec3 spot{};
    float best = 0;
    for (float x = -150; x <= 150; x += 5)
        for (float z = -150; z <= 150; z += 5) {
            const float rise = terrain.height_at(x, z - 13) - terrain.height_at(x, z);
            if (rise > best && terrain.height_at(x, z + 10) < terrain.height_at(x, z) + 2) {
                best = rise;
                spot = {x, terrain.height_at(x, z) + 1.4f, z};
            }
        }
    ASSERT_GT(best, 6.5f) << "a slope to stand on";
    Chase t(hills, spot);
    auto& ground = t.game.component<snow::Terrain>("ground");
    float lowest = 1e9f;
    for (int i = 0; i < 60 * 3; ++i) {
        t.game.frame(dt);
        const Vec3 eye = t.eye().position();
        lowest = std::min(lowest, eye.y - ground.height_at(eye.x, eye.z));
        // Nothing of the hill between it and the truck.
        const Vec3 from = t.truck().position() + Vec3{0, 2, 0};
        for (float f = 0.1f; f < 1; f += 0.1f) {
            const Vec3 p = from + (eye - from) * f;
            ASSERT_GT(p.y, ground.height_at(p.x, p.z)) << "frame " << i;
        }
    }
    EXPECT_GE(lowest, clearance * 0.8f);
    EXPECT_GT(t.facing_truck(), 0.9f);
}

TEST(ChaseCamera, RidesOverTheWayTheTruckCameInABendAndLooksIntoIt) {
    Chase t(flat, {0, 1.3f, -1500});
    for (int i = 0; i < 60 * 12; ++i) {
        t.hold(30);
        t.game.frame(dt);
    }
    snow::KeySteering keys;
    std::vector<Vec2> path;
    float widest = 0, most_lag = 0, nearest = 1e9f, farthest = 0, into = 1e9f;
    const float max_lag = t.camera().max_lag;
    for (int i = 0; i < 60 * 10; ++i) {
        // A bend to the right for five seconds, then one to the left.
        const float held = i < 60 * 5 ? 1.0f : -1.0f;
        t.input().steer = keys.update(held, t.car(), static_cast<float>(dt));
        t.hold(30);
        t.game.frame(dt);
        const Vec3 at = t.truck().position(), eye = t.eye().position();
        path.push_back({at.x, at.z});
        if (i < 60 * 3 || (i >= 60 * 5 && i < 60 * 7)) continue;  // each bend under way
        // How far the camera is from the path the truck drove.
        float off = 1e9f;
        for (std::size_t k = 0; k + 1 < path.size(); ++k) {
            const Vec2 a = path[k], ab = path[k + 1] - a;
            const float n = snow::dot(ab, ab);
            const float u =
                n > 1e-6f ? std::clamp(snow::dot(Vec2{eye.x, eye.z} - a, ab) / n, 0.0f, 1.0f) : 0;
            off = std::min(off, snow::length(Vec2{eye.x, eye.z} - (a + ab * u)));
        }
        widest = std::max(widest, off);
        const Vec3 f = t.truck().rotation().rotate({0, 0, 1});
        const Vec2 back{eye.x - at.x, eye.z - at.z}, behind{-f.x, -f.z};
        const float lag =
            std::fabs(std::atan2(behind.x * back.y - behind.y * back.x, snow::dot(behind, back))) *
            57.2958f;
        most_lag = std::max(most_lag, lag);
        nearest = std::min(nearest, snow::length(back));
        farthest = std::max(farthest, snow::length(back));
        // Its look turned into the bend, past the line to the truck.
        const Vec3 look = t.eye().rotation().rotate({0, 0, 1});
        const float look_yaw = std::atan2(look.x, look.z),
                    truck_yaw = std::atan2(at.x - eye.x, at.z - eye.z);
        into = std::min(into, std::remainder(look_yaw - truck_yaw, 6.2831853f) * held * 57.2958f);
    }
    EXPECT_LT(widest, 1.5f) << "over the road the truck drove";
    EXPECT_LE(most_lag, max_lag + 1);
    EXPECT_GT(nearest, 11.0f);
    EXPECT_LT(farthest, 16.0f);
    EXPECT_GT(into, 2.0f) << "degrees into the bend";
}

}  // namespace
