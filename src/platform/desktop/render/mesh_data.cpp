/*
 * Turns shapes, height samples and road polylines into plain arrays of floats, bytes and 16-bit
 * indices, with nothing kept between calls. The primitives go through Builder, which stores
 * vertices first and then winds triangles by reading them back. The terrain work runs on square
 * grids of n x n samples, x fastest, with one full grid per level laid end to end.
 * make_terrain_maps fills the finest road level, derives the coarser ones from it, then takes the
 * chunk height ranges. pack_levels squeezes such a stack of grids into the layout level_atlas
 * worked out, so both must be given the same sample count.
 */
#include "platform/desktop/render/mesh_data.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace snow::desktop {

namespace {

// Vertices must be added before the triangles that use them, as triangle() looks their positions
// and normals up in mesh_. Indices are 16 bits wide, so one mesh has room for at most 65536
// vertices.
class Builder {
  public:
    std::uint16_t vertex(const Vec3& p, const Vec3& n) {
        const float len = n.length();
        // A zero-length normal becomes straight up instead of dividing by zero. Callers may pass
        // normals of any length.
        const Vec3 u = len > 0 ? n * (1 / len) : Vec3{0, 1, 0};
        mesh_.vertices.insert(mesh_.vertices.end(), {p.x, p.y, p.z, u.x, u.y, u.z});
        // Counted after the insert: the second vertex brings the array to 12 floats, and 12 / 6 -
        // 1 gives index 1.
        return static_cast<std::uint16_t>(mesh_.vertices.size() / 6 - 1);
    }
    // Winds the triangle to face the way its vertices' normals point.
    void triangle(std::uint16_t a, std::uint16_t b, std::uint16_t c) {
        const Vec3 pa = at(a), pb = at(b), pc = at(c);
        const Vec3 face = (pb - pa).cross(pc - pa);
        // The sum is left unnormalised because only the sign of the dot product below matters.
        const Vec3 normals = normal(a) + normal(b) + normal(c);
        // Swapping two corners reverses the cross product. A dot product of zero, as with a
        // degenerate triangle, keeps the order given.
        if (face.dot(normals) < 0) std::swap(b, c);
        mesh_.indices.insert(mesh_.indices.end(), {a, b, c});
    }
    // The corners must go round the outline, in either direction, since each half is wound on its
    // own. The split runs from a to c.
    void quad(std::uint16_t a, std::uint16_t b, std::uint16_t c, std::uint16_t d) {
        triangle(a, b, c);
        triangle(a, c, d);
    }
    // Moves the mesh out, so this is the last call on a Builder.
    MeshData take() { return std::move(mesh_); }

  private:
    Vec3 at(std::uint16_t i) const {
        const float* v = &mesh_.vertices[static_cast<std::size_t>(i) * 6];
        return {v[0], v[1], v[2]};
    }
    Vec3 normal(std::uint16_t i) const {
        const float* v = &mesh_.vertices[static_cast<std::size_t>(i) * 6 + 3];
        return {v[0], v[1], v[2]};
    }
    MeshData mesh_;
};

constexpr float tau = 2 * std::numbers::pi_v<float>;

}  // namespace

// Each face gets four vertices of its own, so that corners keep flat normals instead of sharing
// one: 24 vertices and 12 triangles.
MeshData unit_box() {
    Builder b;
    const Vec3 axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (int a = 0; a < 3; ++a) {
        // The axes cycle, so u and v always span the face: for a = 1, n is y, u is z and v is x.
        const Vec3 n = axes[a], u = axes[(a + 1) % 3], v = axes[(a + 2) % 3];
        for (float side : {1.0f, -1.0f}) {
            const Vec3 c = n * (0.5f * side), nn = n * side;
            const auto p0 = b.vertex(c - u * 0.5f - v * 0.5f, nn);
            const auto p1 = b.vertex(c + u * 0.5f - v * 0.5f, nn);
            const auto p2 = b.vertex(c + u * 0.5f + v * 0.5f, nn);
            const auto p3 = b.vertex(c - u * 0.5f + v * 0.5f, nn);
            b.quad(p0, p1, p2, p3);
        }
    }
    return b.take();
}

// The rims are stored twice, once with outward normals for the side and once with vertical ones
// for the caps, which keeps the edge sharp. Eight segments give 32 vertices and 28 triangles: 16
// round the side and 6 in each cap.
MeshData unit_cylinder(int segments) {
    Builder b;
    std::vector<std::uint16_t> bottom, top;
    for (int i = 0; i < segments; ++i) {
        const float a = tau * static_cast<float>(i) / static_cast<float>(segments);
        const Vec3 n{std::cos(a), 0, std::sin(a)};
        bottom.push_back(b.vertex({n.x * 0.5f, -0.5f, n.z * 0.5f}, n));
        top.push_back(b.vertex({n.x * 0.5f, 0.5f, n.z * 0.5f}, n));
    }
    for (std::size_t i = 0; i < bottom.size(); ++i) {
        // The last segment joins back to the first vertices, so the seam needs no duplicates.
        const std::size_t j = (i + 1) % bottom.size();
        b.quad(bottom[i], bottom[j], top[j], top[i]);
    }
    for (float y : {0.5f, -0.5f}) {
        std::vector<std::uint16_t> ring;
        for (int i = 0; i < segments; ++i) {
            const float a = tau * static_cast<float>(i) / static_cast<float>(segments);
            // The normal given here is half a unit long and points up or down with y; vertex()
            // brings it to unit length.
            ring.push_back(b.vertex({std::cos(a) * 0.5f, y, std::sin(a) * 0.5f}, {0, y, 0}));
        }
        // A fan from the first rim vertex, with no centre vertex. Testing i + 1 against the size,
        // not i against the size minus 1, keeps an empty ring from wrapping the unsigned value.
        for (std::size_t i = 1; i + 1 < ring.size(); ++i)
            b.triangle(ring[0], ring[i], ring[i + 1]);
    }
    return b.take();
}

// Two pole vertices and stacks - 1 rings between them, so stacks must be at least 2 for
// rings.front() to exist. Four stacks and eight slices give 26 vertices and 48 triangles.
MeshData unit_sphere(int stacks, int slices) {
    Builder b;
    const auto pole_s = b.vertex({0, -0.5f, 0}, {0, -1, 0});
    const auto pole_n = b.vertex({0, 0.5f, 0}, {0, 1, 0});
    std::vector<std::vector<std::uint16_t>> rings;
    for (int s = 1; s < stacks; ++s) {
        const float phi =
            std::numbers::pi_v<float> * static_cast<float>(s) / static_cast<float>(stacks);
        // phi runs from the south pole upwards, so rings.front() lies next to pole_s and
        // rings.back() next to pole_n. With four stacks y is about -0.707, 0 and 0.707.
        const float y = -std::cos(phi), r = std::sin(phi);
        auto& ring = rings.emplace_back();
        for (int i = 0; i < slices; ++i) {
            const float a = tau * static_cast<float>(i) / static_cast<float>(slices);
            const Vec3 n{std::cos(a) * r, y, std::sin(a) * r};
            // On a sphere about the origin the unit normal is also the direction of the position,
            // so half of it is the point at radius 0.5.
            ring.push_back(b.vertex(n * 0.5f, n));
        }
    }
    const auto n = static_cast<std::size_t>(slices);
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t j = (i + 1) % n;
        b.triangle(pole_s, rings.front()[i], rings.front()[j]);
        b.triangle(pole_n, rings.back()[j], rings.back()[i]);
        // With two stacks there is a single ring and this loop adds nothing; the pole triangles
        // alone close the shape.
        for (std::size_t s = 0; s + 1 < rings.size(); ++s)
            b.quad(rings[s][i], rings[s][j], rings[s + 1][j], rings[s + 1][i]);
    }
    return b.take();
}

MeshData unit_plane() {
    Builder b;
    const Vec3 up{0, 1, 0};
    const auto p0 = b.vertex({-0.5f, 0, -0.5f}, up);
    const auto p1 = b.vertex({0.5f, 0, -0.5f}, up);
    const auto p2 = b.vertex({0.5f, 0, 0.5f}, up);
    const auto p3 = b.vertex({-0.5f, 0, 0.5f}, up);
    b.quad(p0, p1, p2, p3);
    return b.take();
}

// The points are whole cell numbers, not metres: two cells give nine points from (0, 0) to (2, 2),
// 18 floats in all.
std::vector<float> chunk_grid(int cells) {
    std::vector<float> grid;
    grid.reserve(static_cast<std::size_t>(cells + 1) * static_cast<std::size_t>(cells + 1) * 2);
    for (int j = 0; j <= cells; ++j)
        for (int i = 0; i <= cells; ++i) {
            grid.push_back(static_cast<float>(i));
            grid.push_back(static_cast<float>(j));
        }
    return grid;
}

// Every stride indexes the same chunk_grid vertices, skipping those between steps. The stride must
// divide cells, or i + stride runs past the row, and (cells + 1)^2 must fit 16-bit indices, so
// cells can be at most 255.
std::vector<std::uint16_t> chunk_indices(int cells, int stride) {
    std::vector<std::uint16_t> idx;
    auto v = [&](int i, int j) { return static_cast<std::uint16_t>(j * (cells + 1) + i); };
    for (int j = 0; j < cells; j += stride)
        for (int i = 0; i < cells; i += stride) {
            // With 4 cells and a stride of 2 a row is 5 points wide, so the first quad has corners
            // 0, 2, 10 and 12.
            const auto v00 = v(i, j), v10 = v(i + stride, j);
            const auto v01 = v(i, j + stride), v11 = v(i + stride, j + stride);
            // Facing +y: (v01 - v00) x (v10 - v00) is up.
            idx.insert(idx.end(), {v00, v01, v10, v10, v01, v11});
        }
    return idx;
}

namespace {

// Makes room for every level but works out only the first; coarser_road_levels fills the rest from
// it. The grid is centred on the origin, with sample 0 at -half and sample n - 1 at +half. n must
// be at least 2, as the cell size divides by n - 1.
void road_distances(TerrainMaps& maps, const TerrainRoads& roads, int n, float size, int levels) {
    const float cell = size / static_cast<float>(n - 1);
    // The roads: for each sample near a road, the distances to the nearest one's edge and
    // centreline (nearest by edge, so a wide road wins over a narrow one it meets), and how
    // far the next road is: where two roads meet or run together their centrelines disagree,
    // so the ruts, which follow a centreline, fade out there.
    const float half = size * 0.5f;
    const auto count = static_cast<std::size_t>(n) * static_cast<std::size_t>(n);
    const float reach = road_reach;
    maps.road_levels = std::max(levels, 1);
    // Starting at the reach means a road counts only where its edge is nearer than that, and
    // samples far from any road keep this value in both distances.
    maps.road.assign(count * road_channels * static_cast<std::size_t>(maps.road_levels), reach);
    // Remembers which road holds each sample, so that the next segment of the same road isn't
    // taken for another road.
    std::vector<int> nearest(count, -1);
    std::vector<float> second(count, reach);  // edge distance of the nearest other road
    float* first_level = maps.road.data();    // the first level: every sample's own
    for (std::size_t r = 0; r < roads.roads.size(); ++r) {
        const TerrainRoad& road = roads.roads[r];
        const float hw = road.width * 0.5f;
        for (std::size_t k = 0; k + 1 < road.points.size(); ++k) {
            const Vec2 a = road.points[k], b = road.points[k + 1];
            const float dx = b.x - a.x, dz = b.y - a.y;
            const float len2 = dx * dx + dz * dz;
            // The samples a segment can affect along one axis: its extent widened by half the
            // road's width and the reach. On a 100 m terrain with 1 m cells, a 4 m wide road from
            // x = 10 to 20 covers samples 50 to 80. Clamping happens in float, before the cast, so
            // a road far outside can't overflow the int.
            auto range = [&](float lo, float hi) {
                const float f0 = std::floor((lo - hw - reach + half) / cell);
                const float f1 = std::ceil((hi + hw + reach + half) / cell);
                return std::pair{static_cast<int>(std::clamp(f0, 0.0f, static_cast<float>(n - 1))),
                                 static_cast<int>(std::clamp(f1, 0.0f, static_cast<float>(n - 1)))};
            };
            const auto [i0, i1] = range(std::min(a.x, b.x), std::max(a.x, b.x));
            const auto [j0, j1] = range(std::min(a.y, b.y), std::max(a.y, b.y));
            for (int j = j0; j <= j1; ++j)
                for (int i = i0; i <= i1; ++i) {
                    const float px = -half + static_cast<float>(i) * cell - a.x;
                    const float pz = -half + static_cast<float>(j) * cell - a.y;
                    // How far along the segment the closest point lies, held to its ends. A
                    // segment of no length uses point a.
                    const float t =
                        len2 > 0 ? std::clamp((px * dx + pz * dz) / len2, 0.0f, 1.0f) : 0;
                    const float ox = px - dx * t, oz = pz - dz * t;
                    const float d = std::hypot(ox, oz);
                    const std::size_t s =
                        static_cast<std::size_t>(j) * static_cast<std::size_t>(n) +
                        static_cast<std::size_t>(i);
                    float* sample = first_level + s * road_channels;
                    const int id = static_cast<int>(r);
                    if (d - hw < sample[0]) {
                        // When another road takes the sample over, the old holder's distance
                        // becomes a candidate for the second nearest. When the same road merely
                        // comes closer, second stays as it was.
                        if (nearest[s] != id) second[s] = std::min(second[s], sample[0]);
                        nearest[s] = id;
                        sample[0] = d - hw;
                        // Signed by the side, so it stays linear across the centreline.
                        sample[1] = dx * oz - dz * ox < 0 ? -d : d;
                    } else if (nearest[s] != id) {
                        second[s] = std::min(second[s], d - hw);
                    }
                }
        }
    }
    for (std::size_t s = 0; s < count; ++s) {
        float* sample = first_level + s * road_channels;
        // The gap between the two nearest roads, with depth inside the nearest counted to 4 m at
        // most. A sample 1 m inside, with another edge 4 m away, has a gap of 5, so f is 0.5 and
        // the ruts show at half. With no other road in reach the gap is 9 and they show fully.
        const float apart = second[s] - std::max(sample[0], -4.0f);
        const float f = std::clamp((apart - 2.0f) / 6.0f, 0.0f, 1.0f);
        sample[2] = f * f * (3 - 2 * f);
    }
}

// Finds the nearest road in a square of samples by searching along x into rows, then along z
// through rows, which takes far fewer reads than visiting the whole square. It needs the first
// level finished by road_distances.
void coarser_road_levels(TerrainMaps& maps, int n) {
    const auto count = static_cast<std::size_t>(n) * static_cast<std::size_t>(n);
    const float reach = road_reach;
    // Coarser levels: each sample takes the nearest road within half a step either way, so a
    // road still shows between the far vertices of a coarse chunk.
    std::vector<float> rows(count * road_channels);
    for (int level = 1; level < maps.road_levels; ++level) {
        // Half the level's step: 1, 2 and 4 samples for levels 1, 2 and 3. Reading from the finest
        // level each time keeps the widening from adding up.
        const int r = 1 << (level - 1);
        const float* src = maps.road.data();  // always from the finest
        float* dst = maps.road.data() + count * road_channels * static_cast<std::size_t>(level);
        auto at = [&](int i, int j) {
            return (static_cast<std::size_t>(j) * static_cast<std::size_t>(n) +
                    static_cast<std::size_t>(i)) *
                   road_channels;
        };
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) {
                // Starting from the sample itself with a strict comparison means it keeps its own
                // values on a tie. The index is tracked, not the distance, so all channels come
                // from one sample.
                std::size_t best = at(i, j);
                for (int k = std::max(0, i - r); k <= std::min(n - 1, i + r); ++k)
                    if (src[at(k, j)] < src[best]) best = at(k, j);
                for (std::size_t c = 0; c < road_channels; ++c)
                    rows[at(i, j) + c] = src[best + c];
            }
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) {
                std::size_t best = at(i, j);
                for (int k = std::max(0, j - r); k <= std::min(n - 1, j + r); ++k)
                    if (rows[at(i, k)] < rows[best]) best = at(i, k);
                // The edge distance takes the nearest found even when the sample has a road of its
                // own; only the other two channels are chosen below.
                dst[at(i, j)] = rows[best];
                // Near a road of its own, a sample keeps its own centreline distance, so the
                // wheel ruts stay where they are.
                const bool own = src[at(i, j)] < reach;
                dst[at(i, j) + 1] = own ? src[at(i, j) + 1] : rows[best + 1];
                dst[at(i, j) + 2] = own ? src[at(i, j) + 2] : rows[best + 2];
            }
    }
}

}  // namespace

namespace {

// The snow's grain at a sample, as the terrain shader had it: an integer hash to 0..1.
float grain(int x, int y, std::int32_t seed) {
    // Unsigned arithmetic, so the products wrap in a defined way, for negative coordinates too.
    std::uint32_t h = (static_cast<std::uint32_t>(x) * 0x9e3779b1u) ^
                      (static_cast<std::uint32_t>(y) * 0x85ebca77u) ^
                      static_cast<std::uint32_t>(seed);
    h ^= h >> 16;
    h *= 0x7feb352du;
    h ^= h >> 15;
    h *= 0x846ca68bu;
    h ^= h >> 16;
    // The top 24 bits fit a float exactly, so the result stays below 1.
    return static_cast<float>(h >> 8) * (1.0f / 16777216.0f);
}

// Rounds to nearest, so 0.5 becomes 128. Values outside 0..1 are held to the ends.
std::uint8_t to_byte(float unit) {
    return static_cast<std::uint8_t>(std::lround(std::clamp(unit, 0.0f, 1.0f) * 255.0f));
}

}  // namespace

// Returns an empty vector when there are fewer than two samples a side or too few heights.
// Otherwise every level holds all n x n samples, even those its chunks skip.
std::vector<std::uint8_t> terrain_ground_map(const std::vector<float>& heights, int samples,
                                             float cell, int levels, std::int32_t seed) {
    const int n = samples;
    std::vector<std::uint8_t> out;
    if (n < 2 || heights.size() < static_cast<std::size_t>(n) * static_cast<std::size_t>(n))
        return out;
    const std::size_t count = static_cast<std::size_t>(n) * static_cast<std::size_t>(n);
    out.resize(count * 4 * static_cast<std::size_t>(std::max(levels, 1)));
    // Reads beyond the border give the border sample, so the slope below needs no special case at
    // the edges.
    auto h = [&](int i, int j) {
        i = std::clamp(i, 0, n - 1);
        j = std::clamp(j, 0, n - 1);
        return heights[static_cast<std::size_t>(j) * static_cast<std::size_t>(n) +
                       static_cast<std::size_t>(i)];
    };
    for (int level = 0; level < std::max(levels, 1); ++level) {
        const int stride = 1 << level;
        // The slope is measured from one step before the sample to one step after. At level 1 with
        // 1 m cells that is 4 m: ground rising 1 m per metre along x gives -4 / 4 = -1, about
        // -0.707 once normalised, stored as 37.
        const float run = 2.0f * static_cast<float>(stride) * cell;
        std::uint8_t* dst = out.data() + count * 4 * static_cast<std::size_t>(level);
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) {
                Vec3 normal{(h(i - stride, j) - h(i + stride, j)) / run, 1.0f,
                            (h(i, j - stride) - h(i, j + stride)) / run};
                normal = normal * (1.0f / normal.length());
                // Half the grain is the sample's own and half is shared by its block of 8 x 8
                // samples, which gives broad patches under the fine speckle. It doesn't depend on
                // the level, so the snow keeps its grain when a chunk changes level.
                const float var =
                    0.5f * grain(i, j, seed) + 0.5f * grain(i / 8 + 7919, j / 8 + 104729, seed);
                std::uint8_t* px =
                    dst + (static_cast<std::size_t>(j) * static_cast<std::size_t>(n) +
                           static_cast<std::size_t>(i)) *
                              4;
                // Only x and z are stored: y is positive in a unit normal, so it follows from the
                // other two.
                px[0] = to_byte(normal.x * 0.5f + 0.5f);
                px[1] = to_byte(normal.z * 0.5f + 0.5f);
                px[2] = to_byte(var);
                px[3] = 255;
            }
    }
    return out;
}

LevelAtlas level_atlas(int samples, int levels) {
    LevelAtlas a;
    int stacked = 0;
    for (int level = 0; level < levels; ++level) {
        const int stride = 1 << level;
        // Steps rounded up, plus the first sample. Six samples at a stride of 2 give (5 + 1) / 2 +
        // 1 = 4 texels, for samples 0, 2, 4 and 5.
        const int side = (samples - 1 + stride - 1) / stride + 1;
        a.side.push_back(side);
        if (level == 0) {
            a.origin.insert(a.origin.end(), {0, 0});
            a.width = a.height = side;
        } else {
            a.origin.insert(a.origin.end(), {a.side[0], stacked});
            stacked += side;
            // Level 1 is the widest of the stacked levels, so it alone sets the width of the
            // right-hand column.
            if (level == 1) a.width += side;
            // The stack can outgrow level 0 on small grids: three samples and three levels have
            // sides 3, 2 and 2, so the height becomes 4.
            a.height = std::max(a.height, stacked);
        }
    }
    return a;
}

namespace {

// Serves both pack_levels overloads. The atlas must come from the same sample count, and maps must
// hold a full grid for each level in it.
template <class T>
std::vector<T> pack_level_maps(const std::vector<T>& maps, int samples, int channels,
                               const LevelAtlas& atlas) {
    const auto n = static_cast<std::size_t>(samples);
    const auto ch = static_cast<std::size_t>(channels);
    // Texels that no level covers, such as those below the stack, stay zero.
    std::vector<T> out(static_cast<std::size_t>(atlas.width) *
                       static_cast<std::size_t>(atlas.height) * ch);
    for (std::size_t level = 0; level < atlas.side.size(); ++level) {
        const T* map = maps.data() + n * n * ch * level;
        const int stride = 1 << level, side = atlas.side[level];
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) {
                // The last texel may step past the grid and then takes the border sample: with six
                // samples and a stride of 2, x = 3 asks for 6 and gets 5.
                const auto sx = static_cast<std::size_t>(std::min(x * stride, samples - 1));
                const auto sy = static_cast<std::size_t>(std::min(y * stride, samples - 1));
                const std::size_t ax =
                    static_cast<std::size_t>(atlas.origin[2 * level]) + static_cast<std::size_t>(x);
                const std::size_t ay = static_cast<std::size_t>(atlas.origin[2 * level + 1]) +
                                       static_cast<std::size_t>(y);
                std::copy_n(map + (sy * n + sx) * ch, ch,
                            out.data() + (ay * static_cast<std::size_t>(atlas.width) + ax) * ch);
            }
    }
    return out;
}

}  // namespace

std::vector<float> pack_levels(const std::vector<float>& maps, int samples, int channels,
                               const LevelAtlas& atlas) {
    return pack_level_maps(maps, samples, channels, atlas);
}

std::vector<std::uint8_t> pack_levels(const std::vector<std::uint8_t>& maps, int samples,
                                      int channels, const LevelAtlas& atlas) {
    return pack_level_maps(maps, samples, channels, atlas);
}

// Too few samples or heights give back default maps, with no levels and no chunks. chunk_cells
// must be positive, as it is divided by.
TerrainMaps make_terrain_maps(const std::vector<float>& heights, int samples, float size,
                              const TerrainRoads& roads, int chunk_cells, int levels) {
    TerrainMaps maps;
    const int n = samples;
    if (n < 2 || heights.size() < static_cast<std::size_t>(n) * static_cast<std::size_t>(n))
        return maps;
    auto h = [&](int i, int j) {
        return heights[static_cast<std::size_t>(j) * static_cast<std::size_t>(n) +
                       static_cast<std::size_t>(i)];
    };
    road_distances(maps, roads, n, size, levels);
    coarser_road_levels(maps, n);

    // Chunk height ranges, with their shared edges.
    const int cells = n - 1;
    // Rounded up, so leftover cells get a chunk of their own: 100 cells in chunks of 64 make 2 a
    // side.
    const int per_side = std::max(1, (cells + chunk_cells - 1) / chunk_cells);
    maps.chunks_per_side = per_side;
    // Infinities of opposite sign let the first height of a chunk replace both bounds.
    maps.chunk_low.assign(static_cast<std::size_t>(per_side) * static_cast<std::size_t>(per_side),
                          std::numeric_limits<float>::infinity());
    maps.chunk_high.assign(maps.chunk_low.size(), -std::numeric_limits<float>::infinity());
    for (int cj = 0; cj < per_side; ++cj)
        for (int ci = 0; ci < per_side; ++ci) {
            const auto c = static_cast<std::size_t>(cj) * static_cast<std::size_t>(per_side) +
                           static_cast<std::size_t>(ci);
            // The end is inclusive because neighbouring chunks share a row of samples; leaving it
            // out could make a range miss the chunk's own far edge. The last chunk stops at the
            // border.
            for (int j = cj * chunk_cells; j <= std::min((cj + 1) * chunk_cells, n - 1); ++j)
                for (int i = ci * chunk_cells; i <= std::min((ci + 1) * chunk_cells, n - 1); ++i) {
                    maps.chunk_low[c] = std::min(maps.chunk_low[c], h(i, j));
                    maps.chunk_high[c] = std::max(maps.chunk_high[c], h(i, j));
                }
        }
    return maps;
}

namespace {

// Value noise in three octaves on a grid that wraps, at texel (x, y): 0..1.
float value_noise(const std::vector<float>& lattice, int x, int y) {
    float sum = 0, weight = 0;
    // Cells of 32, 16, 8 and 4 texels, weighted 1, 1/2, 1/4 and 1/8. Dividing by the summed
    // weights at the end brings the result back to 0..1.
    for (int cell = 32, k = 0; cell >= 4; cell /= 2, ++k) {
        const float fx = static_cast<float>(x) / static_cast<float>(cell);
        const float fy = static_cast<float>(y) / static_cast<float>(cell);
        const int ix = static_cast<int>(fx), iy = static_cast<int>(fy);
        float tx = fx - static_cast<float>(ix), ty = fy - static_cast<float>(iy);
        // Easing the fractions makes the slope zero at cell borders, so the grid doesn't show as
        // creases.
        tx = tx * tx * (3 - 2 * tx);
        ty = ty * ty * (3 - 2 * ty);
        // s is the number of cells across the texture. At x = 250 with 32-texel cells, ix is 7 and
        // its right neighbour is 8 % 8 = 0, which makes the noise tile. The offset o makes each
        // octave read other lattice entries, and the masks rely on detail_size being a power of
        // two.
        const int s = detail_size / cell, o = k * 37;
        auto v = [&](int i, int j) {
            const int px = (((ix + i) % s) * cell + o) & (detail_size - 1);
            const int py = (((iy + j) % s) * cell + o) & (detail_size - 1);
            return lattice[static_cast<std::size_t>(py) * detail_size +
                           static_cast<std::size_t>(px)];
        };
        const float top = v(0, 0) + (v(1, 0) - v(0, 0)) * tx;
        const float bottom = v(0, 1) + (v(1, 1) - v(0, 1)) * tx;
        const float w = 1.0f / static_cast<float>(1 << k);
        sum += (top + (bottom - top) * ty) * w;
        weight += w;
    }
    return sum / weight;
}

}  // namespace

// Fills a lattice of random values, blends them into smooth noise, then stores each texel's height
// and slopes. The generator starts from a fixed state, so the texture is the same on every run.
std::vector<std::uint8_t> detail_noise() {
    std::vector<float> lattice(static_cast<std::size_t>(detail_size * detail_size));
    std::uint32_t state = 0x9e3779b9u;
    for (float& v : lattice) {
        state = state * 1664525u + 1013904223u;
        v = static_cast<float>(state >> 8) * (1.0f / 16777216.0f);
    }
    std::vector<float> value(lattice.size());
    for (int y = 0; y < detail_size; ++y)
        for (int x = 0; x < detail_size; ++x)
            value[static_cast<std::size_t>(y) * detail_size + static_cast<std::size_t>(x)] =
                value_noise(lattice, x, y);
    // The mask wraps -1 to 255 and 256 to 0, so slopes carry on across the tile's border.
    auto at = [&](int x, int y) {
        return value[static_cast<std::size_t>(y & (detail_size - 1)) * detail_size +
                     static_cast<std::size_t>(x & (detail_size - 1))];
    };
    auto byte = [](float v) {
        return static_cast<std::uint8_t>(std::clamp(v * 255.0f + 0.5f, 0.0f, 255.0f));
    };
    std::vector<std::uint8_t> out(lattice.size() * 3);
    for (int y = 0; y < detail_size; ++y)
        for (int x = 0; x < detail_size; ++x) {
            const auto i = static_cast<std::size_t>(y * detail_size + x) * 3;
            out[i] = byte(at(x, y));
            // The difference between the neighbours on either side, scaled so that 0.125 reaches
            // the end of the byte's range; steeper slopes are clamped. No difference gives 0.5,
            // stored as 128.
            out[i + 1] = byte(0.5f + 4.0f * (at(x + 1, y) - at(x - 1, y)));
            out[i + 2] = byte(0.5f + 4.0f * (at(x, y + 1) - at(x, y - 1)));
        }
    return out;
}

}  // namespace snow::desktop
