// While a run plays back in the level (RunResults' WATCH): its bar on the screen, with the way
// to change the camera and the button that ends the replay (a fresh run of the level).
#pragma once

#include "platform/core/component.h"
#include "platform/core/handle.h"

class ReplayWatch : public snow::Component {
  public:
    static constexpr const char* type_name = "ReplayWatch";
    static void describe(snow::Schema<ReplayWatch>& s);

    snow::ObjectRef bar;

    void start() override;
    void update() override;

    // Bound to the bar's END button.
    void End();
};
