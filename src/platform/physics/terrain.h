// The snowy ground: a static heightfield made by code from a few fields, so scene files carry
// no height arrays. The object's position is the centre of the square and its height zero;
// its rotation and scale are not used.
//
// Scene form: {"type": "Terrain", "size": 1024, "resolution": 513, "height": 40, "seed": 7,
//   "flatten": [{"width": 9, "shoulder": 12, "points": [-400, -300, 0, -250, 350, 120]}]}
// Each `flatten` road is a polyline of x, z pairs in the terrain's space; along it the ground
// is levelled to a smoothed profile over `width` metres and blends back to the hills over
// `shoulder` metres on each side.
//
// The heights are made once per process for each set of fields and shared by every terrain
// made from the same (every level load of a scene), and so is the physics world's heightfield
// built on them. They are kept on disk too, in the data directory's "cache" folder, for the
// first load of the next run.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "platform/core/component.h"
#include "platform/core/math.h"

namespace snow {

template <class T>
class Schema;

struct TerrainRoad {
    float width = 8;
    float shoulder = 10;
    std::vector<Vec2> points;  // x, z
};

struct TerrainRoads {
    std::vector<TerrainRoad> roads;
    static bool parse(const nlohmann::json& j, TerrainRoads& out, std::string& path,
                      std::string& error);
    friend bool operator==(const TerrainRoads&, const TerrainRoads&);
};

// What a terrain's fields make; never changed once made.
struct TerrainHeights {
    std::vector<float> samples;  // row by row along z, x fastest
    std::int32_t resolution = 0;
    float min = 0, max = 0;
};

class Terrain : public Component {
  public:
    static constexpr const char* type_name = "Terrain";
    static void describe(Schema<Terrain>& s);

    void on_enable() override;
    void on_disable() override;

    // The ground height (world y) at world x, z, on the same triangles the physics uses;
    // outside the square, the nearest edge.
    float height_at(float x, float z);
    // Samples, row by row along z, `resolution` per row, x fastest; heights above the
    // object. Made from the fields on first use; regenerate() after changing them.
    const std::vector<float>& heights() { return shared_heights()->samples; }
    // The same, shared: terrains with equal fields get the same object.
    const std::shared_ptr<const TerrainHeights>& shared_heights();
    // Forgets the heights made in this process (the data directory keeps its files): the next
    // terrain reads or makes them again. For tests.
    static void forget_made_heights();
    // Makes (or reads from `data_dir`'s cache) the heights of `t`'s fields ahead of its scene's
    // load, on any thread; the terrain built then finds them made. Logs nothing: the load does.
    static void prepare(const Terrain& t, const std::filesystem::path& data_dir);
    // Where the game data ships the heights of its scenes' terrains, made at build time and
    // laid out as a data directory's cache (`dir`/cache/), read when the data directory has
    // none: a fresh install's first level load then makes no ground. Set before any load.
    static void ship_heights_from(const std::filesystem::path& dir);
    void regenerate();
    std::int32_t samples_per_side() const { return heights_ ? heights_->resolution : 0; }
    float cell_size() const;
    float min_height();
    float max_height();

    float size = 512;               // metres along x and z
    std::int32_t resolution = 257;  // samples per side, at least 2
    float height = 30;              // hill amplitude, metres
    std::int32_t seed = 1;
    TerrainRoads flatten;

  private:
    void generate();
    std::shared_ptr<const TerrainHeights> heights_;
    bool in_world_ = false;
};

}  // namespace snow
