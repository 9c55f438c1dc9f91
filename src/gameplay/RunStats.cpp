/*
 * Builds one RunResult from the fixed steps of the truck's simulation. awake() starts the tape;
 * fixed_update() waits for the controls, then adds each step's distance, times and knocks;
 * on_trigger_enter() adds the splits until the "complet" zone sets finished, after which both
 * leave the result alone. The tape then waits in tape_ for take_tape(). The step count is the
 * run's clock, so it goes up once per measured step, after that step's readings. on_road()
 * remembers its place between steps and needs the previous step's answer in last_off_.
 */
#include "gameplay/RunStats.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "flow/saved_state.h"
#include "platform/core/engine.h"
#include "platform/core/schema.h"
#include "platform/physics/collider.h"
#include "platform/physics/rigidbody.h"
#include "platform/physics/terrain.h"
#include "platform/physics/vehicle.h"

using snow::Vec2;
using snow::Vec3;

namespace {

constexpr float g = 9.81f;
// Segments either side of the last near one searched first (a step's travel is well under
// one), then before every road is.
constexpr std::size_t road_step = 2;
constexpr std::size_t road_window = 24;
constexpr std::uint32_t search_every = 10;  // steps between whole searches while off the road

// Projects p onto the segment and clamps to its ends: from (0,0) to (10,0), the point (13,4) gives
// t = 1 and a distance of 5. A segment with almost no length counts as its first point, which
// avoids dividing by zero.
float segment_distance(Vec2 p, Vec2 a, Vec2 b) {
    const Vec2 ab = b - a;
    const float len2 = dot(ab, ab);
    const float t = len2 > 1e-6f ? std::clamp(dot(p - a, ab) / len2, 0.0f, 1.0f) : 0.0f;
    return length(p - (a + ab * t));
}

// The match is exact, case included. "complet" must stay in the list, since on_trigger_enter()
// drops unlisted tags before it tests for the finish.
bool is_mission_zone(const std::string& tag) {
    static const char* tags[] = {"complet",    "barrir",      "barrir1",     "barrir2",
                                 "checkpoint", "checkpoint1", "checkpoint2", "cube",
                                 "cow",        "HIT",         "sack"};
    return std::any_of(std::begin(tags), std::end(tags), [&](const char* t) { return tag == t; });
}

}  // namespace

void RunStats::describe(snow::Schema<RunStats>& s) {
    s.field("belt_fastened", &RunStats::belt_fastened);
    s.field("belt_opened", &RunStats::belt_opened);
    s.field("knock_g", &RunStats::knock_g);
    s.field("knock_gap", &RunStats::knock_gap);
    s.field("road_margin", &RunStats::road_margin);
}

void RunStats::awake() {
    if (engine().tape().playing()) return;
    engine().tape().start_recording();
    recording_ = recorded_ = true;
}

void RunStats::on_destroy() {
    // A run left before its end (restart, home) keeps nothing.
    if (recording_) engine().tape().stop_recording();
}

// The exchange leaves tape_ empty, so a second call returns nullopt; moving out of the optional
// alone would leave it holding a moved-from tape.
std::optional<snow::InputTape> RunStats::take_tape() {
    return std::exchange(tape_, std::nullopt);
}

double RunStats::seconds() const {
    return result_.steps * engine().time().fixed_delta_time;
}

void RunStats::find_roads() {
    // Set before the walk, so a scene without roads is not walked again at every step. Terrains
    // inactive at this moment stay out for the whole run.
    roads_found_ = true;
    for (snow::GameObject* o : game_object().scene()->objects_in_order()) {
        auto* t = o->find<snow::Terrain>();
        if (!t || !o->active_in_hierarchy()) continue;
        for (const snow::TerrainRoad& r : t->flatten.roads)
            if (r.points.size() >= 2) roads_.push_back({r.points, r.width / 2});
    }
}

bool RunStats::on_road(Vec2 p) {
    if (!roads_found_) find_roads();
    // Without roads no time counts as off the road.
    if (roads_.empty()) return true;
    auto near = [&](std::size_t road, std::size_t from, std::size_t to) {
        const Road& r = roads_[road];
        // Takes the first segment close enough, not the nearest, and moves the remembered place
        // only on a hit. A road 8 m wide reaches 4 + 0.5 = 4.5 m from its centre line by default.
        for (std::size_t i = from; i + 1 < r.points.size() && i < to; ++i)
            if (segment_distance(p, r.points[i], r.points[i + 1]) <= r.half_width + road_margin) {
                near_road_ = road;
                near_point_ = i;
                return true;
            }
        return false;
    };
    // Near where it was: the road it was on, the segments round it, then a few more.
    for (const std::size_t reach : {road_step, road_window}) {
        // The indices are unsigned, so 1 - 2 would wrap round; it becomes 0. From point 30 the
        // first pass tries segments 28 to 31, the second 6 to 53.
        const std::size_t from = near_point_ > reach ? near_point_ - reach : 0;
        if (near_road_ < roads_.size() && near(near_road_, from, near_point_ + reach)) {
            off_since_search_ = 0;
            return true;
        }
    }
    // Off it: every road, but not every step while it stays off.
    if (last_off_ && ++off_since_search_ < search_every) return false;
    // The step that leaves the road searches at once, the following nine return early and the
    // tenth searches again, so reaching a distant road may be noticed a few steps late.
    off_since_search_ = 0;
    for (std::size_t r = 0; r < roads_.size(); ++r)
        if (near(r, 0, roads_[r].points.size())) return true;
    return false;
}

void RunStats::fixed_update() {
    if (result_.finished) return;
    snow::GameObject& truck = game_object();
    auto* car = truck.find<snow::CarController>();
    const bool driving = car && car->input_enabled();
    // Read before the start is tested, so that belt_at_start has this step's state. If both
    // objects show, opened wins; if neither does, the belt stays as it was.
    if (snow::GameObject* b = belt_fastened.get(); b && b->active_in_hierarchy()) belt_ = true;
    if (snow::GameObject* b = belt_opened.get(); b && b->active_in_hierarchy()) belt_ = false;
    if (!started_ && driving) {
        started_ = true;
        result_.belt_at_start = belt_;
    }
    if (!started_) return;

    const double dt = engine().time().fixed_delta_time;
    const Vec3 at = truck.position();
    auto* body = truck.find<snow::Rigidbody>();
    const Vec3 v = body ? body->velocity() : Vec3{};
    if (have_last_) {
        result_.distance += (at - last_position_).length();
        // A knock: the velocity jumps as no pedal can make it, while the player drives (a
        // police post's stop happens with the controls off).
        const float jolt = (v - last_velocity_).length() / static_cast<float>(dt) / g;
        // With a step of 0.02 s, 2.5 g is a velocity change of about 0.49 m/s. Only a counted
        // knock moves last_knock_, so jolting that goes on counts again after each knock_gap.
        const double now = result_.steps * dt;
        if (driving && was_driving_ && jolt > knock_g && now - last_knock_ >= knock_gap) {
            ++result_.knocks;
            last_knock_ = now;
        }
    }
    last_position_ = at;
    last_velocity_ = v;
    have_last_ = true;
    was_driving_ = driving;

    // on_road() reads last_off_ as the previous step left it; the assignment comes after the call.
    last_off_ = !on_road(snow::ground_xz(at));
    if (last_off_) result_.off_road += dt;
    if (!belt_ && driving) result_.belt_open += dt;
    // Tested before the count goes up, so the first pose is the one at step 0.
    if (result_.steps % replay::pose_stride == 0)
        result_.poses.push_back(replay::GhostPose::of(at, truck.rotation()));
    ++result_.steps;
    result_.seconds = result_.steps * dt;
}

void RunStats::on_trigger_enter(snow::BoxCollider& zone) {
    const snow::GameObject& z = zone.game_object();
    if (!started_ || result_.finished || !is_mission_zone(z.tag())) return;
    // Each zone object counts once, however often the truck enters it. Zones touched before the
    // start are not remembered and can still count later.
    if (std::find(zones_seen_.begin(), zones_seen_.end(), &z) != zones_seen_.end()) return;
    zones_seen_.push_back(&z);
    if (result_.splits.size() < replay::max_splits)
        result_.splits.push_back({z.tag(), result_.steps});
    if (z.tag() == "complet") {
        result_.finished = true;
        result_.coins = saved::coin_reward;
        const snow::GameObject& truck = game_object();
        // The finish seldom falls on the pose stride, so the last pose is added here.
        result_.poses.push_back(replay::GhostPose::of(truck.position(), truck.rotation()));
        if (recording_) {
            recording_ = false;
            tape_ = engine().tape().stop_recording();
        }
    }
}
