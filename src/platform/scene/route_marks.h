// Chevrons on the ground along a path: the way to go, drawn on the road. Game code (the game's
// RouteGuide) fills `path` every frame with the next stretch of the route; a backend that draws
// the 3D view lays a chevron every `spacing` metres along it, pointing along it, after the
// terrain, fading out between `fade_from` and `fade_to` metres along the path. The headless
// backend ignores them.
//
// Scene form: {"type": "RouteMarks", "color": "#00e5ffd0", "spacing": 9}
#pragma once

#include <vector>

#include "platform/core/component.h"
#include "platform/core/math.h"

namespace snow {

template <class T>
class Schema;

class RouteMarks : public Component {
  public:
    static constexpr const char* type_name = "RouteMarks";
    static void describe(Schema<RouteMarks>& s);

    // --- scene fields
    Color color{0, 0.9f, 1, 0.85f};  // alpha: at full strength
    float spacing = 9;               // m from one chevron to the next
    float width = 3.6f;              // m across the road, tip to tail of the two arms
    float length = 2.6f;             // m along it
    float thickness = 0.55f;         // m, each arm's width
    float lift = 0.08f;              // m above the ground
    float fade_from = 110;           // m along the path: full strength before, none at fade_to
    float fade_to = 170;

    // --- what it shows, set by game code
    // Points on the ground (x, the ground's height, z), from nearest to farthest.
    std::vector<Vec3> path;
    // m along the path to the first chevron, so that the chevrons stay where they are on the
    // road while the path's start moves with the truck.
    float first = 0;

    // Where the chevrons go: `along` metres along the path, the point and the unit direction
    // on the ground there; false past the path's end.
    bool at(float along, Vec3& point, Vec2& direction) const;
    // How strongly a chevron `along` metres along the path shows, 0 to 1.
    float strength(float along) const;
};

}  // namespace snow
