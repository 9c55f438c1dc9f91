/*
 * Drives the player's truck by writing the engine's driver input from Autopilot::update. A level
 * button waiting to be pressed comes first; otherwise control goes to RouteDriver, built from the
 * level's waypoints, or in the other modes to a driver that reads the RouteGuide. RouteDriver
 * measures its progress along the route, steers for a point ahead and holds a speed fit for the
 * bends, while recovery manoeuvres and the map edge override that. State belonging to a level is
 * dropped when the level's root object changes.
 */
#include "app/autopilot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/lookup.h"
#include "frontend/mainscen7.h"
#include "gameplay/RouteGuide.h"
#include "gameplay/SeatBelt.h"
#include "gameplay/gammanger7.h"
#include "platform/core/object.h"
#include "platform/physics/terrain.h"
#include "platform/physics/vehicle.h"
#include "platform/scene/ui.h"

using snow::CarController;
using snow::DriverInput;
using snow::GameObject;
using snow::Vec2;

namespace {

constexpr float rad_to_deg = 57.2957795f;
constexpr float half_turn = 1.5707963f;  // a right angle, radians
constexpr float standstill = 0.3f;       // m/s
constexpr float window = 30;             // m of route ahead searched for the truck's place
constexpr float map_margin = 12;         // m kept from the edge of the map
constexpr int max_attempts = 4;          // recoveries without progress before giving up
constexpr float finish_reach = 40;       // m before the end where a hold counts as the finish

// Formats a number for the log, so fixed(3.14159) is "3.1". Longer text is cut at 31 characters
// instead of overrunning the buffer.
std::string fixed(double v, int digits = 1) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.*f", digits, v);
    return buf;
}

}  // namespace

// ---------------------------------------------------------------- the route driver

RouteDriver::RouteDriver(std::string name, std::vector<Vec2> waypoints, AutopilotParams params,
                         snow::Terrain* terrain)
    : params_(params), points_(std::move(waypoints)) {
    report_.route = std::move(name);
    const std::size_t n = points_.size();
    // Three tables with one entry per waypoint. along_ is the running distance from the start:
    // waypoints (0, 0), (3, 4) and (3, 10) give 0, 5 and 11.
    along_.assign(n, 0);
    curvature_.assign(n, 0);
    grade_.assign(n, 0);
    for (std::size_t i = 1; i < n; ++i)
        along_[i] = along_[i - 1] + length(points_[i] - points_[i - 1]);
    length_ = n ? along_.back() : 0;
    report_.length = length_;
    // Curvature in 1/m: the change of heading at a waypoint over the mean length of its two
    // segments. Two 10 m segments at a right angle give 1.571 / 10 = 0.157, a radius of about 6.4
    // m. The first and last waypoints have no turn and keep 0.
    for (std::size_t i = 1; i + 1 < n; ++i) {
        Vec2 a = points_[i] - points_[i - 1], b = points_[i + 1] - points_[i];
        float turn = std::fabs(std::atan2(a.x * b.y - a.y * b.x, dot(a, b)));
        float span = (length(a) + length(b)) * 0.5f;
        curvature_[i] = span > 0.01f ? turn / span : 0;
    }
    if (terrain) {
        std::vector<float> h(n);
        for (std::size_t i = 0; i < n; ++i)
            h[i] = terrain->height_at(points_[i].x, points_[i].y);
        // Rise over run towards the next waypoint, so downhill is negative. The last waypoint
        // keeps 0, as do all of them when there is no terrain.
        for (std::size_t i = 0; i + 1 < n; ++i) {
            float run = along_[i + 1] - along_[i];
            grade_[i] = run > 0.01f ? (h[i + 1] - h[i]) / run : 0;
        }
        // The map is a square centred on the terrain object, with size as its full side.
        Vec2 c = snow::ground_xz(terrain->game_object().position());
        float half = terrain->size * 0.5f;
        map_min_ = {c.x - half, c.y - half};
        map_max_ = {c.x + half, c.y + half};
        have_map_ = true;
    }
}

// Finds the nearest point of the route on segments first to last, where segment k joins waypoints
// k and k + 1. On a tie the earlier segment wins. An empty range returns an infinite distance.
RouteDriver::Projection RouteDriver::project(Vec2 p, std::size_t first, std::size_t last) const {
    Projection best;
    best.distance = INFINITY;
    // Must come before the subtraction below, which would wrap round for an unsigned size under 2.
    if (points_.size() < 2) return best;
    last = std::min(last, points_.size() - 2);
    for (std::size_t k = first; k <= last; ++k) {
        Vec2 a = points_[k], ab = points_[k + 1] - a;
        float len2 = dot(ab, ab);
        // t is clamped so that a position beyond a segment measures to its end waypoint. Two
        // waypoints on one spot would divide by zero, so that segment counts as a point.
        float t = len2 > 1e-6f ? std::clamp(dot(p - a, ab) / len2, 0.0f, 1.0f) : 0.0f;
        float d = length(p - (a + ab * t));
        if (d < best.distance) {
            best.distance = d;
            best.segment = k;
            best.along = along_[k] + t * (along_[k + 1] - along_[k]);
        }
    }
    return best;
}

// The last waypoint at or before a distance. With along_ = 0, 5, 11, both 5 and 7 give 1, since
// upper_bound steps past equal values. A distance before the start gives 0, one past the end the
// last index.
std::size_t RouteDriver::waypoint_at(float along) const {
    auto it = std::upper_bound(along_.begin(), along_.end(), along);
    std::size_t i = static_cast<std::size_t>(it - along_.begin());
    return i == 0 ? 0 : i - 1;
}

// Needs two waypoints or more because n - 2 is unsigned; drive returns early for shorter routes.
Vec2 RouteDriver::point_at(float along) const {
    const std::size_t n = points_.size();
    // Past the end the aim runs on along the last segment, so the wheel stays straight there.
    std::size_t k = std::min(waypoint_at(std::max(along, 0.0f)), n - 2);
    float run = along_[k + 1] - along_[k];
    float t = run > 1e-6f ? (along - along_[k]) / run : 0;
    // The last segment alone may run past t = 1. With along_ = 0, 5, 11, a request for 17 takes
    // segment 1 and t = 12 / 6 = 2, one segment length beyond the end.
    if (k + 2 < n) t = std::min(t, 1.0f);
    return points_[k] + (points_[k + 1] - points_[k]) * t;
}

void RouteDriver::log(CarController& car, const std::string& line) const {
    car.engine().log().info("[autopilot] " + line);
}

// Returns the lowest of several limits in m/s, so their order does not matter. curve is the
// curvature the wheel is being turned to now, while curvature_ describes the road ahead.
float RouteDriver::target_speed(float curve) const {
    const float progress = report_.progress;
    float v = params_.cruise_kmh / 3.6f;
    float descent = 0;
    // Starts about 12 m behind the progress point, so that a bend the truck is still leaving keeps
    // its limit. Waypoints already passed count as distance 0.
    for (std::size_t i = waypoint_at(std::max(progress - 12, 0.0f)); i < points_.size(); ++i) {
        float d = along_[i] - progress;
        if (d > params_.preview) break;
        d = std::max(d, 0.0f);
        // The speed at which this bend takes lateral_accel, then the higher speed from which
        // plan_decel can still come down to it within d metres. A bend good for 5 m/s, 14 m away
        // with plan_decel 2, allows sqrt(25 + 56) = 9 m/s. The 1e-5 floor prevents a division by
        // zero on a straight.
        float bend = std::sqrt(params_.lateral_accel / std::max(curvature_[i], 1e-5f));
        v = std::min(v, std::sqrt(bend * bend + 2 * params_.plan_decel * d));
        if (d < 40) descent = std::min(descent, grade_[i]);
    }
    // descent is zero or negative, and climbs do not count. With downhill_slowdown 5, a grade of
    // -0.06 scales the cruise speed by 0.7; the factor stops at a half.
    v = std::min(v, params_.cruise_kmh / 3.6f *
                        std::clamp(1 + params_.downhill_slowdown * descent, 0.5f, 1.0f));
    // The turn the wheel is on now: coming back to the road from the side, or an aim behind.
    v = std::min(v, std::max(std::sqrt(params_.lateral_accel / std::max(curve, 1e-5f)), 2.5f));
    // Back on the road gently after running wide.
    if (off_ > 3) v = std::min(v, 6.0f);
    // The stop at the last waypoint, creeping the final metre.
    const float to_end = length_ - progress;
    // Aims half a metre short of the end: with 10.5 m left and stop_decel 0.8 the limit is
    // sqrt(16) = 4 m/s. The 1.2 m/s floor stops the truck from settling early, before the last
    // metre sets the target to 0.
    float stop = std::sqrt(2 * params_.stop_decel * std::max(to_end - 0.5f, 0.0f));
    v = std::min(v, to_end > 1.0f ? std::max(stop, 1.2f) : 0.0f);
    return v;
}

// Updates the state that steering, speed and recovery read later in the same frame, so drive calls
// it before them. Progress can only grow, even when the truck rolls back.
void RouteDriver::track(CarController& car, double now, float dt, Vec2 pos) {
    const bool controls = car.input_enabled();
    const float speed = std::fabs(car.forward_speed());
    if (controls && report_.started < 0) {
        report_.started = now;
        best_at_ = now;
    }
    if (report_.started >= 0 && !finished() && !controls) report_.held += dt;

    // Progress: the nearest point of the route a little ahead, never behind what was reached.
    std::size_t last = waypoint_at(report_.progress + window);
    // Searching from the current segment to 30 m ahead keeps progress from jumping to a later
    // stretch where the route crosses itself or passes close by.
    Projection p = project(pos, segment_, last);
    if (p.along > report_.progress) report_.progress = p.along;
    // The last waypoint starts no segment, hence the cap at size - 2.
    segment_ = std::min(waypoint_at(report_.progress), points_.size() - 2);
    report_.waypoint = waypoint_at(report_.progress + 4);  // the nearest, rounding halfway
    // Measured again from up to three segments back, so that a truck which has backed up along the
    // road does not look far off it.
    off_ = project(pos, segment_ >= 3 ? segment_ - 3 : 0, last).distance;

    if (off_ > report_.max_off) {
        report_.max_off = off_;
        report_.max_off_at = report_.waypoint;
    }
    // One excursion counts as one spot, added when it closes. It opens above off_road and closes a
    // metre below it, so a truck wavering at the limit is not counted repeatedly: with off_road 4
    // it opens at 4.1 m and closes at 2.9 m. The log gives the peak and the waypoint where it
    // occurred.
    if (off_ > params_.off_road) {
        if (!off_now_ || off_ > off_peak_) {
            off_peak_ = off_;
            off_peak_at_ = report_.waypoint;
        }
        off_now_ = true;
    } else if (off_now_ && (off_ < params_.off_road - 1 || finished())) {
        off_now_ = false;
        ++report_.off_road_spots;
        log(car, "off the road near waypoint " + std::to_string(off_peak_at_) + " of " +
                     report_.route + ": up to " + fixed(off_peak_) + " m from the centre line");
    }

    // Headway: going on along the route, or coming back to it from the side.
    const float headway = report_.progress - off_;
    // A gain must exceed 1 m, so jitter does not restart the stuck clock. Coming back from 10 m
    // off the route to 5 m gains 5 m with no progress along it. Attempts are not cleared during a
    // manoeuvre, whose own movement would otherwise keep the driver from ever giving up.
    if (headway > best_ + 1) {
        best_ = headway;
        best_at_ = now;
        if (phase_ == Phase::none) attempts_ = 0;
    }
    // Time held or before the start does not count as stuck.
    if (!controls) best_at_ = now;

    // At rest at the end: stopped by our brake at the last waypoint, or held by the finish
    // zone, which stands a few waypoints before it.
    const float to_end = length_ - report_.progress;
    if (!finished() && report_.started >= 0 && speed < standstill &&
        (controls ? to_end < 1.5f : to_end < finish_reach)) {
        report_.finished = now;
        // The time includes the seconds held, and so does the average speed: 1000 m in 100 s is
        // logged as 36.0 km/h.
        double time = now - report_.started;
        log(car, report_.route + " done: " + fixed(length_, 0) + " m in " + fixed(time) + " s (" +
                     fixed(time > 0 ? length_ / time * 3.6 : 0) + " km/h), held " +
                     fixed(report_.held) + " s, furthest " + fixed(report_.max_off) +
                     " m from the centre line (waypoint " + std::to_string(report_.max_off_at) +
                     "), " + std::to_string(report_.off_road_spots) + " off-road spots, " +
                     std::to_string(report_.recoveries) + " recoveries");
    }
}

// Plays one frame of the current manoeuvre. select_reverse leads to back, or to pivot when no
// reverse gear engages within 3 s. Back ends after 3 s or 6 m and pivot after 3 s, and normal
// driving resumes on the next frame.
DriverInput RouteDriver::recover(CarController& car, double now, float alpha) {
    DriverInput in;
    Vec2 pos = snow::ground_xz(car.game_object().position());
    switch (phase_) {
        case Phase::select_reverse:
            // Held on the brake at a standstill, the gearbox goes into reverse.
            in.brake = 1;
            if (car.gear() < 0) {
                phase_ = Phase::back;
                phase_at_ = now;
                phase_from_ = pos;
            } else if (now - phase_at_ > 3) {
                phase_ = Phase::pivot;
                phase_at_ = now;
            }
            break;
        case Phase::back:
            // In reverse the brake pedal drives; steering away from the aim swings the nose
            // towards it.
            in.brake = 0.6f;
            in.steer = alpha > 0 ? -1.0f : 1.0f;
            if (now - phase_at_ > 3 || length(pos - phase_from_) > 6) phase_ = Phase::none;
            break;
        case Phase::pivot:
            // Slowly, so the lock turns it rather than sliding it on.
            if (std::fabs(car.forward_speed()) > 3)
                in.brake = 0.5f;
            else
                in.throttle = 0.8f;
            in.steer = recover_steer_;
            if (now - phase_at_ > 3) phase_ = Phase::none;
            break;
        case Phase::none:
            break;
    }
    if (phase_ == Phase::none) best_at_ = now;  // a fresh start for the stuck clock
    return in;
}

// The order matters: track refreshes progress first, holds and the finish are settled next, and
// steer then supplies the angle and curve that recovery and speed control need. The edge check
// comes last so that it can overrule the pedals.
DriverInput RouteDriver::drive(CarController& car, double now) {
    if (points_.size() < 2) return {};
    // The first call has no earlier time to measure from and uses 0, as does a clock that has gone
    // back.
    const float dt = last_ < 0 ? 0.0f : static_cast<float>(std::max(now - last_, 0.0));
    last_ = now;
    const Vec2 pos = snow::ground_xz(car.game_object().position());
    track(car, now, dt, pos);

    if (!car.input_enabled() || report_.gave_up) {
        // A hold abandons the manoeuvre and the stored throttle, so that driving resumes from a
        // clean state instead of with a surge.
        integral_ = 0;
        phase_ = Phase::none;
        return {};
    }
    const float v = car.forward_speed();
    DriverInput in;
    // Returning here keeps the brake on and skips the stall test, which would take the intended
    // standstill for being stuck.
    if (finished()) {
        in.brake = 1;
        return in;
    }
    const Steering aim = steer(car, pos, v);
    in.steer = aim.steer;
    // The tests run left to right, so an attempt is counted only when no manoeuvre is running and
    // the truck has stalled. A false result means it has given up, and the pedals are released.
    if (phase_ == Phase::none && stalled(now, v) && !start_recovery(car, now, v, aim.alpha))
        return {};
    // A manoeuvre replaces the whole input, including the steering set above.
    if (phase_ != Phase::none)
        in = recover(car, now, aim.alpha);
    else
        hold_speed(v, std::fabs(aim.curve), dt, in);
    keep_off_edge(car, pos, v, in);
    return in;
}

// Averages the offsets of the steered and the other axles along the truck, forward positive. Axles
// at 3, -1 and -2 with the first steered give front 3 and rear -1.5, a wheelbase of 4.5 m. The
// fixed values apply to a group without axles.
RouteDriver::Axles RouteDriver::axles(const CarController& car) {
    Axles out;
    int fronts = 0, rears = 0;
    for (std::size_t a = 0; a < car.axles.size(); ++a) {
        bool steered = std::find(car.steered_axles.begin(), car.steered_axles.end(),
                                 static_cast<std::int32_t>(a)) != car.steered_axles.end();
        (steered ? out.front : out.rear) += car.axles.items[a];
        ++(steered ? fronts : rears);
    }
    out.front = fronts ? out.front / static_cast<float>(fronts) : 2.5f;
    out.rear = rears ? out.rear / static_cast<float>(rears) : -2.0f;
    return out;
}

// Pure pursuit: the rear axle is led along an arc through a point ahead on the route. alpha is the
// angle from the heading to that point, positive to the right, and the arc's curvature is 2
// sin(alpha) / reach. With alpha 30 degrees, reach 10 m and wheelbase 5 m, the curve is 0.1 and
// the wheel angle atan(0.5) = 26.6 degrees; under a limit of 35 that is a steer of 0.76.
RouteDriver::Steering RouteDriver::steer(const CarController& car, Vec2 pos, float v) const {
    const GameObject& truck = car.game_object();
    snow::Vec3 f3 = truck.rotation().rotate({0, 0, 1});
    Vec2 fwd{f3.x, f3.z};
    // A truck pointing straight up or down has no heading on the ground, so +z is used instead of
    // dividing by nearly zero.
    fwd = length(fwd) > 1e-3f ? fwd * (1 / length(fwd)) : Vec2{0, 1};
    const Vec2 right{fwd.y, -fwd.x};
    const Axles span = axles(car);
    const float wheelbase = std::max(span.front - span.rear, 1.0f);
    const Vec2 axle = pos + fwd * span.rear;
    // Off the road the aim goes further on, so the truck joins it at a shallow angle.
    const float ahead = std::clamp(params_.lookahead_min + params_.lookahead_time * std::fabs(v),
                                   params_.lookahead_min, params_.lookahead_max) +
                        std::min(off_, window);
    const Vec2 aim = point_at(report_.progress + ahead) - axle;
    Steering out;
    out.alpha = std::atan2(dot(aim, right), dot(aim, fwd));
    const float reach = std::max(length(aim), 1.0f);
    // The floor of one degree keeps the division by limit below valid.
    const float limit = std::max(car.steer_limit(v), 1.0f);
    // An aim behind gets full lock towards it; the plain law would turn ever more gently.
    const float lock = std::tan(limit / rad_to_deg) / wheelbase;
    out.curve = std::fabs(out.alpha) < half_turn ? 2 * std::sin(out.alpha) / reach
                : out.alpha > 0                  ? lock
                                                 : -lock;
    const float wheel_deg = std::atan(wheelbase * out.curve) * rad_to_deg;
    out.steer = std::clamp(wheel_deg / limit, -1.0f, 1.0f);
    return out;
}

// Counts from the last gain in headway. A slow truck is stuck after stuck_seconds; one still
// moving at 2 m/s or more, perhaps circling its aim, gets three times as long, so 24 s where the
// setting is 8.
bool RouteDriver::stalled(double now, float v) const {
    const double stalled = now - best_at_;
    return (stalled > params_.stuck_seconds && std::fabs(v) < 2) ||
           stalled > 3 * params_.stuck_seconds;
}

// Counts the attempt and picks the manoeuvre, which recover begins in the same frame. Four
// attempts are allowed; the fifth stall without headway in between sets gave_up, after which drive
// returns neutral input.
bool RouteDriver::start_recovery(CarController& car, double now, float v, float alpha) {
    std::string where = "stuck near waypoint " + std::to_string(report_.waypoint) + " of " +
                        report_.route + " at " + fixed(std::fabs(v) * 3.6f) + " km/h";
    if (++attempts_ > max_attempts) {
        report_.gave_up = true;
        log(car, where + " after " + std::to_string(max_attempts) + " tries: giving up");
        return false;
    }
    ++report_.recoveries;
    phase_at_ = now;
    if (car.brake_reverses) {
        phase_ = Phase::select_reverse;
        log(car, where + ": backing up");
    } else {
        // No reverse gear for the driver: turn out of it at full lock, the other way
        // on every second try.
        phase_ = Phase::pivot;
        // Odd attempts turn towards the aim and even ones away from it. With alpha 0.4 the first
        // gives 1 and the second -1; with alpha -0.4 the signs swap.
        recover_steer_ = (alpha >= 0) == (attempts_ % 2 == 1) ? 1.0f : -1.0f;
        log(car, where + ": this truck cannot back up; turning out at full lock");
    }
    return true;
}

// Sets throttle or brake from the gap between wanted and actual speed in m/s. Up to 0.6 m/s too
// fast it just eases the throttle, which avoids hopping between the pedals.
void RouteDriver::hold_speed(float v, float curve, float dt, DriverInput& in) {
    const float want = target_speed(curve);
    const float err = want - v;
    if (want < 0.05f && std::fabs(v) < 1) {
        in.brake = 1;
        integral_ = 0;
    } else if (err > -0.6f) {
        // An err of 2 with integral_ at 0.1 gives 0.7 + 0.1 = 0.8 throttle. Near err 0 the
        // integral alone supplies the throttle that holds the speed, for instance on a climb.
        float u = 0.35f * err + integral_;
        // The integral does not grow while the throttle is already full, or the truck would
        // overshoot once it reached its speed. It may shrink at any time.
        if (u < 1 || err < 0) integral_ = std::clamp(integral_ + 0.08f * err * dt, 0.0f, 0.8f);
        in.throttle = std::clamp(u, 0.0f, 1.0f);
    } else {
        // Braking grows with the excess: 2.3 m/s too fast gives 0.3 * 2 = 0.6.
        in.brake = std::clamp(0.3f * (-err - 0.3f), 0.05f, 1.0f);
        integral_ *= 0.9f;
    }
}

// Looks two seconds ahead at the present velocity and replaces the pedals with full brake if that
// point lies within map_margin of the edge; the steering stays. Heading straight for the edge at
// 10 m/s, the brake comes on 20 + 12 = 32 m before it.
void RouteDriver::keep_off_edge(CarController& car, Vec2 pos, float v, DriverInput& in) {
    if (!have_map_) return;
    snow::Vec3 vel = car.game_object().rotation().rotate({0, 0, v});
    Vec2 next = pos + Vec2{vel.x, vel.z} * 2.0f;
    bool inside = next.x > map_min_.x + map_margin && next.x < map_max_.x - map_margin &&
                  next.y > map_min_.y + map_margin && next.y < map_max_.y - map_margin;
    if (!inside) {
        in.throttle = 0;
        in.brake = 1;
        if (!at_edge_)
            log(car, "at the edge of the map near waypoint " + std::to_string(report_.waypoint) +
                         " of " + report_.route + ": stopping");
    }
    // Remembered so that the message above is logged once per approach, not on every frame.
    at_edge_ = !inside;
}

// ---------------------------------------------------------------- the player

Autopilot::Autopilot(snow::Engine& engine, AutopilotParams params)
    : engine_(engine), params_(params) {}

// Switching off clears the input once, so that the last throttle does not stay pressed. While
// disabled, update leaves the input alone.
void Autopilot::set_enabled(bool on) {
    if (enabled_ && !on) snow::driver_input(engine_) = {};
    enabled_ = on;
}

// Callers repeat a problem on every frame it lasts, so it is logged only when the text changes.
void Autopilot::note(const std::string& problem) {
    if (problem == problem_) return;
    problem_ = problem;
    engine_.log().info("[autopilot] " + problem);
}

namespace {

// The first active button below `panel`, depth first in scene order.
GameObject* first_button(GameObject& panel) {
    for (GameObject* c : panel.children()) {
        // An inactive object hides everything below it, so its children are not searched either.
        if (!c->active_in_hierarchy()) continue;
        if (auto* b = c->find<snow::Button>(); b && b->enabled()) return c;
        if (GameObject* below = first_button(*c)) return below;
    }
    return nullptr;
}

}  // namespace

// Clicks at most one button; the start button is considered only when the panel is not showing.
// Returns true once a target is found, even if the click is refused, and update then keeps the
// controls neutral. Relies on update having checked that Instance is set.
bool Autopilot::press_buttons() {
    gammanger7* gm = gammanger7::Instance.get();
    GameObject* target = nullptr;
    if (GameObject* panel = gm->objectpnl.get(); panel && panel->active_in_hierarchy()) {
        target = first_button(*panel);
        if (!target) note(panel->path() + " shows no button to press");
    } else if (GameObject* start = gm->startbtn.get(); start && start->active_in_hierarchy()) {
        target = start;
    }
    if (!target) return false;
    std::string why = snow::click(engine_, *target);
    if (!why.empty()) note("cannot press " + target->path() + ": " + why);
    return true;
}

// While enabled, every path writes the input, neutral where it cannot drive, so no throttle
// lingers from an earlier frame.
void Autopilot::update() {
    if (!enabled_) return;
    DriverInput& out = snow::driver_input(engine_);
    gammanger7* gm = gammanger7::Instance.get();
    if (!gm || !gm->is_active_and_enabled()) {
        out = {};
        return;
    }
    // One press a frame, as a finger would.
    if (press_buttons()) {
        out = {};
        return;
    }

    if (mode_ != Mode::route) {
        drive_by_guide(out, *gm);
        return;
    }
    const std::int32_t level = mainscen7::Levelno;
    GameObject* root = level >= 0 && static_cast<std::size_t>(level) < gm->Levels.size()
                           ? gm->Levels.items[static_cast<std::size_t>(level)].get()
                           : nullptr;
    if (!root) {
        note("no level root for level " + std::to_string(level));
        out = {};
        return;
    }
    // A new root means a new level: the driver starts again from zero, and clearing problem_ lets
    // an old message be logged anew. The root is stored before the route is looked up, so a level
    // without a usable route is not searched on every frame.
    if (root != level_root_.get()) {
        level_root_ = snow::ObjectRef(root);
        driver_.reset();
        problem_.clear();
        const std::string name = "route_" + std::to_string(level);
        GameObject* route = nullptr;
        // For level 3 this looks for a child named route_3, whose own children are the waypoints
        // in order. If several share the name, the last one is used.
        for (GameObject* c : root->children())
            if (c->name() == name) route = c;
        std::vector<Vec2> points;
        if (route)
            for (GameObject* w : route->children())
                points.push_back(snow::ground_xz(w->position()));
        if (points.size() < 2) {
            note(root->path() + " has no " + name + " with two waypoints or more");
        } else {
            std::string why;
            // The terrain may be null, which leaves the driver without grades and map bounds, so
            // the reason is not logged.
            auto* terrain =
                static_cast<snow::Terrain*>(find_single_component(engine_, "Terrain", &why));
            driver_.emplace(name, std::move(points), params_, terrain);
        }
    }
    GameObject* truck = gm->Truck.get();
    CarController* car = truck ? truck->find<CarController>() : nullptr;
    if (!driver_ || !car) {
        // A missing driver was already noted when the level was set up; only the missing car is
        // reported here.
        if (driver_) note("the level manager's Truck has no CarController");
        out = {};
        return;
    }
    out = driver_->drive(*car, engine_.time().time);
}

// ---------------------------------------------------------------- the guided player

RouteGuide* Autopilot::level_guide(gammanger7& gm, CarController*& car, GameObject*& root) {
    std::string why;
    auto* guide = static_cast<RouteGuide*>(find_single_component(engine_, "RouteGuide", &why));
    GameObject* truck = gm.Truck.get();
    car = truck ? truck->find<CarController>() : nullptr;
    if (!guide || !car) {
        note(guide ? "the level manager's Truck has no CarController" : "no guide: " + why);
        return nullptr;
    }
    // root is filled in before the route check, so the caller notices a level change even while
    // the guide has no route to show.
    const std::int32_t level = mainscen7::Levelno;
    root = level >= 0 && static_cast<std::size_t>(level) < gm.Levels.size()
               ? gm.Levels.items[static_cast<std::size_t>(level)].get()
               : nullptr;
    if (!guide->has_route()) {
        note("the guide shows no route for level " + std::to_string(level));
        return nullptr;
    }
    return guide;
}

void Autopilot::drive_by_guide(DriverInput& out, gammanger7& gm) {
    out = {};
    CarController* car = nullptr;
    GameObject* root = nullptr;
    RouteGuide* guide = level_guide(gm, car, root);
    // The followers and the belt belong to one level. This comes before the null check so that
    // they are reset even on a frame when the guide is not ready.
    if (root != guided_root_.get()) {
        guided_root_ = snow::ObjectRef(root);
        follower_ = GuideFollower{};
        keys_ = KeyDriver{};
        belt_ = {};
    }
    if (!guide) return;
    const std::int32_t level = mainscen7::Levelno;
    const double now = engine_.time().time;
    if (mode_ == Mode::keys) {
        // The level asks for the seat belt: the player's key does it.
        if (!belt_.get()) {
            std::string why;
            belt_ = snow::Ref<SeatBelt>(
                static_cast<SeatBelt*>(find_single_component(engine_, "SeatBelt", &why)));
        }
        // Waits until the controls are on and tries again each frame until the belt is buckled,
        // while driving goes on below.
        if (SeatBelt* belt = belt_.get(); belt && !belt->buckled() && car->input_enabled()) {
            if (snow::Button* b = snow::button_for_key(engine_, belt->key)) {
                const std::string why = snow::click(engine_, b->game_object());
                if (!why.empty()) note("cannot fasten the seat belt: " + why);
            }
        }
        // Comparing the state before and after the call logs the summary once, on the frame the
        // run ends.
        const bool was_finished = keys_.finished();
        out = keys_.drive(*car, *guide, now);
        if (keys_.finished() && !was_finished) {
            const double driven = keys_.finished_at() - keys_.driving_since();
            engine_.log().info("[autopilot] keys: level " + std::to_string(level + 1) +
                               " done with " + std::to_string(keys_.off_road_stretches()) +
                               " stretches off the road: " + fixed(keys_.odometer(), 0) + " m in " +
                               fixed(driven) + " s (" +
                               fixed(driven > 0 ? keys_.odometer() / driven * 3.6 : 0.0) +
                               " km/h), held " + fixed(keys_.held()) + " s, furthest " +
                               fixed(keys_.furthest_off()) + " m from the centre line");
        }
        return;
    }
    const bool was_finished = follower_.stopped_at_finish();
    out = follower_.drive(*car, *guide, now);
    if (follower_.stopped_at_finish() && !was_finished)
        engine_.log().info("[autopilot] guided: stopped at the finish of level " +
                           std::to_string(level + 1) + " at " + fixed(now) + " s, furthest " +
                           fixed(follower_.furthest_off()) + " m from the route's centre line");
}

// Steers by the guide's arrow and next zone alone, with no waypoints of its own. Speeds here are
// in km/h, unlike RouteDriver's m/s.
DriverInput GuideFollower::drive(CarController& car, const RouteGuide& guide, double now) {
    const float dt = last_ < 0 ? 0.0f : static_cast<float>(now - last_);
    last_ = now;
    DriverInput in;
    if (!car.input_enabled()) {
        slow_since_ = -1;
        // Held at the finish after driving there: the level is over.
        if (const auto* z = guide.next_zone();
            drove_ && z && z->tag == "complet" && guide.distance_to_next() < 30)
            finished_ = true;
        return in;
    }
    (void)dt;
    // Set only with the controls on, so a hold before the start cannot pass for the finish.
    drove_ = true;
    furthest_off_ = std::max(furthest_off_, guide.distance_from_route());
    // How far the arrow turns from the truck's heading (radians, + to the right).
    const snow::Vec3 fwd3 = car.game_object().rotation().rotate({0, 0, 1});
    const Vec2 fwd{fwd3.x, fwd3.z};
    const Vec2 aim = guide.direction();
    // The cross product is negative when the arrow is to the right, hence the minus below. Facing
    // (0, 1) with the arrow at (1, 0) it is -1, and alpha becomes +90 degrees.
    const float cross = fwd.x * aim.y - fwd.y * aim.x;
    const float alpha = -std::atan2(cross, dot(fwd, aim));
    const float v = car.speed_kmh();

    // Stuck (against a bank, turned round): back up for a moment with the wheel the other way.
    if (v < 2 && car.forward_speed() > -0.5f) {
        if (slow_since_ < 0) slow_since_ = now;
    } else {
        slow_since_ = -1;
    }
    // Four seconds of standing start a manoeuvre of 2.5 s. Clearing slow_since_ makes the next one
    // wait for another four.
    if (slow_since_ >= 0 && now - slow_since_ > 4 && reverse_until_ < now) {
        reverse_until_ = now + 2.5;
        slow_since_ = -1;
    }
    if (reverse_until_ > now) {
        if (car.brake_reverses) {
            in.brake = 1;  // the brake backs up once stopped
            in.steer = alpha > 0 ? -1.0f : 1.0f;
        } else {
            in.throttle = 0.7f;  // out at full lock towards the arrow
            in.steer = alpha > 0 ? 1.0f : -1.0f;
        }
        return in;
    }

    // Full lock is reached at 0.4 rad, about 23 degrees. An alpha of 0.2 gives half lock and a
    // starting target of 48 - 14 = 34 km/h.
    in.steer = std::clamp(alpha * 2.5f, -1.0f, 1.0f);
    // The speed: easy in the turns the arrow shows, slow towards a stop and the finish.
    float target = 48 - 70 * std::fabs(alpha);
    if (const auto* z = guide.next_zone()) {
        const float d = guide.distance_to_next();
        // The third test matches tags that begin with "barrir". For these zones the cap falls with
        // distance: 36.5 km/h at 90 m, 29 at 60 m and 14 at the zone.
        const bool stops =
            z->tag == "complet" || z->tag == "sack" || z->tag.rfind("barrir", 0) == 0;
        if (stops && d < 90) target = std::min(target, 14 + d * 0.25f);
    }
    if (!guide.on_route()) target = std::min(target, 18.0f);
    // Applied last so that the truck keeps rolling in sharp turns, where the first formula goes
    // negative: 1 rad gives -22.
    target = std::max(target, 8.0f);
    // From the target to 4 km/h above it the truck coasts, which keeps the pedals from
    // alternating. With a target of 30, a speed of 26 gives half throttle and 40 gives a brake of
    // 0.83.
    if (v < target)
        in.throttle = std::clamp((target - v) / 8, 0.0f, 1.0f);
    else if (v > target + 4)
        in.brake = std::clamp((v - target) / 12, 0.0f, 1.0f);
    return in;
}
