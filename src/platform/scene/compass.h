// A small arrow on the HUD that points the way to the next objective, drawn in its object's
// screen rectangle by a backend that draws UI (the headless backend ignores it). Game code
// (the game's RouteGuide) turns it every frame; straight up is straight ahead of the view.
//
// Scene form: {"type": "Compass", "color": "#ffd166"}
#pragma once

#include "platform/core/component.h"
#include "platform/core/math.h"

namespace snow {

template <class T>
class Schema;

class Compass : public Component {
  public:
    static constexpr const char* type_name = "Compass";
    static void describe(Schema<Compass>& s);

    // --- scene fields
    Color color{1, 0.82f, 0.4f, 1};
    Color background{0.11f, 0.21f, 0.34f, 0.67f};

    // --- set by game code
    bool pointing = false;  // false: nothing to point at, only the dial shows
    float bearing = 0;      // degrees clockwise from straight ahead of the view
};

}  // namespace snow
