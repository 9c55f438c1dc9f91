#include "platform/scene/minimap.h"

#include <cmath>

#include "platform/core/schema.h"

namespace snow {

void Minimap::describe(Schema<Minimap>& s) {
    s.field("range", &Minimap::range);
    s.field("north_up", &Minimap::north_up);
    s.field("background", &Minimap::background);
    s.field("road_color", &Minimap::road_color);
    s.field("route_color", &Minimap::route_color);
    s.field("zone_color", &Minimap::zone_color);
    s.field("truck_color", &Minimap::truck_color);
}

Vec2 Minimap::to_map(Vec2 ground) const {
    const float dx = ground.x - truck.x, dz = ground.y - truck.y;
    const float a = map_turn() * 3.14159265f / 180;
    // Turn the world so that the map's up is the heading (or north): east is right.
    const float c = std::cos(a), s = std::sin(a);
    const float right = dx * c - dz * s;
    const float up = dx * s + dz * c;
    const float span = range > 1 ? 2 * range : 2;
    return {right / span, -up / span};
}

}  // namespace snow
