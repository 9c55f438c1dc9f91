#include "platform/physics/terrain.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "platform/core/engine.h"
#include "platform/core/schema.h"

namespace snow {

using nlohmann::json;

namespace {
constexpr std::int32_t max_resolution = 4097;
constexpr float hill_wavelength = 256;  // metres, the largest octave
constexpr int octaves = 5;

std::uint32_t hash(std::int32_t x, std::int32_t z, std::int32_t seed) {
    std::uint32_t h = static_cast<std::uint32_t>(x) * 0x8da6b343u ^
                      static_cast<std::uint32_t>(z) * 0xd8163841u ^
                      static_cast<std::uint32_t>(seed) * 0xcb1ab31fu;
    h ^= h >> 16;
    h *= 0x7feb352du;
    h ^= h >> 15;
    h *= 0x846ca68bu;
    h ^= h >> 16;
    return h;
}

float lattice(std::int32_t x, std::int32_t z, std::int32_t seed) {
    return static_cast<float>(hash(x, z, seed) >> 8) * (1.0f / 16777216.0f);
}

float fade(float t) {
    return t * t * t * (t * (t * 6 - 15) + 10);
}

float value_noise(float x, float z, std::int32_t seed) {
    float fx = std::floor(x), fz = std::floor(z);
    auto ix = static_cast<std::int32_t>(fx), iz = static_cast<std::int32_t>(fz);
    float u = fade(x - fx), v = fade(z - fz);
    float a = lattice(ix, iz, seed), b = lattice(ix + 1, iz, seed);
    float c = lattice(ix, iz + 1, seed), d = lattice(ix + 1, iz + 1, seed);
    return (a + (b - a) * u) + ((c + (d - c) * u) - (a + (b - a) * u)) * v;
}

// Rolling hills in [0, 1]: the same numbers for the same seed everywhere.
float hills(float x, float z, std::int32_t seed) {
    float sum = 0, norm = 0, amp = 1, freq = 1 / hill_wavelength;
    for (int o = 0; o < octaves; ++o) {
        sum += amp * value_noise(x * freq, z * freq, seed + o * 1013);
        norm += amp;
        amp *= 0.45f;
        freq *= 2.03f;  // not exactly 2, so octaves do not line up on the lattice
    }
    return sum / norm;
}

float smoothstep(float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    return t * t * (3 - 2 * t);
}

bool finite_number(const json& v) {
    return v.is_number() && std::isfinite(v.get<double>());
}
}  // namespace

bool TerrainRoads::parse(const json& j, TerrainRoads& out, std::string& path, std::string& error) {
    auto bad = [&](std::string p, std::string e) {
        path = std::move(p);
        error = std::move(e);
        return false;
    };
    if (!j.is_array()) return bad("", "expected a list of roads");
    for (std::size_t i = 0; i < j.size(); ++i) {
        std::string rp = "/" + std::to_string(i);
        const json& r = j[i];
        if (!r.is_object()) return bad(rp, "expected {\"width\", \"points\"}");
        TerrainRoad road;
        for (auto& [k, v] : r.items()) {
            if (k == "width") {
                if (!finite_number(v) || v.get<double>() <= 0)
                    return bad(rp + "/width", "expected a width > 0");
                road.width = v.get<float>();
            } else if (k == "shoulder") {
                if (!finite_number(v) || v.get<double>() < 0)
                    return bad(rp + "/shoulder", "expected a shoulder >= 0");
                road.shoulder = v.get<float>();
            } else if (k == "points") {
                if (!v.is_array() || v.size() < 4 || v.size() % 2 != 0 ||
                    !std::all_of(v.begin(), v.end(), finite_number))
                    return bad(rp + "/points", "expected at least two x, z pairs of numbers");
                for (std::size_t n = 0; n < v.size(); n += 2)
                    road.points.push_back({v[n].get<float>(), v[n + 1].get<float>()});
            } else {
                return bad(rp + "/" + k, "unknown field");
            }
        }
        if (road.points.empty()) return bad(rp, "a road needs points");
        out.roads.push_back(std::move(road));
    }
    return true;
}

void Terrain::describe(Schema<Terrain>& s) {
    s.field("size", &Terrain::size);
    s.field("resolution", &Terrain::resolution);
    s.field("height", &Terrain::height);
    s.field("seed", &Terrain::seed);
    s.structured("flatten", &Terrain::flatten, &TerrainRoads::parse);
}

void Terrain::on_enable() {
    heights();
    engine().physics().add_terrain(*this);
    in_world_ = true;
}

void Terrain::on_disable() {
    engine().physics().remove_terrain(*this);
    in_world_ = false;
}

const std::vector<float>& Terrain::heights() {
    if (heights_.empty()) generate();
    return heights_;
}

void Terrain::regenerate() {
    // The world reads the samples in place: it lets go of them first.
    if (in_world_) engine().physics().remove_terrain(*this);
    generate();
    if (in_world_) engine().physics().add_terrain(*this);
}

float Terrain::cell_size() const {
    return size / static_cast<float>(std::max(built_resolution_, 2) - 1);
}

float Terrain::min_height() {
    heights();
    return min_;
}

float Terrain::max_height() {
    heights();
    return max_;
}

void Terrain::generate() {
    const std::int32_t n = std::clamp(resolution, 2, max_resolution);
    if (n != resolution)
        engine().log().error("[physics] " + game_object().path() + ": terrain resolution " +
                             std::to_string(resolution) + " clamped to " + std::to_string(n));
    if (!(size >= 1)) {
        engine().log().error("[physics] " + game_object().path() + ": terrain size " +
                             std::to_string(size) + " raised to 1 m");
        size = 1;
    }
    built_resolution_ = n;
    const auto un = static_cast<std::size_t>(n);
    const float cell = cell_size();
    const float half = size * 0.5f;
    auto sample_x = [&](std::size_t i) { return -half + static_cast<float>(i) * cell; };

    heights_.assign(un * un, 0);
    for (std::size_t j = 0; j < un; ++j)
        for (std::size_t i = 0; i < un; ++i)
            heights_[j * un + i] = height * hills(sample_x(i), sample_x(j), seed);

    // Roads: every sample within reach of a road takes the nearest road's smoothed profile.
    std::vector<float> best(un * un, std::numeric_limits<float>::infinity());
    std::vector<float> target(un * un, 0);
    std::vector<const TerrainRoad*> owner(un * un, nullptr);
    const float step = std::max(cell, 0.5f);
    for (const TerrainRoad& road : flatten.roads) {
        if (road.points.size() < 2) continue;
        // The profile: raw heights along the centreline, averaged over a long window so the
        // road climbs with the hills but not over every bump.
        std::vector<float> seg_start{0};
        for (std::size_t k = 1; k < road.points.size(); ++k) {
            Vec2 a = road.points[k - 1], b = road.points[k];
            seg_start.push_back(seg_start.back() + std::hypot(b.x - a.x, b.y - a.y));
        }
        const float length = seg_start.back();
        const auto count = static_cast<std::size_t>(length / step) + 2;
        const auto radius = static_cast<std::ptrdiff_t>(std::max(3 * road.width, 30.0f) / step);
        // Raw heights run on past both ends along the end directions, so the window is whole
        // at the ends too: a road that ends on another then gets the same profile there as the
        // road it joins, and the two surfaces meet without a step.
        const auto pad = static_cast<std::size_t>(radius);
        std::vector<float> raw(count + 2 * pad);
        std::size_t seg = 0;
        for (std::size_t k = 0; k < raw.size(); ++k) {
            float s = (static_cast<float>(k) - static_cast<float>(pad)) * step;
            float along = std::clamp(s, 0.0f, length);
            while (seg + 2 < seg_start.size() && along > seg_start[seg + 1])
                ++seg;
            float seg_len = seg_start[seg + 1] - seg_start[seg];
            float t = seg_len > 0 ? (along - seg_start[seg]) / seg_len : 0;
            Vec2 a = road.points[seg], b = road.points[seg + 1];
            float x = a.x + (b.x - a.x) * t, z = a.y + (b.y - a.y) * t;
            float beyond = s < 0 ? s : s > length ? s - length : 0;  // metres past an end
            if (beyond != 0 && seg_len > 0) {
                x += (b.x - a.x) / seg_len * beyond;
                z += (b.y - a.y) / seg_len * beyond;
            }
            raw[k] = height * hills(x, z, seed);
        }
        std::vector<double> prefix(raw.size() + 1, 0);
        for (std::size_t k = 0; k < raw.size(); ++k)
            prefix[k + 1] = prefix[k] + raw[k];
        std::vector<float> profile(count);
        for (std::size_t k = 0; k < count; ++k) {
            std::size_t lo = k, hi = k + 2 * pad + 1;  // centred on raw[k + pad]
            profile[k] = static_cast<float>((prefix[hi] - prefix[lo]) / static_cast<double>(hi - lo));
        }
        auto profile_at = [&](float s) {
            float f = std::clamp(s / step, 0.0f, static_cast<float>(count - 1));
            auto k = std::min(static_cast<std::size_t>(f), count - 2);
            float t = f - static_cast<float>(k);
            return profile[k] + (profile[k + 1] - profile[k]) * t;
        };

        const float reach = road.width * 0.5f + road.shoulder;
        for (std::size_t k = 0; k + 1 < road.points.size(); ++k) {
            Vec2 a = road.points[k], b = road.points[k + 1];
            float dx = b.x - a.x, dz = b.y - a.y;
            float len2 = dx * dx + dz * dz;
            auto index_range = [&](float lo, float hi) {
                float f0 = std::floor((lo - reach + half) / cell);
                float f1 = std::ceil((hi + reach + half) / cell);
                auto i0 = static_cast<std::size_t>(std::clamp(f0, 0.0f, static_cast<float>(n - 1)));
                auto i1 = static_cast<std::size_t>(std::clamp(f1, 0.0f, static_cast<float>(n - 1)));
                return std::pair{i0, i1};
            };
            auto [i0, i1] = index_range(std::min(a.x, b.x), std::max(a.x, b.x));
            auto [j0, j1] = index_range(std::min(a.y, b.y), std::max(a.y, b.y));
            for (std::size_t j = j0; j <= j1; ++j) {
                for (std::size_t i = i0; i <= i1; ++i) {
                    float px = sample_x(i) - a.x, pz = sample_x(j) - a.y;
                    float t = len2 > 0 ? std::clamp((px * dx + pz * dz) / len2, 0.0f, 1.0f) : 0;
                    float d = std::hypot(px - dx * t, pz - dz * t);
                    std::size_t idx = j * un + i;
                    if (d >= reach || d >= best[idx]) continue;
                    best[idx] = d;
                    owner[idx] = &road;
                    target[idx] = profile_at(seg_start[k] + t * std::sqrt(len2));
                }
            }
        }
    }
    for (std::size_t idx = 0; idx < heights_.size(); ++idx) {
        const TerrainRoad* road = owner[idx];
        if (!road) continue;
        float edge = best[idx] - road->width * 0.5f;
        float w = edge <= 0 ? 1 : road->shoulder > 0 ? smoothstep(1 - edge / road->shoulder) : 0;
        heights_[idx] += (target[idx] - heights_[idx]) * w;
    }
    auto [lo, hi] = std::minmax_element(heights_.begin(), heights_.end());
    min_ = *lo;
    max_ = *hi;
}

float Terrain::height_at(float x, float z) {
    const auto& h = heights();
    const std::int32_t n = built_resolution_;
    const float cell = cell_size();
    Vec3 origin = game_object().position();
    float gx = std::clamp((x - origin.x + size * 0.5f) / cell, 0.0f, static_cast<float>(n - 1));
    float gz = std::clamp((z - origin.z + size * 0.5f) / cell, 0.0f, static_cast<float>(n - 1));
    auto i = std::min(static_cast<std::int32_t>(gx), n - 2);
    auto j = std::min(static_cast<std::int32_t>(gz), n - 2);
    float fx = gx - static_cast<float>(i), fz = gz - static_cast<float>(j);
    auto at = [&](std::int32_t a, std::int32_t b) {
        return h[static_cast<std::size_t>(b) * static_cast<std::size_t>(n) +
                 static_cast<std::size_t>(a)];
    };
    float h00 = at(i, j), h10 = at(i + 1, j), h01 = at(i, j + 1), h11 = at(i + 1, j + 1);
    // The physics splits each cell along the diagonal from (i+1, j) to (i, j+1).
    float y = fx + fz <= 1 ? h00 + fx * (h10 - h00) + fz * (h01 - h00)
                           : h11 + (1 - fx) * (h01 - h11) + (1 - fz) * (h10 - h11);
    return origin.y + y;
}

}  // namespace snow
