// Turns its object steadily about its own vertical axis, `speed` degrees per second of scaled
// game time (intro camera pans, turntables).
#pragma once

#include "platform/core/component.h"

class camrotan : public snow::Component {
  public:
    static constexpr const char* type_name = "camrotan";
    static void describe(snow::Schema<camrotan>& s);

    // Every frame: the turn for this frame's scaled time.
    void update() override;

    float speed = 0;
};
