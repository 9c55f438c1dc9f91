// The help for a new player: its panel shows when the given level starts, until the player
// dismisses it or the `until` object shows (the objective panel, whose button it must not
// cover), on the first start only; after that the pause panel's help button shows it.
#pragma once

#include <cstdint>

#include "platform/core/component.h"
#include "platform/core/handle.h"

class FirstRunHelp : public snow::Component {
  public:
    static constexpr const char* type_name = "FirstRunHelp";
    static void describe(snow::Schema<FirstRunHelp>& s);

    snow::ObjectRef panel;
    snow::ObjectRef until;  // optional
    std::int32_t level = 0;

    void start() override;
    void update() override;
    // Bound to the panel's button.
    void Dismiss();

  private:
    bool first_showing_ = false;
};
