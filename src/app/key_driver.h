// A new player on a keyboard who follows only what the screen shows: the route drawn on the
// road ahead (the guide's RouteMarks), the objective step's stop and distance, the speedometer
// and the view of the truck. It steers with on/off keys through the truck's KeySteering, as the
// desktop's arrow keys do, gas and brake on and off too, and it acts on what it saw a human's
// reaction time ago. The autopilot's `keys` mode (docs/scenarios.md) runs it.
#pragma once

#include <deque>
#include <vector>

#include "platform/core/engine.h"
#include "platform/core/math.h"
#include "platform/physics/vehicle.h"

class RouteGuide;

struct KeyDriverParams {
    double reaction = 0.25;              // s from seeing to pressing
    double shortest_press = 0.08;        // s a key stays down or up, at least
    float look_min = 11, look_max = 30;  // m along the drawn route the eye follows
    float look_time = 0.9f;              // s of travel added to the nearest look
    float steer_band = 0.1f;             // of the wheel's travel the keys let be
    float cruise_kmh = 50;
    float bend_accel = 2.0f;  // m/s^2 the driver takes a bend at, judged from the marks
};

class KeyDriver {
  public:
    explicit KeyDriver(KeyDriverParams params = {}) : params_(params) {}

    // One frame: the keys held, turned into the truck's input.
    snow::DriverInput drive(snow::CarController& car, const RouteGuide& guide, double now);

    bool finished() const { return finished_; }
    double driving_since() const { return started_; }
    double finished_at() const { return finished_at_; }
    double held() const { return held_; }                 // s the controls were off while driving
    float furthest_off() const { return furthest_off_; }  // m from the route's centre line
    float odometer() const { return odometer_; }          // m driven
    int off_road_stretches() const { return stretches_; }

  private:
    // What the player has on screen at one moment.
    struct Sight {
        double at = 0;
        snow::Vec2 truck, forward;
        float kmh = 0;
        float steer = 0;               // the on-screen wheel: the keys' steer
        std::vector<snow::Vec3> road;  // the drawn route, nearest first
        bool stop_ahead = false;       // the step names a stop where the truck is held
        float stop_distance = 1e9f;
        bool back_to_road = false;
    };
    Sight look(const snow::CarController& car, const RouteGuide& guide, double now) const;
    // The wheel wanted for what was seen, -1 to 1.
    float wanted_steer(const snow::CarController& car, const Sight& s) const;
    float wanted_speed(const Sight& s) const;  // km/h
    // A key changes only after it has been down (or up) for the shortest press.
    void press(int& key, int want, double& since, double now) const;

    KeyDriverParams params_;
    std::deque<Sight> seen_;
    snow::KeySteering steering_;
    int steer_key_ = 0, pedal_ = 0;  // -1 left / brake, 1 right / gas
    double steer_since_ = -1e9, pedal_since_ = -1e9;
    double last_ = -1;
    double started_ = -1, finished_at_ = -1, held_ = 0;
    double stuck_since_ = -1, backing_until_ = -1;
    snow::Vec2 last_pos_{};
    bool have_pos_ = false, off_now_ = false, finished_ = false;
    float furthest_off_ = 0, odometer_ = 0;
    int stretches_ = 0;
};
