// The terrains' heightfields: Bullet's heightfield shape reading a terrain's shared heights in
// place, and rays against them read straight from the heights.
//
// A wheel ray is about a metre long and nearly vertical, so it crosses one cell of the grid,
// two at most. Through Bullet it costs a callback object, a walk set up for rays of any length
// and three vertex reads per triangle, each through a switch on the data's type; read here it
// is four samples and two triangle tests. The answer must be Bullet's own, to the bit, or the
// truck would drive another line: the cells are walked as Bullet walks them, each cell is cut
// along the same diagonal (from its corner at (x, z + 1) to the one at (x + 1, z)), and each
// triangle is tested with the same arithmetic in the same order (float throughout, as Bullet is
// built). A test holds it against Bullet over many rays.
//
// The truck camera's ball along its sight line (a few metres, every frame) is read from the
// heights too. Bullet sweeps it through each triangle under the sweep's bounds by conservative
// advancement, after three vertex reads a triangle; here the cells under the bounds whose four
// samples cannot reach the ball are passed after four reads, and the few left are met exactly.
// It needs no bits of Bullet's: the camera's place moves nothing in the world. A test holds it
// within a millimetre of Bullet's sweep.
#include "platform/physics/bullet_world.h"

namespace snow::bullet {

std::shared_ptr<Ground> Grounds::for_terrain(Terrain& t) {
    const std::shared_ptr<const TerrainHeights>& heights = t.shared_heights();
    for (auto& g : grounds_)
        if (g->heights == heights) return g;
    while (grounds_.size() >= kept) {
        auto unused = std::find_if(grounds_.begin(), grounds_.end(),
                                   [](const auto& g) { return g.use_count() == 1; });
        if (unused == grounds_.end()) break;
        grounds_.erase(unused);
    }
    const int n = heights->resolution;
    auto g = std::make_shared<Ground>();
    g->heights = heights;
    g->lo = heights->min;
    g->hi = std::max(heights->max, g->lo + 0.01f);
    g->cell = t.cell_size();
    g->shape = std::make_unique<btHeightfieldTerrainShape>(n, n, heights->samples.data(), g->lo,
                                                           g->hi, 1, false);
    g->shape->setLocalScaling(btVector3(g->cell, 1, g->cell));
    g->shape->buildAccelerator(Ground::accelerator_chunk);
    grounds_.push_back(g);
    return g;
}

namespace {

// The grid as Bullet's heightfield sees it: x and z counted in cells from the corner of the
// square, y in metres from the middle of the height range.
struct Grid {
    const float* h;
    int n;  // samples per side
    btScalar cell;
    btScalar half;  // (n - 1) / 2, the centre in cells
    btScalar mid;   // the middle of the height range

    // A sample's place in the shape's frame.
    btVector3 vertex(int x, int z) const {
        const btScalar height = h[static_cast<std::size_t>(z) * static_cast<std::size_t>(n) +
                                  static_cast<std::size_t>(x)];
        return btVector3(-half + static_cast<btScalar>(x), height - mid,
                         -half + static_cast<btScalar>(z)) *
               btVector3(cell, 1, cell);
    }
};

// The segment's nearest crossing of triangles, each tested as Bullet's ray callback tests one:
// the crossing of the triangle's plane, then the point against each edge with a tolerance that
// grows with the triangle.
struct Segment {
    btVector3 from, to;
    btScalar best;  // the nearest fraction so far
    btVector3 normal{0, 1, 0};
    bool hit = false;

    void triangle(const btVector3& a, const btVector3& b, const btVector3& c) {
        btVector3 n = (b - a).cross(c - a);
        const btScalar plane = a.dot(n);
        const btScalar above_from = n.dot(from) - plane;
        const btScalar above_to = n.dot(to) - plane;
        if (above_from * above_to >= btScalar(0)) return;  // both on one side
        const btScalar t = above_from / (above_from - above_to);
        if (!(t < best)) return;
        const btScalar tolerance = n.length2() * btScalar(-0.0001);
        btVector3 p;
        p.setInterpolate3(from, to, t);
        const btVector3 ap = a - p, bp = b - p;
        if (!(ap.cross(bp).dot(n) >= tolerance)) return;
        const btVector3 cp = c - p;
        if (!(bp.cross(cp).dot(n) >= tolerance)) return;
        if (!(cp.cross(ap).dot(n) >= tolerance)) return;
        n.normalize();
        best = t;
        normal = above_from <= btScalar(0) ? -n : n;  // seen from below: the face turned back
        hit = true;
    }

    void cell(const Grid& g, int x, int z) {
        if (x < 0 || z < 0 || x >= g.n - 1 || z >= g.n - 1) return;
        const btVector3 v00 = g.vertex(x, z), v01 = g.vertex(x, z + 1);
        const btVector3 v10 = g.vertex(x + 1, z), v11 = g.vertex(x + 1, z + 1);
        triangle(v00, v01, v10);
        triangle(v10, v01, v11);
    }
};

// Where a walk along x or z first crosses a line of the grid, in flat distance, and how much
// further each next one is.
struct Lane {
    int step = 0;
    btScalar next, every;

    Lane(btScalar start, btScalar direction) {
        constexpr btScalar never = 9999999;
        step = direction > 0 ? 1 : direction < 0 ? -1 : 0;
        every = step != 0 ? btScalar(1) / std::fabs(direction) : never;
        if (step > 0)
            next = (std::ceil(start) - start) * every;
        else if (step < 0)
            next = (start - std::floor(start)) * every;
        else
            next = never;
    }
};

// The cells under the segment from `begin` to `end` (grid coordinates), in order along it.
template <class Visit>
void walk_cells(const btVector3& begin, const btVector3& end, Visit&& visit) {
    if (begin.distance(end) < 0.0001) return;  // too short to meet anything
    btScalar dx = end.x() - begin.x(), dz = end.z() - begin.z();
    const btScalar flat = std::sqrt(dx * dx + dz * dz);
    if (flat < 0.0001) {
        dx = dz = 0;  // vertical
    } else {
        dx /= flat;
        dz /= flat;
    }
    Lane across_x(begin.x(), dx), across_z(begin.z(), dz);
    int x = static_cast<int>(std::floor(begin.x())), z = static_cast<int>(std::floor(begin.z()));
    // Starting on a line: the first crossing is the next one, and going back from it the walk
    // starts in the cell behind.
    if (across_x.next == 0) {
        across_x.next += across_x.every;
        if (across_x.step < 0) --x;
    }
    if (across_z.next == 0) {
        across_z.next += across_z.every;
        if (across_z.step < 0) --z;
    }
    for (;;) {
        const int cell_x = x, cell_z = z;
        btScalar crossed;
        if (across_x.next < across_z.next) {
            x += across_x.step;
            crossed = across_x.next;
            across_x.next += across_x.every;
        } else {
            z += across_z.step;
            crossed = across_z.next;
            across_z.next += across_z.every;
        }
        visit(cell_x, cell_z);
        if (crossed > flat) return;
    }
}

// The point of triangle abc nearest to p (Ericson, Real-Time Collision Detection, 5.1.5).
btVector3 nearest_on_triangle(const btVector3& p, const btVector3& a, const btVector3& b,
                              const btVector3& c) {
    const btVector3 ab = b - a, ac = c - a, ap = p - a;
    const btScalar d1 = ab.dot(ap), d2 = ac.dot(ap);
    if (d1 <= 0 && d2 <= 0) return a;
    const btVector3 bp = p - b;
    const btScalar d3 = ab.dot(bp), d4 = ac.dot(bp);
    if (d3 >= 0 && d4 <= d3) return b;
    const btScalar vc = d1 * d4 - d3 * d2;
    if (vc <= 0 && d1 >= 0 && d3 <= 0) return a + ab * (d1 / (d1 - d3));
    const btVector3 cp = p - c;
    const btScalar d5 = ab.dot(cp), d6 = ac.dot(cp);
    if (d6 >= 0 && d5 <= d6) return c;
    const btScalar vb = d5 * d2 - d1 * d6;
    if (vb <= 0 && d2 >= 0 && d6 <= 0) return a + ac * (d2 / (d2 - d6));
    const btScalar va = d3 * d6 - d5 * d4;
    if (va <= 0 && d4 - d3 >= 0 && d5 - d6 >= 0)
        return b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
    const btScalar denom = 1 / (va + vb + vc);
    return a + ab * (vb * denom) + ac * (vc * denom);
}

// A ball whose centre moves from the origin along `d`: the first touch of each triangle (its
// corners given from the ball's start, so that the sums stay small), the nearest kept.
struct Ball {
    btVector3 d;
    btScalar reach;  // the ball's radius and Bullet's millimetre
    btScalar best;   // the nearest fraction so far
    btVector3 normal{0, 1, 0};
    bool hit = false;

    void triangle(const btVector3& a, const btVector3& b, const btVector3& c) {
        const btScalar r2 = reach * reach;
        const btVector3 start(0, 0, 0);
        const btVector3 out = start - nearest_on_triangle(start, a, b, c);
        if (out.length2() <= r2) {
            // Touching already: Bullet takes it when the ball moves in, and passes it else.
            if (out.dot(d) < 0) take(0, out.length2() > 0 ? out : -d);
            return;
        }
        btScalar t = best;
        const btVector3 face = (b - a).cross(c - a);
        const btScalar area = face.length();
        if (area > btScalar(1e-12)) {
            btVector3 n = face / area;
            btScalar above = -a.dot(n);  // the start's distance from the triangle's plane
            if (above < 0) {
                n = -n;
                above = -above;
            }
            const btScalar closing = -n.dot(d);
            if (closing > 0 && above > reach) {
                const btScalar at = (above - reach) / closing;
                if (at < t) {
                    const btVector3 p = d * at - n * reach;  // where it meets the plane
                    if ((b - a).cross(p - a).dot(face) >= 0 &&
                        (c - b).cross(p - b).dot(face) >= 0 && (a - c).cross(p - c).dot(face) >= 0)
                        t = at;  // inside the face: nothing of the triangle comes sooner
                }
            }
        }
        edge(a, b, r2, t);
        edge(b, c, r2, t);
        edge(c, a, r2, t);
        corner(a, r2, t);
        corner(b, r2, t);
        corner(c, r2, t);
        if (t < best) {
            const btVector3 centre = d * t;
            take(t, centre - nearest_on_triangle(centre, a, b, c));
        }
    }

    // The ball's side meeting the edge from p to q, between its ends (its ends are corners).
    void edge(const btVector3& p, const btVector3& q, btScalar r2, btScalar& t) const {
        const btVector3 e = q - p, m = -p;
        const btScalar ee = e.length2();
        if (ee <= 0) return;
        const btScalar me = m.dot(e), de = d.dot(e);
        const btVector3 m_side = m - e * (me / ee), d_side = d - e * (de / ee);
        const btScalar a = d_side.length2();
        const btScalar half_b = m_side.dot(d_side);
        const btScalar c = m_side.length2() - r2;
        // Moving along the edge, or already as near as the ball reaches: the corners meet it.
        if (a <= btScalar(1e-12) || c <= 0 || half_b >= 0) return;
        const btScalar disc = half_b * half_b - a * c;
        if (disc < 0) return;
        const btScalar at = (-half_b - std::sqrt(disc)) / a;
        if (at < 0 || at >= t) return;
        const btScalar along = (me + at * de) / ee;
        if (along >= 0 && along <= 1) t = at;
    }

    void corner(const btVector3& v, btScalar r2, btScalar& t) const {
        const btVector3 m = -v;
        const btScalar a = d.length2(), half_b = m.dot(d), c = m.length2() - r2;
        if (c <= 0 || half_b >= 0) return;
        const btScalar disc = half_b * half_b - a * c;
        if (disc < 0) return;
        const btScalar at = (-half_b - std::sqrt(disc)) / a;
        if (at >= 0 && at < t) t = at;
    }

    void take(btScalar t, const btVector3& out) {
        best = t;
        normal = out.normalized();
        hit = true;
    }
};

}  // namespace

Ground::RayAnswer Ground::ball(const btVector3& from, const btVector3& to, btScalar radius,
                               btScalar closest) const {
    const Grid g{heights->samples.data(), heights->resolution, cell,
                 static_cast<btScalar>(heights->resolution - 1) / btScalar(2),
                 btScalar(0.5) * (lo + hi)};
    Ball b{to - from, radius + btScalar(0.001), closest};
    btVector3 low = from, high = from;
    low.setMin(to);
    high.setMax(to);
    const btVector3 reach(b.reach, b.reach, b.reach);
    low -= reach;
    high += reach;
    const int last = g.n - 2;  // the last cell along each side
    const auto cell_of = [&](btScalar v) {
        return static_cast<int>(std::floor(v / cell + g.half));
    };
    const int x0 = std::max(cell_of(low.x()), 0), x1 = std::min(cell_of(high.x()), last);
    const int z0 = std::max(cell_of(low.z()), 0), z1 = std::min(cell_of(high.z()), last);
    // Heights as samples (the shape's frame is the middle of the range lower).
    const btScalar floor_y = low.y() + g.mid, top_y = high.y() + g.mid;
    for (int z = z0; z <= z1; ++z) {
        const float* row = g.h + static_cast<std::size_t>(z) * static_cast<std::size_t>(g.n);
        const float* next = row + g.n;
        for (int x = x0; x <= x1; ++x) {
            const float h00 = row[x], h10 = row[x + 1], h01 = next[x], h11 = next[x + 1];
            if (std::max(std::max(h00, h10), std::max(h01, h11)) < floor_y ||
                std::min(std::min(h00, h10), std::min(h01, h11)) > top_y)
                continue;
            const btVector3 v00 = g.vertex(x, z) - from, v01 = g.vertex(x, z + 1) - from;
            const btVector3 v10 = g.vertex(x + 1, z) - from, v11 = g.vertex(x + 1, z + 1) - from;
            b.triangle(v00, v01, v10);
            b.triangle(v10, v01, v11);
        }
    }
    return {.walked = true, .hit = b.hit, .fraction = b.best, .normal = b.normal};
}

Ground::RayAnswer Ground::ray(const btVector3& from, const btVector3& to, btScalar closest) const {
    const Grid g{heights->samples.data(), heights->resolution, cell,
                 static_cast<btScalar>(heights->resolution - 1) / btScalar(2),
                 btScalar(0.5) * (lo + hi)};
    // In cells from the corner, as Bullet walks them.
    const btVector3 scale(cell, 1, cell);
    const btVector3 corner(btScalar(0.5) * static_cast<btScalar>(heights->resolution - 1), g.mid,
                           btScalar(0.5) * static_cast<btScalar>(heights->resolution - 1));
    const btVector3 begin = from / scale + corner, end = to / scale + corner;
    Segment s{from, to, closest};
    const int begin_x = static_cast<int>(std::floor(begin.x()));
    const int begin_z = static_cast<int>(std::floor(begin.z()));
    if (begin_x == static_cast<int>(std::floor(end.x())) &&
        begin_z == static_cast<int>(std::floor(end.z()))) {
        s.cell(g, begin_x, begin_z);
    } else {
        const btVector3 d = end - begin;
        const auto chunk = static_cast<btScalar>(accelerator_chunk);
        if (d.x() * d.x() + d.z() * d.z() >= chunk * chunk) return {.walked = false};
        walk_cells(begin, end, [&](int x, int z) { s.cell(g, x, z); });
    }
    return {.walked = true, .hit = s.hit, .fraction = s.best, .normal = s.normal};
}

// Bullet meets each box of a body with the ground by walking every cell under the box's bounds
// and reading the three corners of both its triangles, to find in most steps that the truck's
// chassis rides a metre above all of them. When that is so, and the box has no contact with
// the ground to refresh, Bullet's pass would change nothing, so it is left out: the box's
// bounds (as Bullet makes them, plus a margin for rounding) against the highest sample under
// them. Bullet's cache for the pair stays as it is, so that the step after, when the box comes
// down, goes on from it exactly as Bullet's own would.
bool Ground::clear_of(const btCollisionObject& body, const btCollisionObject& ground,
                      const btBroadphasePair& pair, btManifoldArray& scratch) const {
    constexpr btScalar slack = 0.05f;  // metres: far more than the rounding of a bound
    if (!pair.m_algorithm) return false;
    const auto* compound = body.getCollisionShape();
    if (compound->getShapeType() != COMPOUND_SHAPE_PROXYTYPE) return false;
    const auto& boxes = static_cast<const btCompoundShape&>(*compound);
    // One cache for each box: Bullet keeps a box's until its bounds leave the ground's.
    scratch.resize(0);
    pair.m_algorithm->getAllContactManifolds(scratch);
    if (scratch.size() != boxes.getNumChildShapes()) return false;
    for (int i = 0; i < scratch.size(); ++i)
        if (scratch[i]->getNumContacts() > 0) return false;
    btVector3 ground_lo, ground_hi;
    ground.getCollisionShape()->getAabb(ground.getWorldTransform(), ground_lo, ground_hi);
    const btVector3 origin = ground.getWorldTransform().getOrigin();
    const int n = heights->resolution;
    const btScalar half = static_cast<btScalar>(n - 1) / 2;
    const float* h = heights->samples.data();
    for (int i = 0; i < boxes.getNumChildShapes(); ++i) {
        btVector3 box_lo, box_hi;
        boxes.getChildShape(i)->getAabb(body.getWorldTransform() * boxes.getChildTransform(i),
                                        box_lo, box_hi);
        for (int axis = 0; axis < 3; ++axis)
            if (box_lo[axis] - slack < ground_lo[axis] || box_hi[axis] + slack > ground_hi[axis])
                return false;
        // The samples Bullet's walk reads for the box (it rounds the bounds to the nearest
        // sample and takes one more each way), and some more.
        const auto first = [&](btScalar v) {
            return std::clamp(static_cast<int>(std::floor(v / cell + half)) - 1, 0, n - 1);
        };
        const auto last = [&](btScalar v) {
            return std::clamp(static_cast<int>(std::ceil(v / cell + half)) + 1, 0, n - 1);
        };
        const int x0 = first(box_lo.x() - origin.x()), x1 = last(box_hi.x() - origin.x());
        const int z0 = first(box_lo.z() - origin.z()), z1 = last(box_hi.z() - origin.z());
        // A sample's height is above the terrain's object, the ground's origin at the middle of
        // the range above that.
        const btScalar clear = box_lo.y() - origin.y() + btScalar(0.5) * (lo + hi) - slack;
        for (int z = z0; z <= z1; ++z) {
            const float* row = h + static_cast<std::size_t>(z) * static_cast<std::size_t>(n);
            for (int x = x0; x <= x1; ++x)
                if (!(row[x] < clear)) return false;
        }
    }
    return true;
}

}  // namespace snow::bullet
