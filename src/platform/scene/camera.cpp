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
    engine().cameras_changed();
}

void Camera::on_enable() {
    engine().camera_enabled(*this, true);
}

void Camera::on_disable() {
    engine().camera_enabled(*this, false);
}

void TruckCamera::describe(Schema<TruckCamera>& s) {
    s.field("target", &TruckCamera::target);
    s.field("view", &TruckCamera::view);
    s.field("distance", &TruckCamera::distance);
    s.field("height", &TruckCamera::height);
    s.field("look_height", &TruckCamera::look_height);
    s.field("follow", &TruckCamera::follow);
    s.field("turn", &TruckCamera::turn);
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

// Turns `from` towards `to` by the fraction of the way that rate and dt give (units kept).
Vec3 ease_heading(Vec3 from, Vec3 to, float rate, float dt) {
    Vec3 h = from + (to - from) * (1 - std::exp(-rate * dt));
    float len = h.length();
    return len > 1e-3f ? h * (1 / len) : to;
}
}  // namespace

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
    fwd.y = 0;
    if (float len = fwd.length(); len > 1e-3f) {
        fwd = fwd * (1 / len);
        const float rate = view == cab ? cab_turn : turn;
        heading_ = snap_ ? fwd : ease_heading(heading_, fwd, rate, dt);
    }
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
            snap_ = false;
            return;
        }
        case high:
            place = at - heading_ * high_back + Vec3{0, high_height, 0};
            look = at + heading_ * high_look_ahead;
            break;
        default:
            place = at - heading_ * distance + Vec3{0, height, 0};
            look = at + Vec3{0, look_height, 0};
            break;
    }
    Vec3 pos = self.position();
    const float reach = view == high ? high_height : std::max(distance, 1.0f);
    if (snap_ || (place - pos).length() > 4 * reach)
        pos = place;
    else
        pos = pos + (place - pos) * (1 - std::exp(-follow * dt));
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
    return static_cast<Camera*>(showing_viewpoint());
}

}  // namespace snow
