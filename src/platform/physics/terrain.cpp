#include "platform/physics/terrain.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <mutex>
#include <system_error>
#include <utility>

#include <nlohmann/json.hpp>

#include "platform/core/checksum.h"
#include "platform/core/engine.h"
#include "platform/core/files.h"
#include "platform/core/prefs.h"
#include "platform/core/schema.h"
#include "platform/physics/physics.h"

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

// The same hills for the whole grid, to the bit. Along a row each octave's lattice cell and
// its fade across the cell depend on x alone, so they are worked out once per column; a row
// then takes each octave's lattice cell by cell, hashing the lattice once per cell, and blends
// the run of samples in the cell in one plain loop.
class HillColumns {
  public:
    explicit HillColumns(const std::vector<float>& xs) : xs_(xs.size()) {
        float freq = 1 / hill_wavelength;
        for (int o = 0; o < octaves; ++o) {
            fades_[o].resize(xs_);
            for (std::size_t i = 0; i < xs_; ++i) {
                const float xf = xs[i] * freq, fx = std::floor(xf);
                const auto cell = static_cast<std::int32_t>(fx);
                if (runs_[o].empty() || runs_[o].back().cell != cell) runs_[o].push_back({i, cell});
                fades_[o][i] = fade(xf - fx);
            }
            freq *= 2.03f;
        }
    }

    void row(float z, std::int32_t seed, std::vector<float>& out) const {
        out.assign(xs_, 0);
        float norm = 0, amp = 1, freq = 1 / hill_wavelength;
        for (int o = 0; o < octaves; ++o) {
            const std::int32_t s = seed + o * 1013;
            const float zf = z * freq, fz = std::floor(zf);
            const auto iz = static_cast<std::int32_t>(fz);
            const float v = fade(zf - fz);
            const float* fades = fades_[o].data();
            float* sum = out.data();
            const std::vector<Run>& runs = runs_[o];
            for (std::size_t r = 0; r < runs.size(); ++r) {
                const std::int32_t ix = runs[r].cell;
                const float a = lattice(ix, iz, s), b = lattice(ix + 1, iz, s);
                const float c = lattice(ix, iz + 1, s), d = lattice(ix + 1, iz + 1, s);
                const std::size_t end = r + 1 < runs.size() ? runs[r + 1].first : xs_;
                for (std::size_t i = runs[r].first; i < end; ++i) {
                    const float u = fades[i];
                    sum[i] +=
                        amp * ((a + (b - a) * u) + ((c + (d - c) * u) - (a + (b - a) * u)) * v);
                }
            }
            norm += amp;
            amp *= 0.45f;
            freq *= 2.03f;
        }
        for (float& h : out)
            h /= norm;
    }

  private:
    struct Run {
        std::size_t first;  // the first sample in the cell
        std::int32_t cell;
    };
    std::size_t xs_;
    std::vector<Run> runs_[octaves];
    std::vector<float> fades_[octaves];
};

float smoothstep(float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    return t * t * (3 - 2 * t);
}

bool finite_number(const json& v) {
    return v.is_number() && std::isfinite(v.get<double>());
}

// Every set of fields made so far, newest last, while they take no more than a budget of
// memory (the newest always stays: the scene being played).
struct HeightsKey {
    float size;
    std::int32_t resolution;
    float height;
    std::int32_t seed;
    TerrainRoads roads;
    friend bool operator==(const HeightsKey&, const HeightsKey&) = default;
};

class HeightsCache {
  public:
    // `make` returns the heights and a line on what went wrong with their file on disk (empty
    // when nothing did). That line is handed to the first caller that takes it (`note` not
    // null); one made ahead for a prefetch (`note` null) keeps it for the load.
    template <class Make>
    std::shared_ptr<const TerrainHeights> get(const HeightsKey& key, Make&& make,
                                              std::string* note) {
        std::lock_guard lock(mutex_);
        for (auto it = entries_.begin(); it != entries_.end(); ++it) {
            if (!(it->key == key)) continue;
            auto found = std::move(*it);
            entries_.erase(it);
            entries_.push_back(std::move(found));
            if (note) *note = std::exchange(entries_.back().note, {});
            return entries_.back().heights;
        }
        auto [heights, why] = make();
        // The note goes to the caller when it asks for it, else it is kept for the next load.
        std::string kept;
        (note ? *note : kept) = std::move(why);
        entries_.push_back({key, std::move(heights), std::move(kept)});
        std::size_t bytes = 0;
        for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
            bytes += it->heights->samples.size() * sizeof(float);
            if (bytes > budget && it != entries_.rbegin()) {
                entries_.erase(entries_.begin(), it.base());
                break;
            }
        }
        return entries_.back().heights;
    }

    void clear() {
        std::lock_guard lock(mutex_);
        entries_.clear();
    }

  private:
    static constexpr std::size_t budget = 16u << 20;  // a dozen 513 x 513 grounds
    struct Entry {
        HeightsKey key;
        std::shared_ptr<const TerrainHeights> heights;
        std::string note;
    };
    std::mutex mutex_;
    std::vector<Entry> entries_;
};

HeightsCache& heights_cache() {
    static HeightsCache cache;
    return cache;
}

// The ground kept on disk for the next run, in the data directory's "cache" folder: one file
// per set of fields, named by a hash of them, holding the fields themselves (checked on
// reading), the samples' range, the samples and a checksum of all of them. A file that is
// missing, short, of another version or of other fields is made again; one that cannot be
// written is only missed next time. Anyone may have written the file, so what is read is
// checked as input: the checksum catches accidents, the checks of the range and of every
// sample the rest (a NaN or a height far out of the hills' range breaks the physics world).
namespace disk {
constexpr char magic[8] = {'s', 'n', 'o', 'w', 'g', 'r', 'n', 'd'};
// Of the generator and of the file. 2: the checksum covers the range and the fields.
constexpr std::uint32_t version = 2;

template <class T>
void put(std::string& out, const T& v) {
    out.append(reinterpret_cast<const char*>(&v), sizeof v);
}

template <class T>
T get(const std::string& in, std::size_t at) {
    T v;
    std::memcpy(&v, in.data() + at, sizeof v);
    return v;
}

std::string key_bytes(const HeightsKey& k) {
    std::string out;
    put(out, version);
    put(out, k.size);
    put(out, k.resolution);
    put(out, k.height);
    put(out, k.seed);
    put(out, static_cast<std::uint32_t>(k.roads.roads.size()));
    for (const TerrainRoad& r : k.roads.roads) {
        put(out, r.width);
        put(out, r.shoulder);
        put(out, static_cast<std::uint32_t>(r.points.size()));
        for (const Vec2& p : r.points) {
            put(out, p.x);
            put(out, p.y);
        }
    }
    return out;
}

std::uint64_t fnv1a(const void* data, std::size_t n, std::uint64_t h = 14695981039346656037ull) {
    const auto* b = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < n; ++i)
        h = (h ^ b[i]) * 1099511628211ull;
    return h;
}

// The checksum of bytes [from, to).
std::uint64_t checksum(const std::string& bytes, std::size_t from, std::size_t to) {
    return snow::checksum64(std::string_view(bytes).substr(from, to - from));
}

std::filesystem::path file_for(const std::filesystem::path& dir, const std::string& key) {
    char name[40];
    std::snprintf(name, sizeof name, "ground-%016llx.bin",
                  static_cast<unsigned long long>(fnv1a(key.data(), key.size())));
    return dir / name;
}

// The file: the magic, then (under the checksum) the key's size and the key, the lowest and
// highest sample, the samples; then the checksum.
std::size_t file_size(const std::string& key, std::size_t count) {
    return sizeof magic + sizeof(std::uint32_t) + key.size() + 2 * sizeof(float) +
           count * sizeof(float) + sizeof(std::uint64_t);
}

// The heights the generator can make for `k` lie between 0 and its `height` (the hills are in
// [0, 1] of it, a road levels them to an average of them); a little more for rounding.
bool within_reach(const HeightsKey& k, float lo, float hi) {
    const float slack = 0.01f * std::fabs(k.height) + 0.01f;
    return lo >= std::min(0.0f, k.height) - slack && hi <= std::max(0.0f, k.height) + slack;
}

// The heights in `file`, or null when it is missing or unusable. Why a file that is there
// could not be read goes to `refused` (damage and other versions say nothing: they are only
// made again).
std::shared_ptr<const TerrainHeights> read(const std::filesystem::path& file,
                                           const std::string& key, const HeightsKey& k,
                                           std::string& refused) {
    const auto count =
        static_cast<std::size_t>(k.resolution) * static_cast<std::size_t>(k.resolution);
    const std::size_t size = file_size(key, count);
    const FileText in = read_regular_file(file, size);
    if (in.state == FileText::State::missing) return nullptr;
    if (in.state != FileText::State::read && !in.too_large) {
        refused = in.error;
        return nullptr;
    }
    const std::string& b = in.text;
    if (b.size() != size || std::memcmp(b.data(), magic, sizeof magic) != 0) return nullptr;
    std::size_t at = sizeof magic;
    if (get<std::uint32_t>(b, at) != key.size()) return nullptr;
    at += sizeof(std::uint32_t);
    if (b.compare(at, key.size(), key) != 0) return nullptr;
    at += key.size();
    if (get<std::uint64_t>(b, size - sizeof(std::uint64_t)) !=
        checksum(b, sizeof magic, size - sizeof(std::uint64_t)))
        return nullptr;
    auto out = std::make_shared<TerrainHeights>();
    out->resolution = k.resolution;
    out->min = get<float>(b, at);
    out->max = get<float>(b, at + sizeof(float));
    at += 2 * sizeof(float);
    out->samples.resize(count);
    std::memcpy(out->samples.data(), b.data() + at, count * sizeof(float));
    // The stored range is the samples' own, and the samples are numbers the generator can make.
    float lo = std::numeric_limits<float>::infinity(), hi = -lo;
    for (const float h : out->samples) {
        if (!std::isfinite(h)) return nullptr;
        lo = std::min(lo, h);
        hi = std::max(hi, h);
    }
    if (lo != out->min || hi != out->max || !within_reach(k, lo, hi)) return nullptr;
    return out;
}

std::string write(const std::filesystem::path& file, const std::string& key,
                  const TerrainHeights& h) {
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    if (ec) return ec.message();
    std::string out;
    out.reserve(file_size(key, h.samples.size()));
    out.append(magic, sizeof magic);
    put(out, static_cast<std::uint32_t>(key.size()));
    out += key;
    put(out, h.min);
    put(out, h.max);
    out.append(reinterpret_cast<const char*>(h.samples.data()), h.samples.size() * sizeof(float));
    put(out, checksum(out, sizeof magic, out.size()));
    return replace_file(file, out);
}
}  // namespace disk

std::shared_ptr<const TerrainHeights> make_heights(float size, std::int32_t n, float height,
                                                   std::int32_t seed, const TerrainRoads& flatten);

// The fields as the heights are made from them: the resolution and the size within range.
HeightsKey heights_key(const Terrain& t) {
    return {t.size >= 1 ? t.size : 1.0f, std::clamp(t.resolution, 2, max_resolution), t.height,
            t.seed, t.flatten};
}

// The game data's heights (Terrain::ship_heights_from), set once before any load.
std::filesystem::path& shipped_heights() {
    static std::filesystem::path dir;
    return dir;
}

// Heights kept in this process, else read from the data directory's "cache" folder or the
// game data's, else made (and kept in the data directory's). `note` says what went wrong with
// the data directory's file, if anything; the game data's, made by the build, is only passed
// over when it does not serve.
std::shared_ptr<const TerrainHeights> find_or_make_heights(const HeightsKey& key,
                                                           const std::filesystem::path& data_dir,
                                                           std::string* note) {
    return heights_cache().get(
        key,
        [&] {
            const std::filesystem::path dir = data_dir / "cache";
            const std::string bytes = disk::key_bytes(key);
            const std::filesystem::path file = disk::file_for(dir, bytes);
            std::pair<std::shared_ptr<const TerrainHeights>, std::string> out;
            std::string refused;
            if ((out.first = disk::read(file, bytes, key, refused))) return out;
            if (const std::filesystem::path& shipped = shipped_heights(); !shipped.empty()) {
                std::string passed;
                const std::filesystem::path there = disk::file_for(shipped / "cache", bytes);
                if ((out.first = disk::read(there, bytes, key, passed))) return out;
            }
            out.first = make_heights(key.size, key.resolution, key.height, key.seed, key.roads);
            const std::string unsaved = disk::write(file, bytes, *out.first);
            if (!refused.empty()) {
                out.second = file.string() + ": " + refused + "; made again";
                if (!unsaved.empty()) out.second += ", not kept for the next run (" + unsaved + ")";
            } else if (!unsaved.empty()) {
                out.second = "terrain not kept for the next run: " + unsaved;
            }
            return out;
        },
        note);
}
}  // namespace

bool operator==(const TerrainRoad& a, const TerrainRoad& b) {
    return a.width == b.width && a.shoulder == b.shoulder && a.points == b.points;
}

bool operator==(const TerrainRoads& a, const TerrainRoads& b) {
    return a.roads == b.roads;
}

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
    s.prepare(&Terrain::prepare);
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

void Terrain::forget_made_heights() {
    heights_cache().clear();
}

const std::shared_ptr<const TerrainHeights>& Terrain::shared_heights() {
    if (!heights_) generate();
    return heights_;
}

void Terrain::regenerate() {
    // The world reads the samples in place: it lets go of them first.
    if (in_world_) engine().physics().remove_terrain(*this);
    generate();
    if (in_world_) engine().physics().add_terrain(*this);
}

float Terrain::cell_size() const {
    return size / static_cast<float>(std::max(samples_per_side(), 2) - 1);
}

float Terrain::min_height() {
    return shared_heights()->min;
}

float Terrain::max_height() {
    return shared_heights()->max;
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
    // The data directory is where the preference store keeps its file.
    std::string why;
    heights_ =
        find_or_make_heights(heights_key(*this), engine().prefs().file().parent_path(), &why);
    if (!why.empty()) engine().log().info("[physics] " + why);
}

void Terrain::prepare(const Terrain& t, const std::filesystem::path& data_dir) {
    find_or_make_heights(heights_key(t), data_dir, nullptr);
}

void Terrain::ship_heights_from(const std::filesystem::path& dir) {
    shipped_heights() = dir;
}

namespace {
// The sample grid: n x n samples over a square of `size` metres centred on the origin.
struct Grid {
    std::int32_t n;
    float cell, half;
    std::size_t side() const { return static_cast<std::size_t>(n); }
    float at(std::size_t i) const { return -half + static_cast<float>(i) * cell; }
    // The sample indices from coordinate lo - reach to hi + reach, clamped to the grid.
    std::pair<std::size_t, std::size_t> range(float lo, float hi, float reach) const {
        float f0 = std::floor((lo - reach + half) / cell);
        float f1 = std::ceil((hi + reach + half) / cell);
        auto i0 = static_cast<std::size_t>(std::clamp(f0, 0.0f, static_cast<float>(n - 1)));
        auto i1 = static_cast<std::size_t>(std::clamp(f1, 0.0f, static_cast<float>(n - 1)));
        return {i0, i1};
    }
};

// A road's height along its centreline: raw heights averaged over a long window, so the road
// climbs with the hills but not over every bump.
struct RoadProfile {
    std::vector<float> seg_start;  // metres along the road where each segment starts
    std::vector<float> heights;    // one every `step` metres
    float step = 1;

    float at(float s) const {
        const std::size_t count = heights.size();
        float f = std::clamp(s / step, 0.0f, static_cast<float>(count - 1));
        auto k = std::min(static_cast<std::size_t>(f), count - 2);
        float t = f - static_cast<float>(k);
        return heights[k] + (heights[k + 1] - heights[k]) * t;
    }
};

RoadProfile road_profile(const TerrainRoad& road, float step, float height, std::int32_t seed) {
    RoadProfile p;
    p.step = step;
    p.seg_start = {0};
    for (std::size_t k = 1; k < road.points.size(); ++k) {
        Vec2 a = road.points[k - 1], b = road.points[k];
        p.seg_start.push_back(p.seg_start.back() + std::hypot(b.x - a.x, b.y - a.y));
    }
    const float length = p.seg_start.back();
    const auto count = static_cast<std::size_t>(length / step) + 2;
    const auto radius = static_cast<std::ptrdiff_t>(std::max(3 * road.width, 30.0f) / step);
    // Raw heights run on past both ends along the end directions, so the window is whole at
    // the ends too: a road that ends on another then gets the same profile there as the road
    // it joins, and the two surfaces meet without a step.
    const auto pad = static_cast<std::size_t>(radius);
    std::vector<float> raw(count + 2 * pad);
    std::size_t seg = 0;
    for (std::size_t k = 0; k < raw.size(); ++k) {
        float s = (static_cast<float>(k) - static_cast<float>(pad)) * step;
        float along = std::clamp(s, 0.0f, length);
        while (seg + 2 < p.seg_start.size() && along > p.seg_start[seg + 1])
            ++seg;
        float seg_len = p.seg_start[seg + 1] - p.seg_start[seg];
        float t = seg_len > 0 ? (along - p.seg_start[seg]) / seg_len : 0;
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
    p.heights.resize(count);
    for (std::size_t k = 0; k < count; ++k) {
        std::size_t lo = k, hi = k + 2 * pad + 1;  // centred on raw[k + pad]
        p.heights[k] = static_cast<float>((prefix[hi] - prefix[lo]) / static_cast<double>(hi - lo));
    }
    return p;
}

// Which road each sample lies nearest to (within its reach), how far, and that road's height
// there.
struct RoadClaims {
    std::vector<float> distance;
    std::vector<float> target;
    std::vector<const TerrainRoad*> owner;
};

void claim_samples(const TerrainRoad& road, const RoadProfile& profile, const Grid& grid,
                   RoadClaims& claims) {
    const float reach = road.width * 0.5f + road.shoulder;
    const float reach2 = reach * reach * 1.001f;  // hypot is within an ulp of the root
    const std::size_t un = grid.side();
    for (std::size_t k = 0; k + 1 < road.points.size(); ++k) {
        Vec2 a = road.points[k], b = road.points[k + 1];
        float dx = b.x - a.x, dz = b.y - a.y;
        float len2 = dx * dx + dz * dz;
        auto [i0, i1] = grid.range(std::min(a.x, b.x), std::max(a.x, b.x), reach);
        auto [j0, j1] = grid.range(std::min(a.y, b.y), std::max(a.y, b.y), reach);
        for (std::size_t j = j0; j <= j1; ++j) {
            for (std::size_t i = i0; i <= i1; ++i) {
                float px = grid.at(i) - a.x, pz = grid.at(j) - a.y;
                float t = len2 > 0 ? std::clamp((px * dx + pz * dz) / len2, 0.0f, 1.0f) : 0;
                const float ex = px - dx * t, ez = pz - dz * t;
                // Most of the box round the segment is out of reach: told so without hypot.
                if (ex * ex + ez * ez > reach2) continue;
                float d = std::hypot(ex, ez);
                std::size_t idx = j * un + i;
                if (d >= reach || d >= claims.distance[idx]) continue;
                claims.distance[idx] = d;
                claims.owner[idx] = &road;
                claims.target[idx] = profile.at(profile.seg_start[k] + t * std::sqrt(len2));
            }
        }
    }
}

std::shared_ptr<const TerrainHeights> make_heights(float size, std::int32_t n, float height,
                                                   std::int32_t seed, const TerrainRoads& flatten) {
    auto out = std::make_shared<TerrainHeights>();
    out->resolution = n;
    std::vector<float>& samples = out->samples;
    const Grid grid{n, size / static_cast<float>(n - 1), size * 0.5f};
    const std::size_t un = grid.side();

    samples.assign(un * un, 0);
    std::vector<float> xs(un), row;
    for (std::size_t i = 0; i < un; ++i)
        xs[i] = grid.at(i);
    const HillColumns columns(xs);
    for (std::size_t j = 0; j < un; ++j) {
        columns.row(grid.at(j), seed, row);
        for (std::size_t i = 0; i < un; ++i)
            samples[j * un + i] = height * row[i];
    }

    // Roads: every sample within reach of a road takes the nearest road's smoothed profile.
    RoadClaims claims{std::vector<float>(un * un, std::numeric_limits<float>::infinity()),
                      std::vector<float>(un * un, 0),
                      std::vector<const TerrainRoad*>(un * un, nullptr)};
    const float step = std::max(grid.cell, 0.5f);
    for (const TerrainRoad& road : flatten.roads) {
        if (road.points.size() < 2) continue;
        claim_samples(road, road_profile(road, step, height, seed), grid, claims);
    }
    for (std::size_t idx = 0; idx < samples.size(); ++idx) {
        const TerrainRoad* road = claims.owner[idx];
        if (!road) continue;
        float edge = claims.distance[idx] - road->width * 0.5f;
        float w = edge <= 0 ? 1 : road->shoulder > 0 ? smoothstep(1 - edge / road->shoulder) : 0;
        samples[idx] += (claims.target[idx] - samples[idx]) * w;
    }
    auto [lo, hi] = std::minmax_element(samples.begin(), samples.end());
    out->min = *lo;
    out->max = *hi;
    return out;
}
}  // namespace

float Terrain::height_at(float x, float z) {
    const auto& h = heights();
    const std::int32_t n = samples_per_side();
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
