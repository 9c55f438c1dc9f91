/*
 * Drives the truck by pressing keys according to the on-screen guide, with a human's delay. Each
 * step with working controls stores a snapshot of the truck and the guide, then decides from an
 * older one, at least `reaction` seconds old. The wanted wheel and speed become a steering key and
 * a pedal key of -1, 0 or 1, and steering_ turns the former into a wheel position. Backing out of
 * a jam overrides both. Time comes from `now` alone, which should not run backwards.
 */
#include "app/key_driver.h"

#include <algorithm>
#include <cmath>

#include "gameplay/RouteGuide.h"
#include "platform/core/object.h"

using snow::CarController;
using snow::DriverInput;
using snow::Vec2;
using snow::Vec3;

namespace {
constexpr float rad_to_deg = 57.2957795f;
constexpr float off_road = 5;        // m from the centre line: off the 10 m road
constexpr float rear_axles = -2.0f;  // m behind the truck's middle where it turns about
}  // namespace

KeyDriver::Sight KeyDriver::look(const CarController& car, const RouteGuide& guide,
                                 double now) const {
    Sight s;
    s.at = now;
    const snow::GameObject& truck = car.game_object();
    s.truck = snow::ground_xz(truck.position());
    const Vec3 f = truck.rotation().rotate({0, 0, 1});
    s.forward = Vec2{f.x, f.z};
    if (float len = length(s.forward); len > 1e-3f) s.forward = s.forward * (1 / len);
    s.kmh = car.speed_kmh();
    s.steer = steering_.value();
    // Without marks the road stays empty: the wheel is then wanted straight and no bend lowers the
    // speed.
    if (const snow::RouteMarks* marks = guide.marks.get()) s.road = marks->path;
    if (const RouteGuide::Zone* z = guide.next_zone()) {
        s.stop_ahead = z->tag == "complet" || z->tag == "sack" || z->tag.rfind("barrir", 0) == 0;
        s.stop_distance = guide.distance_to_next();
    }
    s.back_to_road = !guide.on_route();
    return s;
}

float KeyDriver::wanted_steer(const CarController& car, const Sight& s) const {
    if (s.road.size() < 2) return 0;
    const float v = s.kmh / 3.6f;
    const float reach =
        std::clamp(params_.look_min + params_.look_time * v, params_.look_min, params_.look_max);
    // The first place on the drawn route at least `reach` from the truck.
    Vec2 aim = snow::ground_xz(s.road.back());
    for (std::size_t i = 0; i + 1 < s.road.size(); ++i) {
        const Vec2 a = snow::ground_xz(s.road[i]), b = snow::ground_xz(s.road[i + 1]);
        // This finds the first segment that ends outside the reach. Its start can be outside too
        // only for the very first segment, when the truck is far from where the drawn route
        // begins.
        if (length(b - s.truck) < reach) continue;
        if (length(a - s.truck) >= reach) {
            aim = a;
            break;
        }
        // Where the segment crosses the circle of that reach.
        float lo = 0, hi = 1;
        // `lo` stays inside the circle and `hi` outside; 20 halvings narrow the crossing to about
        // a millionth of the segment.
        for (int k = 0; k < 20; ++k) {
            const float mid = (lo + hi) / 2;
            (length(a + (b - a) * mid - s.truck) < reach ? lo : hi) = mid;
        }
        aim = a + (b - a) * hi;
        break;
    }
    const Vec2 right{s.forward.y, -s.forward.x};
    const Vec2 to = aim - (s.truck + s.forward * rear_axles);
    const float alpha = std::atan2(dot(to, right), dot(to, s.forward));
    // Past about 86 degrees the sine shrinks again, so an aim almost straight behind would ask for
    // a gentle turn; full lock is used instead.
    if (std::fabs(alpha) > 1.5f) return alpha > 0 ? 1.0f : -1.0f;
    // The arc through the aim. At 20 m and 0.1 rad the curve is about 0.01; with a 5 m wheelbase
    // that is 2.9 degrees of wheel, or 0.095 of a 30 degree limit.
    const float curve = 2 * std::sin(alpha) / std::max(length(to), 1.0f);
    const float wheel = std::atan(curve * car.wheelbase()) * rad_to_deg;
    return std::clamp(wheel / std::max(car.steer_limit(v), 0.5f), -1.0f, 1.0f);
}

float KeyDriver::wanted_speed(const Sight& s) const {
    float want = params_.cruise_kmh / 3.6f;
    // The bends the drawn route shows ahead, and the room to slow for them.
    float run = 0;
    for (std::size_t i = 1; i + 1 < s.road.size() && run < 80; ++i) {
        const Vec2 a = snow::ground_xz(s.road[i - 1]), b = snow::ground_xz(s.road[i]),
                   c = snow::ground_xz(s.road[i + 1]);
        const Vec2 ab = b - a, bc = c - b;
        const float span = (length(ab) + length(bc)) / 2;
        run += length(ab);
        // Points this close give unreliable angles; their length has already been added to `run`.
        if (span < 2) continue;
        const float turn =
            std::fabs(std::atan2(ab.x * bc.y - ab.y * bc.x, dot(ab, bc))) / span;  // 1/m
        const float bend = std::sqrt(params_.bend_accel / std::max(turn, 1e-4f));
        // Allows for slowing at 1.2 m/s^2. If bend_accel were 2, a curve of 0.05 would allow 6.3
        // m/s, and 10.6 m/s from 30 m before it.
        want = std::min(want, std::sqrt(bend * bend + 2 * 1.2f * run));
    }
    want *= 3.6f;
    if (s.stop_ahead && s.stop_distance < 90) want = std::min(want, 14 + s.stop_distance * 0.25f);
    if (s.back_to_road) want = std::min(want, 15.0f);
    // A standstill is never asked for, so the truck keeps creeping up to a stop until its controls
    // are taken away.
    return std::max(want, 8.0f);
}

void KeyDriver::press(int& key, int want, double& since, double now) const {
    // A change refused here is not queued; the caller asks again on its next step. Releases wait
    // as well.
    if (want == key || now - since < params_.shortest_press) return;
    key = want;
    since = now;
}

DriverInput KeyDriver::drive(CarController& car, const RouteGuide& guide, double now) {
    const float dt = last_ < 0 ? 0.0f : static_cast<float>(std::max(now - last_, 0.0));
    last_ = now;
    const Vec2 pos = snow::ground_xz(car.game_object().position());
    if (have_pos_ && started_ >= 0 && !finished_) odometer_ += length(pos - last_pos_);
    last_pos_ = pos;
    have_pos_ = true;

    DriverInput in;
    if (!car.input_enabled()) {
        // Held: hands off the keys until the truck is let go. At the finish the level is over.
        if (started_ >= 0 && !finished_) {
            held_ += dt;
            if (guide.hold() == RouteGuide::Hold::parked) {
                finished_ = true;
                finished_at_ = now;
            }
        }
        steer_key_ = pedal_ = 0;
        in.steer = steering_.update(0, car, dt);
        // Old sights must not steer the truck after a hold; the reaction delay starts afresh.
        seen_.clear();
        return in;
    }
    if (started_ < 0) started_ = now;
    const float off = guide.distance_from_route();
    furthest_off_ = std::max(furthest_off_, off);
    // Counts entries, not steps: 5.2, 6, 4 and 5.5 m make two stretches.
    if (off > off_road && !off_now_) ++stretches_;
    off_now_ = off > off_road;

    seen_.push_back(look(car, guide, now));
    // Leaves the newest sight that is old enough in front: with a reaction of 0.3 at time 1.0,
    // sights from 0.5, 0.6 and 0.8 leave 0.6.
    while (seen_.size() > 1 && seen_[1].at <= now - params_.reaction)
        seen_.pop_front();
    const bool seeing = seen_.front().at <= now - params_.reaction + 1e-9;
    if (seeing) {
        const Sight& s = seen_.front();
        // The keys: towards the wheel wanted for what was seen, letting go within the band.
        const float want = wanted_steer(car, s);
        const float wheel = s.steer;
        int key = 0;
        if (want > wheel + params_.steer_band) key = 1;
        if (want < wheel - params_.steer_band) key = -1;
        // Within the band the key stays down while the wheel is short of its target: wanting 0.5
        // with the wheel at 0.45 holds it, at 0.52 releases it.
        if (key == 0 && std::fabs(want) > params_.steer_band && std::fabs(wheel) < std::fabs(want))
            key = want > 0 ? 1 : -1;
        press(steer_key_, key, steer_since_, now);
        const float kmh = wanted_speed(s);
        int pedal = 0;
        // Between the two limits the truck coasts: for 40 km/h, gas below 38 and brake above 45.
        if (s.kmh < kmh - 2) pedal = 1;
        if (s.kmh > kmh + 5) pedal = -1;
        // The wheel hard over and still not round: off the gas, and brake if it is quick.
        if (std::fabs(want) > 0.95f && std::fabs(s.steer) > 0.9f) pedal = s.kmh > 22 ? -1 : 0;
        press(pedal_, pedal, pedal_since_, now);
    }
    // Standing against something for a while: back out with the wheel the other way.
    if (car.speed_kmh() < 2 && car.forward_speed() > -0.5f) {
        if (stuck_since_ < 0) stuck_since_ = now;
    } else {
        stuck_since_ = -1;
    }
    if (stuck_since_ >= 0 && now - stuck_since_ > 4 && backing_until_ < now) {
        backing_until_ = now + 2.5;
        stuck_since_ = -1;
    }
    // Needs a truck whose brake also reverses; otherwise the keys stay in charge.
    if (backing_until_ > now && car.brake_reverses) {
        in.brake = 1;
        in.steer = steering_.update(steering_.value() > 0 ? -1.0f : 1.0f, car, dt);
        return in;
    }
    in.steer = steering_.update(static_cast<float>(steer_key_), car, dt);
    in.throttle = pedal_ > 0 ? 1.0f : 0.0f;
    in.brake = pedal_ < 0 ? 1.0f : 0.0f;
    return in;
}
