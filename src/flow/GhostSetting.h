// The settings' ghost switch: whether the level's best run drives along as a ghost (saved as
// "Ghost"). Its label says what it is now.
#pragma once

#include "platform/core/component.h"
#include "platform/core/handle.h"
#include "platform/scene/ui.h"

class GhostSetting : public snow::Component {
  public:
    static constexpr const char* type_name = "GhostSetting";
    static void describe(snow::Schema<GhostSetting>& s);

    snow::Ref<snow::Text> label;

    void start() override;
    // Bound to the switch.
    void Toggle();

  private:
    void show();
};
