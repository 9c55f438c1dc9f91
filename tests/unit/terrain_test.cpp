// The generated terrain: the ground the physics stands on matches height_at, roads are level
// and meet without steps, the heights come from the fields and are made once per process, kept
// on disk for the next run (read back as input from anyone), and bad road lists are refused.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "platform/physics/physics.h"
#include "platform/physics/terrain.h"
#include "support.h"

namespace {

constexpr double step = 0.02;  // one fixed step per frame

TEST(Terrain, GroundMatchesHeightAtAndRoadsAreLevel) {
    test::TestGame game;
    game.show(test::scene_json("s", R"([{"name": "map", "position": [30, 2, -10], "components": [
        {"type": "Terrain", "size": 400, "resolution": 257, "height": 30, "seed": 11,
         "flatten": [{"width": 12, "shoulder": 8, "points": [-150, 0, 0, 20, 150, 0]}]}]}])"));
    auto& terrain = game.component<snow::Terrain>("map");
    game.frame(step);
    auto& world = game.engine().physics();
    // The physics triangles and height_at agree everywhere, between samples too.
    for (int i = 0; i < 200; ++i) {
        float x = 30 - 190 + static_cast<float>((i * 37) % 380) + 0.37f * static_cast<float>(i % 7);
        float z =
            -10 - 190 + static_cast<float>((i * 91) % 380) + 0.61f * static_cast<float>(i % 5);
        auto hit = world.raycast({x, 100, z}, {x, -100, z});
        ASSERT_TRUE(hit) << x << " " << z;
        EXPECT_NEAR(hit->point.y, terrain.height_at(x, z), 2e-3f) << x << " " << z;
        EXPECT_EQ(hit->object, &game.object("map"));
    }
    // Hills off the road; level across it and gentle along it.
    EXPECT_GT(terrain.max_height() - terrain.min_height(), 9.0f);
    for (float s = -140; s <= 140; s += 5) {
        float cz = s < 0 ? 20 * (s + 150) / 150 : 20 * (150 - s) / 150;  // the polyline
        float x = 30 + s, z = -10 + cz;
        EXPECT_NEAR(terrain.height_at(x, z + 3), terrain.height_at(x, z - 3), 0.1f) << s;
        EXPECT_LT(std::fabs(terrain.height_at(x + 5, z) - terrain.height_at(x, z)), 0.9f) << s;
    }
}

// Roads that share a stretch (routes through the same part of the network, their centrelines
// a metre apart) and end inside one another leave no step where one of them stops.
TEST(Terrain, RoadsEndingInsideOthersLeaveNoStep) {
    auto steepest = [](const std::string& roads) {
        test::TestGame game;
        game.show(test::scene_json("s", R"([{"name": "map", "components": [
            {"type": "Terrain", "size": 600, "resolution": 301, "height": 35, "seed": 7,
             "flatten": [{"width": 10, "shoulder": 14, "points": [0, -250, 0, 250]})" +
                                            roads + "]}]}]"));
        auto& terrain = game.component<snow::Terrain>("map");
        float worst = 0;
        for (float z = -240; z < 240; z += 1)
            worst =
                std::max(worst, std::fabs(terrain.height_at(0, z + 1) - terrain.height_at(0, z)));
        return worst;
    };
    float alone = steepest("");
    float shared = steepest(
        R"(, {"width": 10, "shoulder": 14, "points": [-250, -40, -60, -30, 0.8, -20, 0.8, 120]},
                                 {"width": 10, "shoulder": 14, "points": [-0.9, 60, -0.9, 200, 150, 240]})");
    EXPECT_LT(shared, alone + 0.03f) << "alone " << alone << ", shared " << shared;
}

TEST(Terrain, HeightsComeFromTheSeed) {
    test::TestGame game;
    game.show(test::scene_json("s", R"([
        {"name": "a", "components": [{"type": "Terrain", "resolution": 65, "seed": 4}]},
        {"name": "b", "components": [{"type": "Terrain", "resolution": 65, "seed": 4}]},
        {"name": "c", "components": [{"type": "Terrain", "resolution": 65, "seed": 5}]}])"));
    auto& a = game.component<snow::Terrain>("a");
    EXPECT_EQ(a.heights().size(), 65u * 65u);
    EXPECT_EQ(a.heights(), game.component<snow::Terrain>("b").heights());
    EXPECT_NE(a.heights(), game.component<snow::Terrain>("c").heights());
}

// A level load makes no ground: the heights of each set of fields are made once per process
// and shared, by terrains of one scene and by every later load of it; any field changed makes
// other heights.
TEST(Terrain, HeightsAreMadeOncePerProcessForEachSetOfFields) {
    const std::string scene = R"([
        {"name": "ground", "position": [0, 2, 0], "components": [{"type": "Terrain",
            "size": 300, "resolution": 97, "height": 12, "seed": 31,
            "flatten": [{"width": 8, "shoulder": 6, "points": [-100, 0, 100, 20]}]}]}])";
    test::TestGame first, later;
    first.show(test::scene_json("s", scene));
    later.show(test::scene_json("s", scene));
    auto& a = first.component<snow::Terrain>("ground");
    auto& b = later.component<snow::Terrain>("ground");
    EXPECT_EQ(a.shared_heights(), b.shared_heights());
    // Each world stands on it: the ground is where height_at says.
    for (test::TestGame* g : {&first, &later}) {
        auto& t = g->component<snow::Terrain>("ground");
        auto hit = g->engine().physics().raycast({10, 80, 5}, {10, -80, 5});
        ASSERT_TRUE(hit);
        EXPECT_EQ(hit->object, &t.game_object());
        EXPECT_NEAR(hit->point.y, t.height_at(10, 5), 1e-3f);
    }
    const std::shared_ptr<const snow::TerrainHeights> original = a.shared_heights();
    struct Change {
        const char* name;
        std::function<void(snow::Terrain&)> apply;
    };
    const Change changes[] = {
        {"size", [](auto& t) { t.size = 310; }},
        {"resolution", [](auto& t) { t.resolution = 95; }},
        {"height", [](auto& t) { t.height = 13; }},
        {"seed", [](auto& t) { t.seed = 32; }},
        {"road width", [](auto& t) { t.flatten.roads[0].width = 9; }},
        {"road shoulder", [](auto& t) { t.flatten.roads[0].shoulder = 5; }},
        {"road point", [](auto& t) { t.flatten.roads[0].points[1].y = 21; }},
        {"another road",
         [](auto& t) {
             snow::TerrainRoad road;
             road.points = {{0, -100}, {20, 100}};
             t.flatten.roads.push_back(road);
         }},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.name);
        const float size = b.size, height = b.height;
        const std::int32_t resolution = b.resolution, seed = b.seed;
        const snow::TerrainRoads roads = b.flatten;
        c.apply(b);
        b.regenerate();
        EXPECT_NE(b.shared_heights(), original);
        EXPECT_NE(b.heights(), original->samples);
        b.size = size, b.height = height, b.resolution = resolution, b.seed = seed;
        b.flatten = roads;
        b.regenerate();
        EXPECT_EQ(b.shared_heights(), original);
    }
}

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void write_file(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// A cache file's checksum over bytes [from, to), eight bytes at a time as the game sums them:
// anyone who reads the file can work it out, so it stands for no check but an accident's.
std::uint64_t cache_sum(const std::string& bytes, std::size_t from, std::size_t to) {
    std::uint64_t h = 14695981039346656037ull;
    std::size_t i = from;
    for (; i + 8 <= to; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes.data() + i, 8);
        h = (h ^ word) * 1099511628211ull;
    }
    for (; i < to; ++i)
        h = (h ^ static_cast<unsigned char>(bytes[i])) * 1099511628211ull;
    return h;
}

// A cache file as someone who changed it on purpose leaves it: the samples and the stored
// range where the game keeps them (last, before the checksum), and the checksum made to match.
struct CraftedCache {
    std::string bytes;
    std::size_t count;    // samples
    std::size_t summed;   // where the checksum starts counting
    std::size_t samples;  // offset of the first sample; the minimum and maximum lie before it

    CraftedCache(std::string file, std::size_t n) : bytes(std::move(file)), count(n) {
        const std::size_t end = bytes.size() - 8;
        samples = end - count * sizeof(float);
        std::uint64_t stored;
        std::memcpy(&stored, bytes.data() + end, 8);
        // From the start, after the magic, or over the range and samples, or the samples alone.
        summed = end;
        for (std::size_t from : {std::size_t{0}, std::size_t{8}, samples - 8, samples})
            if (cache_sum(bytes, from, end) == stored) summed = from;
    }
    void set(std::size_t at, float v) { std::memcpy(bytes.data() + at, &v, sizeof v); }
    void sample(std::size_t i, float v) { set(samples + i * sizeof(float), v); }
    void min(float v) { set(samples - 8, v); }
    void max(float v) { set(samples - 4, v); }
    std::string resealed() const {
        std::string out = bytes;
        const std::uint64_t sum = cache_sum(out, summed, out.size() - 8);
        std::memcpy(out.data() + out.size() - 8, &sum, 8);
        return out;
    }
};

// A fresh install reads the ground the game data ships (made by the build, laid out as a data
// directory's cache) and makes and writes nothing; a shipped file that does not serve (cut
// short, of other fields) is passed over without a word: the ground is made and kept in the
// data directory as without one.
TEST(Terrain, AFreshInstallReadsTheGroundTheGameDataShips) {
    namespace fs = std::filesystem;
    const std::string scene = test::scene_json("s", R"([{"name": "ground", "components": [
        {"type": "Terrain", "size": 200, "resolution": 49, "height": 9, "seed": 4712}]}])");
    auto cache_of = [](test::TestGame& g) { return g.prefs->file().parent_path() / "cache"; };
    snow::Terrain::forget_made_heights();
    test::TestGame maker;
    maker.show(scene);
    const std::vector<float> made = maker.component<snow::Terrain>("ground").heights();
    const fs::path written = fs::directory_iterator(cache_of(maker))->path();
    test::TempDir shipped;
    struct Unship {
        ~Unship() { snow::Terrain::ship_heights_from({}); }
    } unship;
    snow::Terrain::ship_heights_from(shipped.path());
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> damage;
        bool read;
    };
    const Case cases[] = {
        {"as the build made it", [](const fs::path&) {}, true},
        {"cut short", [](const fs::path& f) { fs::resize_file(f, fs::file_size(f) / 2); }, false},
        {"of other fields",
         [](const fs::path& f) {
             std::string b = read_file(f);
             b[16] = static_cast<char>(b[16] ^ 0x40);
             write_file(f, b);
         },
         false},
        {"missing", [](const fs::path& f) { fs::remove(f); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::create_directories(shipped / "cache");
        const fs::path file = shipped / "cache" / written.filename();
        fs::copy_file(written, file, fs::copy_options::overwrite_existing);
        c.damage(file);
        snow::Terrain::forget_made_heights();
        test::TestGame fresh;
        fresh.show(scene);
        EXPECT_TRUE(fresh.component<snow::Terrain>("ground").heights() == made);
        EXPECT_EQ(fs::exists(cache_of(fresh) / written.filename()), !c.read);
        EXPECT_EQ(fresh.log.error_count(), 0u);
        EXPECT_FALSE(fresh.log.contains("[physics]"));
        fresh.show(test::scene_json("t", "[]"));
    }
}

// The first load of the next run reads the ground the last run made, from the data
// directory; a file cut short, of other fields, with a changed sample, or changed on purpose
// (heights that are not numbers or out of all proportion, a range that does not hold the
// samples, the checksum made to match) is taken as missing: made (and written) again.
TEST(Terrain, HeightsAreKeptOnDiskForTheNextRun) {
    namespace fs = std::filesystem;
    const std::string scene = test::scene_json("s", R"([{"name": "ground", "components": [
        {"type": "Terrain", "size": 200, "resolution": 49, "height": 9, "seed": 4711}]}])");
    auto cache_of = [](test::TestGame& g) { return g.prefs->file().parent_path() / "cache"; };
    auto inode = [](const fs::path& f) {
        struct stat st {};
        return ::stat(f.c_str(), &st) == 0 ? st.st_ino : 0;
    };
    snow::Terrain::forget_made_heights();
    test::TestGame first;
    first.show(scene);
    auto& made_ground = first.component<snow::Terrain>("ground");
    const std::vector<float> made = made_ground.heights();
    const float made_min = made_ground.min_height(), made_max = made_ground.max_height();
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(cache_of(first)))
        files.push_back(e.path());
    ASSERT_EQ(files.size(), 1u);
    const fs::path written = files[0];
    const auto whole = fs::file_size(written);
    auto flip = [](const fs::path& f, std::uintmax_t at) {
        std::fstream io(f, std::ios::binary | std::ios::in | std::ios::out);
        io.seekg(static_cast<std::streamoff>(at));
        char c = 0;
        io.get(c);
        io.seekp(static_cast<std::streamoff>(at));
        io.put(static_cast<char>(c ^ 0x40));
    };
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> damage;
        bool read;
    };
    const std::size_t count = made.size();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Rewrites the file as `craft` changes it, the checksum made to match.
    auto crafted = [&](const std::function<void(CraftedCache&)>& craft) {
        return [&, craft](const fs::path& f) {
            CraftedCache c(read_file(f), count);
            craft(c);
            write_file(f, c.resealed());
        };
    };
    const Case cases[] = {
        {"as written", [](const fs::path&) {}, true},
        {"cut short", [&](const fs::path& f) { fs::resize_file(f, whole / 2); }, false},
        {"of other fields", [&](const fs::path& f) { flip(f, 16); }, false},
        {"a sample changed", [&](const fs::path& f) { flip(f, whole - 100); }, false},
        {"every sample NaN", crafted([&](CraftedCache& c) {
             for (std::size_t i = 0; i < count; ++i)
                 c.sample(i, nan);
         }),
         false},
        {"one sample NaN", crafted([&](CraftedCache& c) { c.sample(1000, nan); }), false},
        {"one sample infinite", crafted([&](CraftedCache& c) { c.sample(1000, inf); }), false},
        {"one sample of 1e30, the maximum with it", crafted([&](CraftedCache& c) {
             c.sample(1000, 1e30f);
             c.max(1e30f);
         }),
         false},
        {"the minimum above a sample", crafted([&](CraftedCache& c) { c.min(made_min + 1); }),
         false},
        {"the maximum NaN", crafted([&](CraftedCache& c) { c.max(nan); }), false},
        // One bit of the stored range, the checksum left as it was.
        {"a bit of the minimum", [&](const fs::path& f) { flip(f, whole - 8 - count * 4 - 5); },
         false},
        {"a bit of the maximum", [&](const fs::path& f) { flip(f, whole - 8 - count * 4 - 1); },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        snow::Terrain::forget_made_heights();
        test::TestGame next;
        fs::create_directories(cache_of(next));
        const fs::path file = cache_of(next) / written.filename();
        fs::copy_file(written, file);
        c.damage(file);
        const auto before = inode(file);
        next.show(scene);
        auto& ground = next.component<snow::Terrain>("ground");
        EXPECT_TRUE(ground.heights() == made);
        EXPECT_EQ(ground.min_height(), made_min);
        EXPECT_EQ(ground.max_height(), made_max);
        EXPECT_EQ(inode(file) == before, c.read);  // made again: written again, whole
        EXPECT_EQ(fs::file_size(file), whole);
        EXPECT_TRUE(read_file(file) == read_file(written)) << "written again as it was made";
        EXPECT_EQ(next.log.error_count(), 0u);
        // The next level change lets go of the ground's body.
        next.show(test::scene_json("t", "[]"));
    }
}

TEST(Terrain, ABadRoadListIsRefusedWithItsPath) {
    test::TestGame game;
    try {
        game.show(test::scene_json("s", R"([{"name": "map", "components": [
            {"type": "Terrain", "flatten": [{"width": 8, "points": [0, 0, 10]}]}]}])"));
        FAIL() << "loaded";
    } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()).find("flatten/0/points"), std::string::npos) << e.what();
    }
}

}  // namespace
