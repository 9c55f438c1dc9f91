// A message that goes by itself: each time its object is enabled, the object is deactivated
// again `seconds` of game time later (a paused game keeps it up until it runs again).
#pragma once

#include "platform/core/component.h"

class AutoHide : public snow::Component {
  public:
    static constexpr const char* type_name = "AutoHide";
    static void describe(snow::Schema<AutoHide>& s);

    float seconds = 3;

    void on_enable() override;

  private:
    snow::Sequence hide();
};
