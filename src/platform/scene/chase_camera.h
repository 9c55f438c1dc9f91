// A camera rig that follows a target from behind and above, turning after it smoothly and
// looking at it. The gameplay scene uses TruckCamera (camera.h) instead, whose chase view does
// the same and keeps clear of what stands in the way.
#pragma once

#include "platform/core/component.h"
#include "platform/core/handle.h"
#include "platform/core/math.h"

namespace snow {

template <class T>
class Schema;

// Scene form: {"type": "ChaseCamera", "target": "Truck", "distance": 10, "height": 4}
class ChaseCamera : public Component {
  public:
    static constexpr const char* type_name = "ChaseCamera";
    static void describe(Schema<ChaseCamera>& s);

    void on_enable() override { snap_ = true; }
    void late_update() override;
    // The next late_update jumps to its place instead of gliding there (after a teleport).
    void snap() { snap_ = true; }

    ObjectRef target;
    float distance = 10;  // metres behind
    float height = 4;     // metres above the target
    float look_height = 1.5f;
    float follow = 5;   // 1/s: how fast it closes on its place
    float turn = 2.5f;  // 1/s: how fast it swings round behind a turning target

  private:
    Vec3 heading_{0, 0, 1};
    bool snap_ = true;
};

}  // namespace snow
