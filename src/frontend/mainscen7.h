// The main menu's controller. It also holds the selected level, which carries the menu's
// choice into the gameplay scene for the rest of the run.
#pragma once

#include <cstdint>

#include "platform/component.h"

class mainscen7 : public snow::Component {
public:
    static constexpr const char* type_name = "mainscen7";
    static void describe(snow::Schema<mainscen7>& s);

    // The selected level, 0 to 9 while a level is played (the player sees L + 1); 0 at app
    // start, never stored.
    static std::int32_t Levelno;
};
