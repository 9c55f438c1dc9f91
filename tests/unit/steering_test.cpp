// Steering by keys, on the shipped truck with its shipped tunables on a flat plain: a key held
// at speed turns the truck without overshoot and settles soon, let go it runs straight again;
// the rate at which the wheel follows a key falls with speed; a held key never pulls the loaded
// truck sideways past what it can hold on a 10 m road; and the stability aid takes away a
// swing or a slide without touching a plain turn.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/physics/rigidbody.h"
#include "platform/physics/vehicle.h"
#include "shipped_truck.h"
#include "support.h"

namespace {

using snow::CarController;

constexpr double dt = 1.0 / 60;

class ShippedTruck {
  public:
    ShippedTruck() {
        game.show(test::shipped_truck_scene(R"([{"name": "ground", "position": [0, -0.5, 0],
            "components": [{"type": "BoxCollider", "size": [4000, 1, 4000]}]}])",
                                            {0, 1.3, -1800}));
    }
    CarController& car() { return game.component<CarController>("Truck"); }
    snow::Rigidbody& body() { return game.component<snow::Rigidbody>("Truck"); }
    snow::DriverInput& input() { return snow::driver_input(game.engine()); }
    float yaw_rate() { return body().angular_velocity().y; }  // rad/s, + turning right
    // A steady speed on the throttle alone, as a cruise control would hold it.
    void hold(float kmh) {
        const float err = kmh - car().speed_kmh();
        integral_ = std::clamp(integral_ + 0.05f * err * static_cast<float>(dt), 0.0f, 0.8f);
        input().throttle = std::clamp(0.15f * err + integral_, 0.0f, 1.0f);
    }
    void reach(float kmh) {
        for (int i = 0; i < 60 * 40; ++i) {
            hold(kmh);
            game.frame(dt);
        }
    }
    test::TestGame game;

  private:
    float integral_ = 0.2f;
};

struct StepResponse {
    float steady = 0;      // rad/s over the last second of the hold
    float overshoot = 0;   // of the peak over the steady yaw rate, a fraction
    double settling = 0;   // s from the press until it stays within 10% of steady
    float swing_back = 0;  // after letting go: the turn the other way, a fraction of steady
    double straight = 0;   // s from letting go until under 10% of steady
    float sideways = 0;    // m/s^2, the most the held key pulled
    double full_key = 0;   // s from the press until the steer reached 1
};

// Holds the right key for `hold` seconds at `kmh` (held by the throttle), then lets go.
StepResponse step(ShippedTruck& t, float kmh, double hold = 4) {
    t.reach(kmh);
    snow::KeySteering keys;
    StepResponse r;
    const int held = static_cast<int>(hold / dt), after = static_cast<int>(3 / dt);
    std::vector<float> yaw;
    for (int i = 0; i < held + after; ++i) {
        t.input().steer = keys.update(i < held ? 1.0f : 0.0f, t.car(), static_cast<float>(dt));
        if (r.full_key == 0 && keys.value() >= 1) r.full_key = (i + 1) * dt;
        t.hold(kmh);
        t.game.frame(dt);
        yaw.push_back(t.yaw_rate());
        if (i < held)
            r.sideways = std::max(r.sideways, std::fabs(t.yaw_rate() * t.car().forward_speed()));
    }
    for (int i = held - 60; i < held; ++i)
        r.steady += yaw[i] / 60;
    float peak = 0, back = 0;
    int settled = 0, straight = held;
    for (int i = 0; i < held; ++i) {
        peak = std::max(peak, yaw[i]);
        if (std::fabs(yaw[i] - r.steady) > 0.1f * r.steady) settled = i + 1;
    }
    for (int i = held; i < held + after; ++i) {
        back = std::min(back, yaw[i]);
        if (std::fabs(yaw[i]) > 0.1f * r.steady) straight = i + 1;
    }
    r.overshoot = (peak - r.steady) / r.steady;
    r.settling = settled * dt;
    r.swing_back = -back / r.steady;
    r.straight = (straight - held) * dt;
    return r;
}

TEST(KeySteering, AStepOfTheKeyTurnsTheTruckWithoutOvershootAtEverySpeed) {
    struct Case {
        float kmh;
        double settling;  // at most, s
        float sideways;   // at most, m/s^2
    };
    // Slow, the wheel goes to full lock and the truck turns tight; faster, the lock narrows so
    // the held key never asks more than the tyres and the load can hold, and the wheel takes
    // longer to get there.
    for (const Case c : {Case{15, 0.5, 2.0f}, Case{30, 0.7, 5.2f}, Case{45, 0.7, 5.2f},
                         Case{60, 0.8, 5.2f}, Case{75, 1.0, 5.2f}}) {
        SCOPED_TRACE(testing::Message() << c.kmh << " km/h");
        ShippedTruck t;
        const StepResponse r = step(t, c.kmh);
        EXPECT_GT(r.steady, 0.05f) << "it turns";
        EXPECT_LE(r.overshoot, 0.05f);
        EXPECT_LE(r.settling, c.settling);
        EXPECT_LE(r.sideways, c.sideways);
        // Let go, the wheel comes back and the truck runs straight, without a swing the other way.
        EXPECT_LE(r.swing_back, 0.05f);
        EXPECT_LE(r.straight, 0.4);
        // The figures of docs/physics.md (--gtest_output=xml shows them).
        RecordProperty("kmh_" + std::to_string(static_cast<int>(c.kmh)),
                       testing::PrintToString(r.overshoot) + " overshoot, settled in " +
                           testing::PrintToString(r.settling) + " s, full key in " +
                           testing::PrintToString(r.full_key) + " s, sideways " +
                           testing::PrintToString(r.sideways) + " m/s2, straight in " +
                           testing::PrintToString(r.straight) + " s");
    }
}

TEST(KeySteering, TheWheelFollowsTheKeysSlowerAtSpeedAndComesBackToTheCentre) {
    ShippedTruck t;
    const CarController& car = t.car();
    snow::KeySteering keys;
    const float step_s = static_cast<float>(dt);
    // Standing: the first rate, there and back at the centre rate.
    keys.update(1, car, 0.1f);
    EXPECT_NEAR(keys.value(), car.key_steer_rate * 0.1f, 1e-5f);
    keys.update(0, car, 0.05f);
    EXPECT_NEAR(keys.value(), car.key_steer_rate * 0.1f - car.key_centre_rate * 0.05f, 1e-5f);
    for (int i = 0; i < 60; ++i)
        keys.update(0, car, step_s);
    EXPECT_EQ(keys.value(), 0.0f) << "at rest in the centre, not past it";
    // Against a turn: back through the centre at the centre rate, then on at the key's.
    for (int i = 0; i < 120; ++i)
        keys.update(1, car, step_s);
    EXPECT_EQ(keys.value(), 1.0f);
    keys.update(-1, car, 0.1f);
    EXPECT_NEAR(keys.value(), 1 - car.key_centre_rate * 0.1f, 1e-5f);
    keys.reset();
    EXPECT_EQ(keys.value(), 0.0f);
    // The time to full lock grows with speed.
    double before = 0, standing = 0;
    for (float kmh : {0.0f, 30.0f, 60.0f}) {
        ShippedTruck moving;
        if (kmh > 0) moving.reach(kmh);
        snow::KeySteering k;
        int frames = 0;
        while (k.update(1, moving.car(), step_s) < 1 && frames < 600)
            ++frames;
        const double full = (frames + 1) * dt;
        EXPECT_GT(full, before) << kmh << " km/h";
        before = full;
        if (kmh == 0) standing = full;
    }
    EXPECT_GT(before, 1.6 * standing) << "at 60 km/h";
}

TEST(KeySteering, TheStabilityAidDampsASwingAndEasesTheThrottleInASlideButNotAPlainTurn) {
    struct Case {
        bool aid;
        float swing = 0;       // rad the truck turns after a swing given with the wheels straight
        float turn = 0;        // rad/s of a held key at 30 km/h
        float slide_load = 0;  // the engine's load on full throttle in a slide
    };
    Case cases[] = {{false}, {true}};
    for (Case& c : cases) {
        ShippedTruck t;
        if (!c.aid) {
            t.car().yaw_damping = 0;
            t.car().slide_angle = 0;
        }
        t.reach(40);
        // A swing of the tail, as a bump or a snatched wheel gives it.
        t.input().steer = 0;
        t.body().set_angular_velocity({0, 1.0f, 0});
        for (int i = 0; i < 60; ++i) {
            t.game.frame(dt);
            c.swing += t.yaw_rate() * static_cast<float>(dt);
        }
        ShippedTruck turning;
        if (!c.aid) {
            turning.car().yaw_damping = 0;
            turning.car().slide_angle = 0;
        }
        c.turn = step(turning, 30).steady;
        // Sliding sideways at 30 degrees off the heading, the throttle floored.
        ShippedTruck sliding;
        if (!c.aid) {
            sliding.car().yaw_damping = 0;
            sliding.car().slide_angle = 0;
        }
        sliding.reach(30);
        const snow::Vec3 v = sliding.body().velocity();
        sliding.body().set_velocity({std::fabs(v.z) * 0.58f, v.y, v.z});
        sliding.input().throttle = 1;
        sliding.game.run_for(0.3, dt);
        c.slide_load = sliding.car().load();
    }
    EXPECT_LT(cases[1].swing, 0.8f * cases[0].swing) << "the swing is damped";
    EXPECT_NEAR(cases[1].turn, cases[0].turn, 0.02f * cases[0].turn) << "a turn is left alone";
    EXPECT_LT(cases[1].slide_load, 0.6f * cases[0].slide_load) << "less throttle in the slide";
    EXPECT_GT(cases[0].slide_load, 0.7f);
}

}  // namespace
