// The splash scene's loader: opens the main menu 4 seconds of game time after the splash
// scene starts, whatever the consent flow and the ad manager are doing.
#pragma once

#include "platform/core/component.h"

class startscen : public snow::Component {
  public:
    static constexpr const char* type_name = "startscen";
    static void describe(snow::Schema<startscen>& s);

    // When the splash scene starts: run scenload.
    void start() override;

  private:
    snow::Sequence scenload();
};
