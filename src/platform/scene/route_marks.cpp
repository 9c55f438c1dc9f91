/*
 * Measures along a route's path on the ground and says how strongly a mark at that distance shows,
 * both in metres from the path's first point.
 */
#include "platform/scene/route_marks.h"

#include <algorithm>
#include <cmath>

#include "platform/core/schema.h"

namespace snow {

void RouteMarks::describe(Schema<RouteMarks>& s) {
    s.field("color", &RouteMarks::color);
    s.field("spacing", &RouteMarks::spacing);
    s.field("width", &RouteMarks::width);
    s.field("length", &RouteMarks::length);
    s.field("thickness", &RouteMarks::thickness);
    s.field("lift", &RouteMarks::lift);
    s.field("fade_from", &RouteMarks::fade_from);
    s.field("fade_to", &RouteMarks::fade_to);
}

// Lengths count x and z only; height is interpolated. With points (0,0,0), (0,0,10) and (0,2,20),
// along 15 gives (0,1,15) and direction (0,1). On false, point and direction are left untouched.
bool RouteMarks::at(float along, Vec3& point, Vec2& direction) const {
    if (path.size() < 2 || along < 0) return false;
    float run = 0;
    for (std::size_t i = 0; i + 1 < path.size(); ++i) {
        const Vec3 a = path[i], b = path[i + 1];
        const Vec2 d{b.x - a.x, b.z - a.z};
        const float len = snow::length(d);
        // A repeated point would otherwise divide by zero below.
        if (len < 1e-4f) continue;
        if (along <= run + len) {
            const float t = (along - run) / len;
            point = a + (b - a) * t;
            direction = d * (1 / len);
            return true;
        }
        run += len;
    }
    return false;
}

float RouteMarks::strength(float along) const {
    // The floor keeps the division defined when both fades are equal. With 110 and 170, along 140
    // gives 0.5.
    const float span = std::max(fade_to - fade_from, 1e-3f);
    const float far = std::clamp((fade_to - along) / span, 0.0f, 1.0f);
    // The nearest fade out over a spacing as the truck reaches them, rather than vanish under it.
    const float near = std::clamp(along / std::max(spacing, 1e-3f), 0.0f, 1.0f);
    return far * near;
}

}  // namespace snow
