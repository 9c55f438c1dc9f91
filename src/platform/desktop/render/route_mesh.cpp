#include "platform/desktop/render/route_mesh.h"

#include <algorithm>

#include "platform/core/math.h"
#include "platform/scene/route_marks.h"

namespace snow::desktop {

std::size_t route_marks_mesh(const RouteMarks& marks, std::vector<float>& out) {
    std::size_t triangles = 0;
    const float spacing = std::max(marks.spacing, 0.5f);
    const float half = marks.width / 2, arm = marks.thickness;
    Vec3 at;
    Vec2 d;
    for (float a = marks.first; marks.at(a, at, d); a += spacing) {
        const float strength = marks.strength(a);
        if (strength <= 0.01f) continue;
        // A V pointing along the route: the tip ahead, the two arms back to either side. Each
        // arm is a quad from its outer end to the tip, `arm` wide along the route.
        const Vec3 ahead{d.x, 0, d.y}, side{d.y, 0, -d.x};  // side: to the right
        const Vec3 up{0, marks.lift, 0};
        const Vec3 tip = at + ahead * (marks.length / 2) + up;
        for (float s : {-1.0f, 1.0f}) {
            const Vec3 end = at - ahead * (marks.length / 2) + side * (s * half) + up;
            const Vec3 q[4] = {end, end - ahead * arm, tip - ahead * arm, tip};
            for (int k : {0, 1, 2, 0, 2, 3}) {
                out.insert(out.end(), {q[k].x, q[k].y, q[k].z, strength});
            }
            triangles += 2;
        }
    }
    return triangles;
}

}  // namespace snow::desktop
