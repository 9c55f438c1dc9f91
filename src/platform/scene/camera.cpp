#include "platform/scene/camera.h"

#include <algorithm>
#include <cmath>

#include "platform/core/engine.h"
#include "platform/core/schema.h"

namespace snow {

void Camera::describe(Schema<Camera>& s) {
    s.field("depth", &Camera::depth_);
    s.field("field_of_view", &Camera::field_of_view);
    s.field("near_clip", &Camera::near_clip);
    s.field("far_clip", &Camera::far_clip);
    s.field("focus", &Camera::focus);
}

void Camera::set_depth(float depth) {
    depth_ = depth;
    engine().cameras().changed();
}

void Camera::on_enable() {
    engine().cameras().enabled(*this, true);
}

void Camera::on_disable() {
    engine().cameras().enabled(*this, false);
}

void TruckCamera::describe(Schema<TruckCamera>& s) {
    s.field("target", &TruckCamera::target);
    s.field("view", &TruckCamera::view);
    s.field("distance", &TruckCamera::distance);
    s.field("height", &TruckCamera::height);
    s.field("look_height", &TruckCamera::look_height);
    s.field("follow", &TruckCamera::follow);
    s.field("turn", &TruckCamera::turn);
    s.field("max_lag", &TruckCamera::max_lag);
    s.field("look_ahead", &TruckCamera::look_ahead);
    s.field("look_lead", &TruckCamera::look_lead);
    s.field("pivot_height", &TruckCamera::pivot_height);
    s.field("recover", &TruckCamera::recover);
    s.field("cab_eye", &TruckCamera::cab_eye);
    s.field("cab_look_ahead", &TruckCamera::cab_look_ahead);
    s.field("cab_turn", &TruckCamera::cab_turn);
    s.field("high_height", &TruckCamera::high_height);
    s.field("high_back", &TruckCamera::high_back);
    s.field("high_look_ahead", &TruckCamera::high_look_ahead);
    s.field("roll_limit", &TruckCamera::roll_limit);
    s.field("pitch_limit", &TruckCamera::pitch_limit);
    s.field("steady", &TruckCamera::steady);
    s.op("NextView", &TruckCamera::NextView);
}

void TruckCamera::NextView() {
    set_view((view + 1) % view_count);
}

void TruckCamera::set_view(std::int32_t v) {
    if (v < 0 || v >= view_count) v = chase;
    if (v == view) return;
    view = v;
    snap_ = true;
    if (auto* trace = engine().trace()) trace->event("camera_view", {{"value", view}});
}

namespace {
constexpr float to_deg = 57.2957795f;
constexpr float trail_step = 0.5f;         // m between the remembered points of the tracks
constexpr std::size_t trail_points = 240;  // 120 m of them
constexpr float trail_jump = 12;           // m in a frame: placed elsewhere, start over

// `v` turned by `angle` radians about the up axis (+ turns +Z towards +X).
Vec2 turned(Vec2 v, float angle) {
    const float c = std::cos(angle), s = std::sin(angle);
    return {v.x * c + v.y * s, -v.x * s + v.y * c};
}

// Turns `from` towards `to` by the fraction of the way that rate and dt give (units kept).
Vec3 ease_heading(Vec3 from, Vec3 to, float rate, float dt) {
    Vec3 h = from + (to - from) * (1 - std::exp(-rate * dt));
    float len = h.length();
    return len > 1e-3f ? h * (1 / len) : to;
}
}  // namespace

void TruckCamera::remember(const Vec3& at) {
    const Vec2 p{at.x, at.z};
    if (!trail_.empty() && (snap_ || length(p - trail_.back()) > trail_jump)) trail_.clear();
    if (!trail_.empty() && length(p - trail_.back()) < trail_step) return;
    trail_.push_back(p);
    if (trail_.size() > trail_points) trail_.erase(trail_.begin());
}

Vec3 TruckCamera::chase_place(const Vec3& at, const Vec3& fwd) {
    const Vec2 truck{at.x, at.z};
    const Vec2 ahead{fwd.x, fwd.z};
    const float d = std::max(distance, 1.0f);
    // Back along the tracks to `distance` from the truck; while they are shorter, behind the
    // eased heading.
    Vec2 place = truck - Vec2{heading_.x, heading_.z} * d;
    for (std::size_t i = trail_.size(); i-- > 0;) {
        if (length(trail_[i] - truck) < d) continue;
        const Vec2 far = trail_[i];
        const Vec2 near = i + 1 < trail_.size() ? trail_[i + 1] : truck;
        float lo = 0, hi = 1;  // along near -> far, to the circle of radius d
        for (int k = 0; k < 16; ++k) {
            const float mid = (lo + hi) / 2;
            (length(near + (far - near) * mid - truck) < d ? lo : hi) = mid;
        }
        place = near + (far - near) * hi;
        break;
    }
    // Never far off straight behind (a hairpin, backing up): turned back to max_lag.
    const Vec2 back = place - truck;
    const Vec2 behind = ahead * -1.0f;
    const float off = std::atan2(behind.x * back.y - behind.y * back.x, dot(behind, back));
    const float lag = max_lag / to_deg;
    if (std::fabs(off) > lag) place = truck + turned(behind, -std::clamp(off, -lag, lag)) * d;
    return {place.x, at.y + height, place.y};
}

Vec3 TruckCamera::follow_heading(Vec3 fwd, float dt) {
    fwd.y = 0;
    const float len = fwd.length();
    if (len <= 1e-3f) return heading_;
    fwd = fwd * (1 / len);
    heading_ = snap_ ? fwd : ease_heading(heading_, fwd, view == cab ? cab_turn : turn, dt);
    // How fast the truck turns (rad/s), eased: where the chase view looks into the bend.
    const float yaw = std::atan2(fwd.x, fwd.z);
    if (have_yaw_ && !snap_ && dt > 0) {
        const float now = std::remainder(yaw - last_yaw_, 2 * 3.14159265f) / dt;
        yaw_rate_ += (now - yaw_rate_) * (1 - std::exp(-4 * dt));
    } else {
        yaw_rate_ = 0;
    }
    last_yaw_ = yaw;
    have_yaw_ = true;
    return fwd;
}

Vec3 TruckCamera::clear_of_obstacles(const GameObject& truck, float dt) {
    // Pulled in at once in front of what would come between it and the truck; back out
    // smoothly once the way is clear.
    auto* sight = game_object().find<SightLine>();
    if (!sight) return free_;
    const Vec3 pivot = truck.position() + Vec3{0, pivot_height, 0};
    const Vec3 out = free_ - pivot;
    const float len = out.length();
    float clear = 1;
    if (len > 1e-3f)
        clear =
            std::clamp((sight->clear_to(pivot, free_, &truck) - pivot).length() / len, 0.0f, 1.0f);
    if (snap_ || clear < pull_)
        pull_ = clear;
    else
        pull_ += (clear - pull_) * (1 - std::exp(-recover * dt));
    return pivot + out * pull_;
}

void TruckCamera::late_update() {
    GameObject* t = target.get();
    if (!t) return;
    GameObject& self = game_object();
    // Game time: under a paused level the picture holds still with the truck.
    const float dt = static_cast<float>(engine().time().delta_time);
    const Vec3 at = t->position();
    const Quat rot = t->rotation();
    Vec3 fwd = rot.rotate({0, 0, 1});
    const Vec3 right = rot.rotate({1, 0, 0});
    // The truck's own pitch (+ nose down) and roll (+ right side down), in degrees.
    const float truck_pitch = -std::asin(std::clamp(fwd.y, -1.0f, 1.0f)) * to_deg;
    const float truck_roll = -std::asin(std::clamp(right.y, -1.0f, 1.0f)) * to_deg;
    fwd = follow_heading(fwd, dt);
    remember(at);
    const float ease = snap_ ? 1.0f : 1 - std::exp(-steady * dt);
    const float want_roll = view == cab ? std::clamp(truck_roll, -roll_limit, roll_limit) : 0.0f;
    const float want_pitch =
        view == cab ? std::clamp(truck_pitch, -pitch_limit, pitch_limit) : 0.0f;
    roll_ += (want_roll - roll_) * ease;
    pitch_ += (want_pitch - pitch_) * ease;

    const float yaw = std::atan2(heading_.x, heading_.z) * to_deg;
    Vec3 place, look;
    switch (view) {
        case cab: {
            // The eye rides in the cab, turned with the heading (not with every bump).
            const Vec3 side{heading_.z, 0, -heading_.x};
            place = at + side * cab_eye.x + Vec3{0, cab_eye.y, 0} + heading_ * cab_eye.z;
            self.set_position(place);
            self.set_rotation(Quat::euler({pitch_ + 4, yaw, roll_}));
            free_ = place;
            snap_ = false;
            return;
        }
        case high:
            place = at - heading_ * high_back + Vec3{0, high_height, 0};
            look = at + heading_ * high_look_ahead;
            break;
        default: {
            place = chase_place(at, fwd);
            const float lead = std::clamp(yaw_rate_ * look_lead, -0.6f, 0.6f);
            const Vec2 into = turned({fwd.x, fwd.z}, lead);
            look = at + Vec3{0, look_height, 0} + Vec3{into.x, 0, into.y} * look_ahead;
            break;
        }
    }
    const float reach = view == high ? high_height : std::max(distance, 1.0f);
    if (snap_ || (place - free_).length() > 4 * reach)
        free_ = place;
    else
        free_ = free_ + (place - free_) * (1 - std::exp(-follow * dt));

    const Vec3 pos = clear_of_obstacles(*t, dt);
    snap_ = false;
    self.set_position(pos);
    Vec3 dir = look - pos;
    float len = dir.length();
    if (len < 1e-4f) return;
    float look_yaw = std::atan2(dir.x, dir.z) * to_deg;
    float look_pitch = -std::asin(std::clamp(dir.y / len, -1.0f, 1.0f)) * to_deg;
    self.set_rotation(Quat::euler({look_pitch, look_yaw, 0}));
}

// Declared with the engine, which keeps its cameras as Viewpoints (Camera is the only kind).
Camera* Engine::showing_camera() const {
    return static_cast<Camera*>(cameras_.showing());
}

}  // namespace snow
