/*
 * Turns the jib towards the truck and lowers the hook while a "load" sequence runs on it, then
 * raises the hook. late_update() notes the time and the pose at each change of state and eases
 * from there to the target. pose() moves the parts and stores what it set, so the next move starts
 * where the crane stands.
 */
#include "gameplay/YardCrane.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "platform/core/engine.h"
#include "platform/core/object.h"
#include "platform/core/schema.h"

namespace {
constexpr float rad_to_deg = 57.2957795f;

// 0 to 1 over [0, span], easing in and out.
float ease(double t, float span) {
    // Time before the start gives 0, which holds the lowering back, and the least span avoids
    // dividing by zero. One second of four gives u = 0.25 and a result of about 0.16.
    const float u = std::clamp(static_cast<float>(t) / std::max(span, 1e-3f), 0.0f, 1.0f);
    return u * u * (3 - 2 * u);
}

float lerp(float a, float b, float t) {
    return a + (b - a) * t;
}
}  // namespace

void YardCrane::describe(snow::Schema<YardCrane>& s) {
    s.field("truck", &YardCrane::truck);
    s.field("jib", &YardCrane::jib);
    s.field("hook", &YardCrane::hook);
    s.field("cable", &YardCrane::cable);
    s.field("load", &YardCrane::load);
    s.field("swing_seconds", &YardCrane::swing_seconds);
    s.field("lower_seconds", &YardCrane::lower_seconds);
    s.field("rise_seconds", &YardCrane::rise_seconds);
    s.field("rest_reach", &YardCrane::rest_reach);
    s.field("rest_drop", &YardCrane::rest_drop);
    s.field("min_reach", &YardCrane::min_reach);
    s.field("max_reach", &YardCrane::max_reach);
    s.field("bed_height", &YardCrane::bed_height);
}

void YardCrane::pose(float yaw, float reach, float drop) {
    yaw_ = yaw;
    reach_ = reach;
    drop_ = drop;
    if (snow::GameObject* j = jib.get()) j->set_local_rotation(snow::Quat::euler({0, yaw, 0}));
    if (snow::GameObject* h = hook.get()) h->set_local_position({0, drop, reach});
    // The cable hangs from the trolley (0.8 under the jib) down to the hook's block.
    if (snow::GameObject* c = cable.get()) {
        c->set_local_position({0, -0.8f, reach});
        // Drops are negative: -3.27 gives a scale of 2. The floor keeps the cable from vanishing
        // or turning over when the hook is high.
        c->set_local_scale({1, std::max(-1.27f - drop, 0.05f), 1});
    }
}

void YardCrane::late_update() {
    snow::GameObject* t = truck.get();
    snow::GameObject* j = jib.get();
    if (!t || !j) return;
    if (!posed_) {
        posed_ = true;
        pose(0, rest_reach, rest_drop);
    }
    std::optional<double> started;
    for (const auto& c : t->components())
        if (auto s = c->sequence_started("load")) started = s;
    const double now = engine().time().time;
    if (started && !loading_) {
        loading_ = true;
        // Timed from the sequence's own start, not from this frame, so the crane keeps in step
        // with it.
        since_ = *started;
        from_yaw_ = yaw_;
        from_reach_ = reach_;
        from_drop_ = drop_;
        if (snow::GameObject* l = load.get()) l->set_active(true);
    } else if (!started && loading_) {
        // The cargo is on the truck: the load leaves the hook, which rises.
        loading_ = false;
        since_ = now;
        from_drop_ = drop_;
        if (snow::GameObject* l = load.get()) l->set_active(false);
    }
    if (!loading_) {
        // Only the drop changes here; the jib and trolley stay where the loading left them.
        pose(yaw_, reach_, lerp(from_drop_, rest_drop, ease(now - since_, rise_seconds)));
        return;
    }
    // Where the truck is, seen from the crane: the jib's turn and the trolley's run.
    snow::GameObject* crane = j->parent();
    const snow::Quat frame = crane ? crane->rotation() : snow::Quat{};
    const snow::Vec3 origin = crane ? crane->position() : j->position();
    const float scale = crane ? std::max(crane->lossy_scale().x, 0.01f) : 1.0f;
    // The truck's place in the crane's own axes and units, as the parts are set in local
    // coordinates. Only the x scale is read, so the crane must be scaled evenly.
    const snow::Vec3 rel = frame.inverse().rotate(t->position() - origin) * (1 / scale);
    // Yaw 0 looks along z: a truck at x 5, z 5 gives 45 degrees.
    const float want_yaw = std::atan2(rel.x, rel.z) * rad_to_deg;
    const float want_reach = std::clamp(std::hypot(rel.x, rel.z), min_reach, max_reach);
    const float bed = t->position().y + bed_height;
    const float want_drop = (bed - j->position().y) / scale;
    const double t_in = now - since_;
    // The shorter way round: from 170 to -170 is a turn of 20, not -340.
    const float turn = std::remainder(want_yaw - from_yaw_, 360.0f);
    const float swing = ease(t_in, swing_seconds);
    // Lowering starts halfway through the swing and ends at lower_seconds: with a swing of 4 s and
    // 6 s to lower, it runs from 2 s to 6 s.
    const float lower = ease(t_in - swing_seconds * 0.5, lower_seconds - swing_seconds * 0.5f);
    pose(from_yaw_ + turn * swing, lerp(from_reach_, want_reach, swing),
         lerp(from_drop_, want_drop, lower));
}
