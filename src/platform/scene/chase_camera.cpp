#include "platform/scene/chase_camera.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/core/engine.h"
#include "platform/core/schema.h"

namespace snow {

namespace {
constexpr float pi = std::numbers::pi_v<float>;
}  // namespace

void ChaseCamera::describe(Schema<ChaseCamera>& s) {
    s.field("target", &ChaseCamera::target);
    s.field("distance", &ChaseCamera::distance);
    s.field("height", &ChaseCamera::height);
    s.field("look_height", &ChaseCamera::look_height);
    s.field("follow", &ChaseCamera::follow);
    s.field("turn", &ChaseCamera::turn);
}

void ChaseCamera::late_update() {
    GameObject* t = target.get();
    if (!t) return;
    GameObject& self = game_object();
    const float dt = static_cast<float>(engine().time().delta_time);
    const Vec3 at = t->position();
    Vec3 fwd = t->rotation().rotate({0, 0, 1});
    fwd.y = 0;
    if (float len = fwd.length(); len > 1e-3f) {
        fwd = fwd * (1 / len);
        if (snap_) {
            heading_ = fwd;
        } else {
            heading_ = heading_ + (fwd - heading_) * (1 - std::exp(-turn * dt));
            if (float h = heading_.length(); h > 1e-3f) heading_ = heading_ * (1 / h);
        }
    }
    Vec3 place = at - heading_ * distance + Vec3{0, height, 0};
    Vec3 pos = self.position();
    // A target that jumped (a level start) is not chased across the map.
    if (snap_ || (place - pos).length() > 4 * std::max(distance, 1.0f))
        pos = place;
    else
        pos = pos + (place - pos) * (1 - std::exp(-follow * dt));
    snap_ = false;
    self.set_position(pos);
    Vec3 look = at + Vec3{0, look_height, 0} - pos;
    float len = look.length();
    if (len < 1e-4f) return;
    float yaw = std::atan2(look.x, look.z) * 180 / pi;
    float pitch = -std::asin(std::clamp(look.y / len, -1.0f, 1.0f)) * 180 / pi;
    self.set_rotation(Quat::euler({pitch, yaw, 0}));
}

}  // namespace snow
