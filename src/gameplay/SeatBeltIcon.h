// The HUD's seat-belt icon: whether the belt is fastened or open, as the seat-belt buttons
// last left it (their bindings call Fastened and Opened), and a toggle that presses the one
// of the two that changes it, for the belt's key and controller button. The level manager
// keeps no belt state; this is the screen's. The belt starts open.
#pragma once

#include "platform/core/component.h"
#include "platform/core/handle.h"
#include "platform/core/math.h"
#include "platform/scene/ui.h"

class SeatBeltIcon : public snow::Component {
  public:
    static constexpr const char* type_name = "SeatBeltIcon";
    static void describe(snow::Schema<SeatBeltIcon>& s);

    snow::Ref<snow::Button> belt_on;
    snow::Ref<snow::Button> belt_off;
    snow::Ref<snow::Icon> badge;  // optional: a check when fastened, a warning when open
    snow::Color fastened_color{0.32f, 0.82f, 0.63f, 1};
    snow::Color open_color{1, 0.42f, 0.42f, 1};

    void start() override;

    // Bound to the belt buttons after their own bindings.
    void Fastened();
    void Opened();
    // Presses BELT ON while open, BELT OFF while fastened, whether or not they show.
    void Toggle();

    bool fastened() const { return fastened_; }

  private:
    void show();
    bool fastened_ = false;
};
