// The truck: it stands on its six wheels, drives, brakes, steers and backs up; input counts
// only while its controls' panel is active; its engine sound follows the rpm under a cap;
// the chase camera keeps behind it.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "gameplay/TruckSounds.h"
#include "platform/physics/rigidbody.h"
#include "platform/physics/terrain.h"
#include "platform/physics/vehicle.h"
#include "platform/scene/audio.h"
#include "platform/scene/camera.h"
#include "platform/scene/chase_camera.h"
#include "support.h"

namespace {

using snow::CarController;
using snow::Vec3;

// Fifty frames make one second, so a loop of 150 frames lasts 3 s and run(0.5) is 25 frames.
constexpr double step = 0.02;

enum class Ground { flat, terrain };

// A long flat slab, or hills with a road along z through x = 0.
std::string ground_json(Ground g) {
    // The slab is 1 thick and centred at y = -0.5, so its top lies at y = 0, the height
    // ground_at() gives when there is no Terrain. It reaches from z = -1600 to 1600.
    if (g == Ground::flat)
        return R"({"name": "ground", "position": [0, -0.5, 0], "components": [
            {"type": "BoxCollider", "size": [400, 1, 3200]}]})";
    return R"({"name": "ground", "components": [{"type": "Terrain", "size": 640, "resolution": 321,
        "height": 25, "seed": 9,
        "flatten": [{"width": 14, "shoulder": 10, "points": [0, -300, 0, 300]}]}]})";
}

// A fresh scene with the ground, the gate object, the truck and whatever a test adds. Each test
// case builds its own, so speed, gear and input never carry over from one case to the next.
struct Truck {
    // Both strings are pasted into the scene as raw JSON. The gate therefore brings its own
    // quotes, or is a bare null, and extra has to start with a comma because it follows the
    // truck's objects.
    explicit Truck(Ground g = Ground::flat, const std::string& gate = R"("buttons")",
                   const std::string& extra = "") {
        std::string truck = R"({"name": "truck", "components": [
            {"type": "Rigidbody", "mass": 9000, "center_of_mass": [0, -0.4, 0],
             "angular_drag": 0.5},
            {"type": "BoxCollider", "size": [2.5, 1.2, 7.5], "center": [0, 0.5, 0]},
            {"type": "CarController", "input_gate": )" +
                            gate + R"(, "wheels": ["w0", "w1", "w2", "w3", "w4", "w5"]},
            {"type": "TruckSounds", "engine_sound": "engine"}]},
            {"name": "engine", "parent": "truck", "components": [
                {"type": "AudioSource", "clip": "engine", "loop": true, "play_on_enable": true}]},
            {"name": "cab", "parent": "truck", "position": [0, 1.4, 2.6], "components": [
                {"type": "BoxCollider", "size": [2.4, 1.6, 2.2]}]})";
        // The wheels get no position here, so where they are found later is the car's doing. The
        // 90 degree roll about z lays each wheel's own y axis along the truck's side-to-side axis.
        for (int i = 0; i < 6; ++i)  // posed on the wheels
            truck += R"(, {"name": "w)" + std::to_string(i) +
                     R"(", "parent": "truck", "rotation": [0, 0, 90]})";
        game.show(test::scene_json(
            "s", "[" + ground_json(g) + R"(, {"name": "buttons"}, )" + truck + extra + "]"));
        // Only after the scene is shown can ground_at() find the Terrain and read its height.
        place(start_z);
    }
    // Where the level manager would put it: on the ground, facing +Z.
    void place(float z) {
        // The 1.3 is near the height at which the springs settle (1.05 to 1.35 in the standing
        // test), so the truck neither drops far nor starts pressed into the ground. Only the pose
        // is set; the restart test calls the car's reset() as well.
        truck().set_position({0, ground_at(0, z) + 1.3f, z});
        truck().set_rotation({});
    }
    // Falls back to 0, the slab's top, when the ground object carries no Terrain.
    float ground_at(float x, float z) {
        auto* t = game.object("ground").find<snow::Terrain>();
        return t ? t->height_at(x, z) : 0;
    }
    snow::GameObject& truck() { return game.object("truck"); }
    CarController& car() { return game.component<CarController>("truck"); }
    TruckSounds& sounds() { return game.component<TruckSounds>("truck"); }
    snow::Rigidbody& rb() { return game.component<snow::Rigidbody>("truck"); }
    // Returned by reference: tests write a pedal once and it stays pressed over the following
    // frames until they change it.
    snow::DriverInput& input() { return snow::driver_input(game.engine()); }
    void run(double seconds) { game.run_for(seconds, step); }
    float height_above_ground() {
        Vec3 p = truck().position();
        return p.y - ground_at(p.x, p.z);
    }
    Vec3 forward() { return truck().rotation().rotate({0, 0, 1}); }

    // On the terrain the road runs from z = -300 to 300, so this start leaves 450 m of flattened
    // road ahead.
    static constexpr float start_z = -150;
    test::TestGame game;
};

const char* name(Ground g) {
    return g == Ground::flat ? "flat" : "terrain";
}

TEST(Truck, StandsOnItsSixWheels) {
    for (Ground g : {Ground::flat, Ground::terrain}) {
        SCOPED_TRACE(name(g));
        Truck t(g);
        // Time for the springs to come to rest before anything is measured.
        t.run(3);
        ASSERT_EQ(t.car().wheel_count(), 6);
        for (int w = 0; w < 6; ++w)
            EXPECT_TRUE(t.car().wheel_on_ground(w)) << w;
        // On its springs, the chassis well clear of the ground.
        EXPECT_GT(t.height_above_ground(), 1.05f);
        // The body collider reaches 0.1 below the truck's origin (centre 0.5, half height 0.6), so
        // between these bounds its underside is 0.95 to 1.25 above the ground.
        EXPECT_LT(t.height_above_ground(), 1.35f);
        EXPECT_LT(t.car().speed_kmh(), 0.5f);
        EXPECT_NEAR(t.car().rpm(), 700, 1);
        // The wheel objects sit on the ground under their axles, left before right.
        const float axles[] = {2.6f, -1.0f, -2.4f};
        // Wheels are numbered in pairs from the front: w / 2 picks the axle and w % 2 the side.
        // Wheel 3 is on axle 1 at z = -1.0, on the right at x = 1.05.
        for (int w = 0; w < 6; ++w) {
            Vec3 p = t.game.object("truck/w" + std::to_string(w)).position();
            // Turned back into the truck's own frame, so a slight tilt or yaw on the terrain
            // doesn't count as a misplaced wheel.
            Vec3 local = t.truck().rotation().inverse().rotate(p - t.truck().position());
            EXPECT_NEAR(local.x, w % 2 ? 1.05f : -1.05f, 0.01f) << w;
            EXPECT_NEAR(local.z, axles[w / 2], 0.05f) << w;
            EXPECT_NEAR(p.y - t.ground_at(p.x, p.z), 0.55f, 0.08f) << w;
            // Laid on its side as the scene has it, not stood up.
            Vec3 axis = t.game.object("truck/w" + std::to_string(w)).rotation().rotate({0, 1, 0});
            // Either direction along the axle will do, hence fabs; 0.999 allows about 2.6 degrees
            // of tilt.
            EXPECT_GT(std::fabs(axis.dot(t.truck().rotation().rotate({1, 0, 0}))), 0.999f) << w;
        }
    }
}

TEST(Truck, ThrottleDrivesItForwardThroughAZoneOnce) {
    for (Ground g : {Ground::flat, Ground::terrain}) {
        SCOPED_TRACE(name(g));
        Truck t(g, R"("buttons")", R"(, {"name": "checkpoint",
            "components": [{"type": "BoxCollider", "is_trigger": true, "size": [14, 6, 3]}]})");
        // Placed from code because its height depends on the ground. It stands 50 m ahead of the
        // start, so a truck that has gone more than 60 m has its tail past the zone too.
        t.game.object("checkpoint").set_position({0, t.ground_at(0, -100) + 1, -100});
        t.run(1);
        t.input().throttle = 1;
        t.run(10);
        Vec3 p = t.truck().position();
        EXPECT_GT(p.z - Truck::start_z, 60.0f);
        EXPECT_LT(std::fabs(p.x), 2.0f);
        EXPECT_GT(t.car().forward_speed(), 10.0f);
        EXPECT_GE(t.car().gear(), 3);
        EXPECT_GT(t.car().rpm(), 1000);
        EXPECT_LE(t.car().rpm(), 2600);
        auto contacts = t.game.events("contact");
        // The truck has more than one collider, the body and the cab, yet its passage must be
        // reported once. ASSERT guards the indexing below.
        ASSERT_EQ(contacts.size(), 1u);
        EXPECT_EQ(contacts[0]["obj"], "truck");
        EXPECT_EQ(contacts[0]["zone"], "checkpoint");
    }
}

TEST(Truck, TopSpeedIsThatOfAHeavyTruck) {
    Truck t;
    // Long runs need room: 70 s at 90 km/h is 1750 m, which from here ends near z = 250, well
    // before the slab does.
    t.place(-1500);
    t.input().throttle = 1;
    t.run(70);
    EXPECT_GT(t.car().speed_kmh(), 78.0f);
    EXPECT_LT(t.car().speed_kmh(), 90.0f);
    EXPECT_EQ(t.car().gear(), 5);
}

TEST(Truck, BrakeStopsIt) {
    Truck t;
    t.input().throttle = 1;
    t.run(8);
    EXPECT_GT(t.car().speed_kmh(), 40.0f);
    t.input().throttle = 0;
    t.input().brake = 1;
    float z = t.truck().position().z;
    double stopped = 0;
    // Gives up after 200 frames, 4 s. stopped then remains 0 and the first check below fails; a
    // stop on frame 100 would give 2.0 s.
    for (int i = 1; i <= 200 && stopped == 0; ++i) {
        t.game.frame(step);
        if (t.car().speed_kmh() < 1) stopped = i * step;
    }
    EXPECT_GT(stopped, 0.0);
    EXPECT_LT(stopped, 3.0);
    // About a heavy truck's stopping distance from that speed, and straight.
    EXPECT_LT(t.truck().position().z - z, 30.0f);
    EXPECT_LT(std::fabs(t.truck().position().x), 0.5f);
}

TEST(Truck, HandbrakeHoldsTheRearWheels) {
    float coasting = 0, held = 0;
    // Two identical runs that differ only in the handbrake. The coasting one shows that drag alone
    // would not have stopped the truck in 5 s.
    for (bool handbrake : {false, true}) {
        Truck t;
        t.input().throttle = 1;
        t.run(6);
        t.input() = {.throttle = 0, .steer = 0, .brake = 0, .handbrake = handbrake};
        t.run(5);
        (handbrake ? held : coasting) = t.car().speed_kmh();
    }
    EXPECT_GT(coasting, 20.0f);
    EXPECT_LT(held, 1.0f);
}

TEST(Truck, HoldingTheBrakeAtAStandstillHoldsOrBacksUp) {
    for (bool reverses : {false, true}) {
        SCOPED_TRACE(reverses);
        Truck t;
        // The same pedal input has two outcomes, chosen by this flag: hold still in first gear, or
        // change to reverse once standing.
        t.car().brake_reverses = reverses;
        t.run(1);
        t.input().brake = 1;
        t.run(4);
        if (!reverses) {
            EXPECT_EQ(t.car().gear(), 1);
            EXPECT_LT(t.car().speed_kmh(), 0.5f);
            continue;
        }
        EXPECT_EQ(t.car().gear(), -1);
        // forward_speed() is signed, so a negative value proves that it moves backwards and not
        // merely that it moves.
        EXPECT_LT(t.car().forward_speed(), -2.0f);
        EXPECT_LT(t.car().speed_kmh(), 19.0f);
        t.input().brake = 0;
        t.input().throttle = 1;  // brakes first, then forward again
        t.run(5);
        EXPECT_GT(t.car().gear(), 0);
        EXPECT_GT(t.car().forward_speed(), 2.0f);
    }
}

TEST(Truck, SteeringTurnsIt) {
    // Multiplying each result by steer mirrors the left turn onto the right one: a heading of -60
    // with steer -1 becomes 60, and the same bounds serve both.
    for (float steer : {1.0f, -1.0f}) {
        SCOPED_TRACE(steer);
        Truck t;
        t.run(1);
        t.input().throttle = 0.6f;
        t.input().steer = steer;
        t.run(6);
        Vec3 f = t.forward();
        // Zero along +Z and 90 along +X. The angle wraps at 180, so a turn of 200 would read as
        // -160 and fail; a longer run or more throttle here could cause that.
        float turned = std::atan2(f.x, f.z) * 180 / 3.14159265f;  // + is to the right (+X)
        EXPECT_GT(turned * steer, 45.0f);
        EXPECT_GT(t.truck().position().x * steer, 5.0f);
        EXPECT_NEAR(t.car().steer_angle() * steer, 32.0f, 12.0f);
        // Upright through the turn.
        EXPECT_GT(t.truck().rotation().rotate({0, 1, 0}).y, 0.95f);
    }
}

TEST(Truck, PlacedAtAStartItStandsThereAndPullsAwayInFirst) {
    Truck t;
    t.input().throttle = 1;
    t.input().steer = 0.3f;
    t.run(8);
    // Makes sure that there is speed and a higher gear for the reset to undo; otherwise the checks
    // below would prove nothing.
    ASSERT_GT(t.car().gear(), 2);
    // What the level manager does on a restart.
    t.input() = {};
    t.place(Truck::start_z);
    t.car().reset();
    // A single frame is enough to show leftover speed: at 36 km/h the truck would move 0.2 m in
    // it, four times the tolerance.
    t.game.frame(step);
    EXPECT_NEAR(t.truck().position().z, Truck::start_z, 0.05f);
    EXPECT_LT(t.car().speed_kmh(), 0.5f);
    EXPECT_EQ(t.car().gear(), 1);
    // Exactly zero: the wheels are straight at once, not easing back from the earlier turn.
    EXPECT_EQ(t.car().steer_angle(), 0.0f);
    t.input().throttle = 1;
    t.run(2);
    EXPECT_GT(t.truck().position().z - Truck::start_z, 3.0f);
}

TEST(Truck, IgnoresTheDriverWhileItsGateIsInactive) {
    struct Case {
        const char* name;
        const char* gate;
        std::function<void(Truck&)> close;
    };
    // Three ways for the gate not to be active. A gate that was never set counts as closed, not as
    // permission to drive, and one destroyed at run time must leave the car working without it.
    const Case cases[] = {
        {"gate inactive", R"("buttons")",
         [](Truck& t) { t.game.object("buttons").set_active(false); }},
        {"gate unset", "null", [](Truck&) {}},
        {"gate destroyed", R"("buttons")",
         [](Truck& t) { t.game.engine().destroy(t.game.object("buttons")); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Truck t(Ground::flat, c.gate);
        c.close(t);
        // Let it settle with the gate already closed, so that z below is a resting position and
        // any later movement comes from the input.
        t.run(2);
        float z = t.truck().position().z;
        t.input() = {.throttle = 1, .steer = 1, .brake = 0, .handbrake = false};
        t.run(3);
        EXPECT_LT(t.car().speed_kmh(), 0.5f);
        EXPECT_NEAR(t.truck().position().z, z, 0.1f);
        EXPECT_EQ(t.car().steer_angle(), 0.0f);
        EXPECT_FALSE(t.car().input_enabled());
    }
    // Opening the gate hands the truck back to the driver.
    Truck t;
    t.game.object("buttons").set_active(false);
    // Pressed while the gate is closed and left down. It takes effect when the gate opens, with no
    // new press needed.
    t.input().throttle = 1;
    t.run(2);
    t.game.object("buttons").set_active(true);
    t.run(3);
    EXPECT_GT(t.car().speed_kmh(), 10.0f);
}

TEST(Truck, RollsOnWithoutInputWhenTheGateCloses) {
    Truck t;
    t.input().throttle = 1;
    t.run(6);
    float v = t.car().speed_kmh();
    t.game.object("buttons").set_active(false);
    t.input().brake = 1;  // not heard either
    t.run(1);
    // The brake would cost far more: BrakeStopsIt demands a stop from over 40 km/h within 3 s,
    // above 13 km/h per second on average.
    EXPECT_GT(t.car().speed_kmh(), v - 5);
}

TEST(Truck, WheelRaysPassThroughTriggerZones) {
    Truck plain;
    plain.run(3);
    // The zone lies under the whole truck, from y = 0.15 to 0.45. Wheel rays that stopped at its
    // top would lift the truck by up to 0.45, against a tolerance of 0.01.
    Truck zoned(Ground::flat, R"("buttons")", R"(, {"name": "zone", "position": [0, 0.3, -150],
        "components": [{"type": "BoxCollider", "is_trigger": true, "size": [10, 0.3, 14]}]})");
    zoned.run(3);
    EXPECT_NEAR(zoned.height_above_ground(), plain.height_above_ground(), 0.01f);
}

TEST(Truck, EngineSoundFollowsTheRpmUnderItsCap) {
    Truck t;
    auto& sound = t.game.component<snow::AudioSource>("truck/engine");
    t.run(1);
    float idle = sound.volume();
    EXPECT_NEAR(idle, 0.35f, 0.03f);
    t.input().throttle = 1;
    t.run(3);
    float revving = sound.volume();
    EXPECT_GT(revving, idle + 0.2f);
    EXPECT_LE(revving, 1.0f);
    // The throttle stays down throughout, so the engine is loud enough to press against each cap.
    // Going to 0 and then 1 also shows that muting can be undone.
    for (float cap : {0.4f, 0.0f, 1.0f}) {
        SCOPED_TRACE(cap);
        t.car().set_max_engine_sound_volume(cap);
        EXPECT_FLOAT_EQ(t.car().max_engine_sound_volume(), cap);
        EXPECT_LE(sound.volume(), cap + 1e-6f);  // at once, not at the next frame
        t.run(0.5);
        EXPECT_LE(sound.volume(), cap + 1e-6f);
        // A floor, so that a sound gone silent doesn't pass as one under its cap: for 0.4 the
        // volume has to lie between 0.2 and 0.4.
        EXPECT_GE(sound.volume(), cap * 0.5f);
    }
    auto ev = t.game.events("engine_sound_max");
    // One event for each call, the cap of 0 included, and none from the frames run in between.
    ASSERT_EQ(ev.size(), 3u);
    EXPECT_FLOAT_EQ(ev[0]["value"].get<float>(), 0.4f);
    EXPECT_FLOAT_EQ(ev[1]["value"].get<float>(), 0.0f);
}

TEST(Truck, ChaseCameraKeepsBehindAndLooksAtIt) {
    Truck t(Ground::flat, R"("buttons")", R"(, {"name": "rig", "components": [
        {"type": "ChaseCamera", "target": "truck", "distance": 10, "height": 4}]})");
    auto& cam = t.game.object("rig");
    t.run(1);
    // The truck still faces +Z here, so the plain z difference is the distance behind it.
    Vec3 behind = t.truck().position() - cam.position();
    EXPECT_NEAR(behind.z, 10.0f, 0.2f);
    EXPECT_NEAR(cam.position().y - t.truck().position().y, 4.0f, 0.2f);
    t.input().throttle = 0.6f;
    t.input().steer = 1;
    t.run(8);
    // Round behind the turned truck, and looking at it.
    Vec3 to_truck = t.truck().position() + Vec3{0, 1.5f, 0} - cam.position();
    Vec3 look = cam.rotation().rotate({0, 0, 1});
    // Within about 2.6 degrees of a point 1.5 above the truck's origin, which is where the camera
    // aims.
    EXPECT_GT(look.dot(to_truck) / to_truck.length(), 0.999f);
    // Height is dropped from both vectors to compare headings alone. The 0.7 allows about 45
    // degrees, as the camera trails a truck that is still turning.
    Vec3 flat{to_truck.x, 0, to_truck.z};
    Vec3 f = t.forward();
    EXPECT_GT(flat.dot(Vec3{f.x, 0, f.z}) / flat.length(), 0.7f);
}

TEST(Truck, SteeringSoftensWithSpeedAndTheCabViewNeverRollsPastItsLimit) {
    // Off the road, over the hills at a range of speeds, with the wheel hard over: the front
    // wheels turn no more than the limit for the speed (full lock narrowing to a few degrees at
    // top speed), and the cab view's roll and pitch stay within their bounds.
    struct Case {
        float kmh;
    };
    for (auto c : {Case{8}, Case{25}, Case{45}, Case{65}}) {
        SCOPED_TRACE(c.kmh);
        Truck t(Ground::terrain, R"("buttons")", R"(, {"name": "rig", "components": [
            {"type": "Camera"},
            {"type": "TruckCamera", "target": "truck", "view": 1, "roll_limit": 3,
             "pitch_limit": 6}]})");
        auto& car = t.car();
        auto& cam = t.game.component<snow::TruckCamera>("rig");
        const float top = car.top_speed_kmh;
        // The expected limit is a straight line between the two angles: max_steer_angle at rest,
        // midway at half of top speed, high_speed_steer_angle at top speed and beyond.
        auto limit = [&](float kmh) {
            float frac = std::clamp(kmh / top, 0.0f, 1.0f);
            return car.max_steer_angle + (car.high_speed_steer_angle - car.max_steer_angle) * frac;
        };
        t.input().throttle = 1;
        // Stops as soon as the speed is reached; the cap of 3000 frames, 60 s, keeps a truck that
        // never gets there from hanging the test.
        for (int i = 0; i < 3000 && car.speed_kmh() < c.kmh; ++i)
            t.game.frame(step);
        ASSERT_GE(car.speed_kmh(), c.kmh - 1);
        float worst_roll = 0, worst_pitch = 0;
        // Three holds of 1 s each, right, left, right, as i / 50 goes 0, 1, 2.
        for (int i = 0; i < 150; ++i) {
            // Hold the speed with the wheel hard over, left and right in turn.
            t.input().steer = (i / 50) % 2 ? -1.0f : 1.0f;
            t.input().throttle = car.speed_kmh() < c.kmh ? 0.8f : 0.0f;
            t.game.frame(step);
            EXPECT_LE(std::fabs(car.steer_angle()), limit(car.speed_kmh()) + 1.5f)
                << "at " << car.speed_kmh() << " km/h";
            // The y part of the camera's right axis is the sine of its roll: 0 when level, about
            // 0.052 at 3 degrees. The clamp keeps rounding past 1 from turning asin into NaN.
            Vec3 right = t.game.object("rig").rotation().rotate({1, 0, 0});
            float roll = std::asin(std::clamp(right.y, -1.0f, 1.0f)) * 57.2958f;
            // The worst over all frames is kept, since a limit broken for one frame on a bump
            // would be missed by a look at the end.
            worst_roll = std::max(worst_roll, std::fabs(roll));
            worst_pitch = std::max(worst_pitch, std::fabs(cam.pitch()));
        }
        EXPECT_LE(worst_roll, 3.01f);
        EXPECT_LE(worst_pitch, 6.01f);
        // Still steering: at least most of the way to the limit at the end of a 1 s hold.
        EXPECT_GE(std::fabs(car.steer_angle()), 0.7f * limit(car.speed_kmh()));
    }
}

TEST(Truck, TheTruckCameraCyclesItsViews) {
    Truck t(Ground::flat, R"("buttons")", R"(, {"name": "rig", "components": [
        {"type": "Camera"}, {"type": "TruckCamera", "target": "truck"}]})");
    auto& cam = t.game.component<snow::TruckCamera>("rig");
    auto& rig = t.game.object("rig");
    struct Case {
        std::int32_t view;
        float above;  // m over the truck
        // Negative means ahead of the truck's origin, as for the cab view at -3.
        float behind;
    };
    // The order matters: it is the order in which NextView() steps, beginning with the view a
    // camera has when the scene sets none.
    for (auto c : {Case{snow::TruckCamera::chase, 5, 13}, Case{snow::TruckCamera::cab, 2.6f, -3},
                   Case{snow::TruckCamera::high, 45, 14}}) {
        EXPECT_EQ(cam.current_view(), c.view);
        t.run(0.5);
        Vec3 d = rig.position() - t.truck().position();
        EXPECT_NEAR(d.y, c.above, 0.6f) << c.view;
        EXPECT_NEAR(-d.z, c.behind, 0.6f) << c.view;
        // After the third view this wraps round, which the check after the loop relies on.
        cam.NextView();
    }
    EXPECT_EQ(cam.current_view(), snow::TruckCamera::chase) << "round to the first";
}

TEST(Truck, TheEngineWorksUnderTheThrottleAndTheTyresCrunchWithSpeed) {
    Truck t(Ground::flat, R"("buttons")", R"(, {"name": "tyres", "components": [
        {"type": "AudioSource", "clip": "tyres", "loop": true, "volume": 0}]})");
    auto& tyres = t.game.component<snow::AudioSource>("tyres");
    // The scene gives TruckSounds no tyre sound, so it is attached here, before the first frame
    // runs.
    t.sounds().tyre_sound = snow::Ref<snow::AudioSource>(&tyres);
    t.run(1);
    EXPECT_NEAR(t.car().load(), 0, 0.01f);
    EXPECT_EQ(tyres.volume(), 0) << "standing";
    t.input().throttle = 1;
    t.run(4);
    EXPECT_GT(t.car().load(), 0.9f);
    const float kmh = t.car().speed_kmh();
    // The volume grows in proportion to speed and levels off at tyre_full_speed; at half that
    // speed it is half of tyre_sound_volume.
    EXPECT_NEAR(tyres.volume(),
                t.sounds().tyre_sound_volume * std::min(kmh / t.sounds().tyre_full_speed, 1.0f),
                0.03f);
    // Taken before the pedal is released, to compare with the same source a second later.
    const float pulling = t.game.component<snow::AudioSource>("truck/engine").volume();
    t.input().throttle = 0;
    t.run(1);
    EXPECT_LT(t.car().load(), 0.05f) << "off the pedal";
    EXPECT_LT(t.game.component<snow::AudioSource>("truck/engine").volume(), pulling)
        << "the note drops off the throttle";
}

}  // namespace
