// Tyre tracks in the snow: where a tyre touched the ground, a point once it has gone `spacing`
// metres (at least; a frame's travel), the last `max_points` kept; drawn as a strip that
// darkens what is under it (the terrain keeps its own light and shadow), fading out towards
// the oldest end. A tyre off the ground, or a gap over `gap` metres (a slow frame), starts a
// new strip; a jump over `jump` metres (a truck placed at a start) starts over.
#pragma once

#include <cstddef>
#include <vector>

#include "platform/core/math.h"

namespace snow::desktop {

class TyreTrack {
  public:
    static constexpr float spacing = 0.4f;  // metres between points, at least
    static constexpr float gap = 3.0f;      // metres from the last point: farther, a new strip
    static constexpr float jump = 25.0f;    // metres from the last point: farther, starts over
    static constexpr std::size_t max_points = 400;
    static constexpr float half_width = 0.2f;  // metres either side of the tyre's middle
    static constexpr float lift = 0.03f;       // metres above the ground it is drawn at

    // Where the tyre meets the ground this frame and the way across it (a unit vector towards
    // the axle's other tyre, so the strip lies on a side slope), or that it is off the ground.
    void touch(const Vec3& contact, const Vec3& across, bool on_ground);
    // Appends two triangles per pair of neighbouring points of one strip to `out`, each corner
    // `vertex_floats` floats: x, y, z, how strongly it darkens (1 at the newest point, falling
    // to 0 at the `max_points`th) and which side it is on (-1 or 1). Returns the triangles
    // appended.
    static constexpr std::size_t vertex_floats = 5;
    std::size_t mesh(std::vector<float>& out) const;
    std::size_t points() const { return count_; }
    void clear();

  private:
    struct Point {
        Vec3 at;
        Vec3 across;
        bool starts = true;  // the first of a strip
    };
    const Point& point(std::size_t i) const;  // 0 is the oldest
    std::vector<Point> ring_;
    std::size_t first_ = 0, count_ = 0;
    bool lifted_ = true;  // off the ground since the last point
};

}  // namespace snow::desktop
