// A map of the roads round the truck, drawn from above in its object's screen rectangle by a
// backend that draws UI (the desktop's UI layer; the headless backend ignores it). Game code
// fills in what it shows every frame: the road network, the current route, the truck and the
// next zone. It turns with the truck (the truck's heading up) or keeps north up.
//
// Scene form: {"type": "Minimap", "range": 320, "north_up": false}
#pragma once

#include <string>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/math.h"

namespace snow {

template <class T>
class Schema;

class Minimap : public Component {
  public:
    static constexpr const char* type_name = "Minimap";
    static void describe(Schema<Minimap>& s);

    // --- scene fields
    float range = 320;      // metres from the truck to the map's edge
    bool north_up = false;  // north (+Z) up; else the truck's heading up
    Color background{0.08f, 0.12f, 0.2f, 0.8f};
    Color road_color{0.85f, 0.88f, 0.92f, 1};
    Color route_color{0, 0.9f, 1, 1};
    Color zone_color{1, 0.82f, 0.4f, 1};
    Color truck_color{0.9f, 0.22f, 0.21f, 1};

    // --- what it shows (x, z on the ground), set by game code
    std::vector<std::vector<Vec2>> roads;
    std::vector<Vec2> route;
    std::vector<Vec2> forks;
    Vec2 truck{};
    float heading = 0;  // degrees, 0 along +Z (north), 90 along +X (east)
    bool has_zone = false;
    Vec2 zone{};
    std::string zone_label;

    // Where a ground point lands in the map, as a fraction of its rectangle from its centre
    // (-0.5 to 0.5 inside, y down), for the map's orientation and range.
    Vec2 to_map(Vec2 ground) const;
    // The rotation of the map in degrees: 0 north up, else -heading.
    float map_turn() const { return north_up ? 0.0f : heading; }
};

}  // namespace snow
