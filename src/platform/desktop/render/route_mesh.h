// The route on the road (RouteMarks): its chevrons as triangles lying on the ground, each
// vertex x, y, z and how strongly it shows (the marks' fade). Drawn after the terrain, blended
// over it, in the marks' colour.
#pragma once

#include <cstddef>
#include <vector>

namespace snow {
class RouteMarks;
}

namespace snow::desktop {

inline constexpr std::size_t route_vertex_floats = 4;

// Appends the chevrons' triangles to `out`; returns how many.
std::size_t route_marks_mesh(const RouteMarks& marks, std::vector<float>& out);

}  // namespace snow::desktop
