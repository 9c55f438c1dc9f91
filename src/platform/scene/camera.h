// Cameras. Of the enabled cameras on active objects, the one with the highest depth is the
// one that shows (of equals, the one enabled first); the engine traces each change.
#pragma once

#include "platform/core/component.h"

namespace snow {

template <class T>
class Schema;

class Camera : public Component {
public:
    static constexpr const char* type_name = "Camera";
    static void describe(Schema<Camera>& s);

    float depth() const { return depth_; }
    void set_depth(float depth);

    // Register with the engine while enabled on an active object.
    void on_enable() override;
    void on_disable() override;

    float field_of_view = 60;  // vertical, degrees
    float near_clip = 0.3f;
    float far_clip = 2000;

private:
    float depth_ = 0;
};

}  // namespace snow
