// A driver that plays the current level as a player would: it presses the objective panel's
// button and the start button, then drives the level's route through the driver input only
// (the same pedals and wheel a player has), waits while the truck is held, and gets itself
// out when stuck. The scenario runner calls it once per frame, before the frame; it reads
// game time only, so a run is the same every time.
//
// The route is the level root's child `route_L`; its children, in order, are waypoints on
// the road from the start pose to the finish.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "app/key_driver.h"
#include "platform/core/engine.h"
#include "platform/core/handle.h"
#include "platform/core/math.h"

class SeatBelt;
class gammanger7;

namespace snow {
class CarController;
class Terrain;
}  // namespace snow

struct AutopilotParams {
    float cruise_kmh = 65;        // on straight, level road
    float lateral_accel = 2.2f;   // m/s^2 allowed in bends: a tall truck on snow
    float plan_decel = 2.0f;      // m/s^2 the speed plan slows with for what is ahead
    float stop_decel = 1.6f;      // m/s^2 for the stop at the finish
    float preview = 60;           // m of route ahead whose bends set the speed
    float downhill_slowdown = 3;  // cruise times (1 - this * grade) on a descent
    float lookahead_min = 7;      // m: the pure-pursuit point, about 1.5 wheelbases at least
    float lookahead_max = 24;
    float lookahead_time = 0.6f;  // s of travel added to the minimum look-ahead
    float off_road = 5;           // m from the route's centre line that counts as off the road
    float stuck_seconds = 6;      // without a metre of headway while the controls work
};

// What the driver has seen of its route so far.
struct RouteReport {
    std::string route;   // the route object's name
    float length = 0;    // m along the waypoints
    float progress = 0;  // m along the route reached, never decreasing
    std::size_t waypoint = 0;
    double started = -1;   // game time the controls first worked
    double finished = -1;  // game time it came to rest at the end
    double held = 0;       // s of that with the controls off (barriers, loading)
    float max_off = 0;     // m, the furthest from the centre line
    std::size_t max_off_at = 0;
    int off_road_spots = 0;
    int recoveries = 0;
    bool gave_up = false;
};

// Follows one route with one truck: pure-pursuit steering, a speed plan from the bends and
// slopes ahead, a speed controller on the pedals, and the stop at the last waypoint.
class RouteDriver {
  public:
    // `terrain` (may be null) gives the slopes ahead and the edges of the map.
    RouteDriver(std::string name, std::vector<snow::Vec2> waypoints, AutopilotParams params,
                snow::Terrain* terrain = nullptr);

    // One control step at game time `now`: the pedals and wheel for the truck. While the
    // truck's controls do not work (held, not started) it returns neutral controls and waits.
    snow::DriverInput drive(snow::CarController& car, double now);

    const RouteReport& report() const { return report_; }
    bool finished() const { return report_.finished >= 0; }
    // Distance from the route's centre line (m), as of the last step.
    float off_route() const { return off_; }

  private:
    struct Projection {
        std::size_t segment = 0;
        float along = 0;     // arc length of the nearest point
        float distance = 0;  // from it
    };
    Projection project(snow::Vec2 p, std::size_t first, std::size_t last) const;
    snow::Vec2 point_at(float along) const;
    std::size_t waypoint_at(float along) const;
    // The speed to aim for, `curve` being the curvature (1/m) the wheel is steering now.
    float target_speed(float curve) const;
    snow::DriverInput recover(snow::CarController& car, double now, float alpha);

    // The steps of one drive(), in order.
    struct Steering {
        float steer = 0;  // the wheel, -1 to 1
        float alpha = 0;  // the aim's bearing from straight ahead (radians, + to the right)
        float curve = 0;  // the curvature the wheel is on (1/m, + to the right)
    };
    // Pure pursuit from the rear axles towards a point a speed-dependent distance ahead.
    Steering steer(const snow::CarController& car, snow::Vec2 pos, float v) const;
    // No headway for a while with the controls working; moving on the spot (a turn back to
    // the road) takes longer.
    bool stalled(double now, float v) const;
    // Backing up or turning out at full lock; false once it has tried too often and gives up.
    bool start_recovery(snow::CarController& car, double now, float v, float alpha);
    // A PI controller on the throttle, the brake when well over the speed plan.
    void hold_speed(float v, float curve, float dt, snow::DriverInput& in);
    // Whatever the plan, never towards the edge of the map.
    void keep_off_edge(snow::CarController& car, snow::Vec2 pos, float v, snow::DriverInput& in);
    // The mean position along the truck of its steered and of its other axles (m).
    struct Axles {
        float front = 0, rear = 0;
    };
    static Axles axles(const snow::CarController& car);
    void track(snow::CarController& car, double now, float dt, snow::Vec2 pos);
    void log(snow::CarController& car, const std::string& line) const;

    AutopilotParams params_;
    std::vector<snow::Vec2> points_;
    std::vector<float> along_;      // arc length at each waypoint
    std::vector<float> curvature_;  // 1/m at each waypoint
    std::vector<float> grade_;      // rise over run from each waypoint to the next
    float length_ = 0;
    bool have_map_ = false;
    snow::Vec2 map_min_{}, map_max_{};

    std::size_t segment_ = 0;
    float off_ = 0;
    double last_ = -1;
    float integral_ = 0;
    // Stuck detection: the best headway (progress less the distance off the route) and when
    // it last grew by a metre.
    float best_ = 0;
    double best_at_ = 0;
    // Recovery in progress.
    enum class Phase { none, select_reverse, back, pivot };
    Phase phase_ = Phase::none;
    double phase_at_ = 0;
    snow::Vec2 phase_from_{};
    float recover_steer_ = 0;
    int attempts_ = 0;  // recoveries since the last progress
    bool off_now_ = false;
    float off_peak_ = 0;
    std::size_t off_peak_at_ = 0;
    bool at_edge_ = false;
    RouteReport report_;
};

class RouteGuide;

// Drives as a new player would who follows the on-screen guide only: the wheel towards the
// guide's arrow, the speed from how far the arrow turns and from the distance and kind of the
// objective step; nothing of the route's waypoints.
class GuideFollower {
  public:
    snow::DriverInput drive(snow::CarController& car, const RouteGuide& guide, double now);
    bool stopped_at_finish() const { return finished_; }
    float furthest_off() const { return furthest_off_; }  // m from the route, while driving

  private:
    float furthest_off_ = 0;
    bool drove_ = false;  // the controls have worked at least once
    double last_ = -1;
    double slow_since_ = -1;  // moving under 2 km/h with the controls working, since
    double reverse_until_ = -1;
    bool finished_ = false;
};

class Autopilot {
  public:
    explicit Autopilot(snow::Engine& engine, AutopilotParams params = {});

    // Off lets go of the controls: neutral input from then on.
    void set_enabled(bool on);
    bool enabled() const { return enabled_; }
    // route: the route's waypoints; guide: the level's RouteGuide alone; keys: the guide alone,
    // on a keyboard at a human's pace (KeyDriver).
    enum class Mode { route, guide, keys };
    void set_mode(Mode mode) { mode_ = mode; }
    // Once per frame, before the frame.
    void update();

    // The driver of the current level's route, once it has one.
    const RouteDriver* driver() const { return driver_ ? &*driver_ : nullptr; }

  private:
    bool press_buttons();
    void note(const std::string& problem);
    void drive_by_guide(snow::DriverInput& out, gammanger7& gm);
    // The guide and the truck of the current level, with the level's root; null when the
    // guided drivers cannot play (said once).
    RouteGuide* level_guide(gammanger7& gm, snow::CarController*& car, snow::GameObject*& root);

    snow::Engine& engine_;
    AutopilotParams params_;
    bool enabled_ = false;
    Mode mode_ = Mode::route;
    GuideFollower follower_;
    KeyDriver keys_;
    snow::Ref<SeatBelt> belt_;     // the level's, for the keyboard driver
    snow::ObjectRef guided_root_;  // the level the follower drives
    snow::ObjectRef level_root_;   // whose route the driver follows
    std::optional<RouteDriver> driver_;
    std::string problem_;  // the last thing logged as in the way, so it is logged once
};
