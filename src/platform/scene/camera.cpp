#include "platform/scene/camera.h"

#include "platform/core/engine.h"
#include "platform/core/schema.h"

namespace snow {

void Camera::describe(Schema<Camera>& s) {
    s.field("depth", &Camera::depth_);
    s.field("field_of_view", &Camera::field_of_view);
    s.field("near_clip", &Camera::near_clip);
    s.field("far_clip", &Camera::far_clip);
}

void Camera::set_depth(float depth) {
    depth_ = depth;
    engine().cameras_changed();
}

void Camera::on_enable() { engine().camera_enabled(*this, true); }

void Camera::on_disable() { engine().camera_enabled(*this, false); }

}  // namespace snow
