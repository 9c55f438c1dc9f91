// The model files in data/models as the desktop renderer reads them, and what a broken or
// missing one does. Nothing here needs a GPU: the reading is the scene layer's.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/core/log.h"
#include "platform/scene/model_data.h"
#include "temp_dir.h"

namespace {

const std::filesystem::path models_dir = std::filesystem::path(SNOWHAUL_DATA_DIR) / "models";

std::vector<std::filesystem::path> model_files() {
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::directory_iterator(models_dir))
        if (e.path().extension() == ".glb") files.push_back(e.path());
    std::sort(files.begin(), files.end());
    return files;
}

bool finite(const snow::Vec3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

TEST(ModelFiles, EveryModelReadsWithSaneBoundsAndOnlyWhatTheRendererShows) {
    const auto files = model_files();
    ASSERT_GE(files.size(), 40u) << models_dir;
    for (const auto& file : files) {
        SCOPED_TRACE(file.filename().string());
        snow::ModelData m;
        ASSERT_NO_THROW(m = snow::load_model(file));
        EXPECT_TRUE(m.unsupported.empty()) << m.unsupported.front();
        const auto b = m.bounds();
        ASSERT_FALSE(b.empty);
        ASSERT_TRUE(finite(b.lo) && finite(b.hi));
        const snow::Vec3 size = b.hi - b.lo;
        // Low-poly things a truck drives among: none bigger than the checkpoint gate's banner
        // or the cow field, none a speck, none far from its origin.
        EXPECT_LT(std::max({size.x, size.y, size.z}), 32.0f);
        EXPECT_GT(size.x + size.y + size.z, 0.5f);
        EXPECT_LT((b.lo + b.hi).length() * 0.5f, 20.0f);
        EXPECT_LT(m.triangles(), 15000u);
        for (const auto& mat : m.materials) {
            EXPECT_TRUE(mat.metallic >= 0 && mat.metallic <= 1 && mat.roughness >= 0 &&
                        mat.roughness <= 1)
                << mat.name;
            EXPECT_TRUE(mat.base_color.r >= 0 && mat.base_color.r <= 1 && mat.base_color.g >= 0 &&
                        mat.base_color.g <= 1 && mat.base_color.b >= 0 && mat.base_color.b <= 1)
                << mat.name;
        }
        // The winding agrees with the normals after the turn into the game's frame, so that
        // culling keeps the outsides.
        std::size_t agree = 0, total = 0;
        for (const auto& node : m.nodes)
            for (const auto& mesh : node.meshes) {
                ASSERT_EQ(mesh.normals.size(), mesh.positions.size());
                for (std::size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
                    const auto& a = mesh.positions[mesh.indices[t]];
                    const auto face = (mesh.positions[mesh.indices[t + 1]] - a)
                                          .cross(mesh.positions[mesh.indices[t + 2]] - a);
                    const auto& n = mesh.normals[mesh.indices[t]];
                    if (face.length() < 1e-9f) continue;
                    ++total;
                    agree += face.dot(n) > 0 ? 1 : 0;
                }
            }
        EXPECT_GT(agree, total * 95 / 100) << agree << " of " << total;
    }
}

TEST(ModelFiles, TheTruckFacesTheGamesForwardWithItsNodesWhereItsObjectsAre) {
    const auto truck = snow::load_model(models_dir / "truck.glb");
    struct Case {
        const char* node;
        snow::Vec3 at;
    };
    for (const auto& c : {Case{"chassis", {0, 0.4f, 0}}, Case{"cab", {0, 1.8f, 3.0f}},
                          Case{"bed", {0, 1.0f, -1.2f}}}) {
        const int n = truck.find_node(c.node);
        ASSERT_GE(n, 0) << c.node;
        const auto p = truck.pose_of(n).position;
        EXPECT_NEAR(p.x, c.at.x, 0.01) << c.node;
        EXPECT_NEAR(p.y, c.at.y, 0.01) << c.node;
        EXPECT_NEAR(p.z, c.at.z, 0.01) << c.node;
    }
    const auto b = truck.bounds();
    EXPECT_GT(b.hi.z, 4.0f) << "the front bumper is at +z";
    EXPECT_LT(b.lo.y, 0.0f) << "the wheels' mud guards reach below the chassis";
}

TEST(ModelFiles, BrokenOrMissingModelIsOneLogLineNamingTheFile) {
    test::TempDir dir;
    std::string good;
    {
        std::ifstream in(models_dir / "star.glb", std::ios::binary);
        good.assign(std::istreambuf_iterator<char>(in), {});
    }
    ASSERT_GT(good.size(), 200u);
    struct Case {
        const char* name;
        std::string bytes;  // none: the file is not there
        bool write;
    };
    const Case cases[] = {
        {"missing", "", false},
        {"empty", "", true},
        {"garbage", "this is not a model at all, just words", true},
        {"cut", good.substr(0, good.size() / 2), true},
        {"text",
         R"({"asset": {"version": "2.0"}, "meshes": [{"primitives": [{"attributes": {"POSITION": 3}}]}],
                    "nodes": [{"mesh": 0}]})",
         true},
    };
    snow::Log log;
    snow::ModelLibrary library(dir.path());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.write)
            std::ofstream(dir / (std::string(c.name) + ".glb"), std::ios::binary) << c.bytes;
        const auto before = log.lines().size();
        EXPECT_EQ(library.get(c.name, log), nullptr);
        EXPECT_EQ(library.get(c.name, log), nullptr) << "asked again";
        const auto lines = log.lines();
        ASSERT_EQ(lines.size(), before + 1) << "one line, however often it is asked for";
        EXPECT_EQ(lines.back().level, snow::LogLevel::error);
        EXPECT_NE(lines.back().text.find(std::string(c.name) + ".glb"), std::string::npos)
            << lines.back().text;
        EXPECT_EQ(lines.back().text.find('\n'), std::string::npos) << lines.back().text;
    }
    // A good file beside them reads, and a node it lacks is told once.
    std::ofstream(dir / "star.glb", std::ios::binary) << good;
    const auto* star = library.get("star", log);
    ASSERT_NE(star, nullptr);
    const auto before = log.lines().size();
    EXPECT_FALSE(library.has_node("star", *star, "mast", log));
    EXPECT_FALSE(library.has_node("star", *star, "mast", log));
    EXPECT_TRUE(library.has_node("star", *star, "star", log));
    ASSERT_EQ(log.lines().size(), before + 1);
    EXPECT_NE(log.lines().back().text.find("star.glb: no node \"mast\""), std::string::npos);
    EXPECT_EQ(library.get("../models/star", log), nullptr) << "a name, not a path";
}

// Every Model in the scenes names a file that is there and a node that file has; every
// ModelScatter's copies name models of its list, and those files are there.
TEST(ModelFiles, TheScenesNameModelsAndNodesThatExist) {
    std::size_t models = 0;
    for (const auto& e :
         std::filesystem::directory_iterator(std::filesystem::path(SNOWHAUL_DATA_DIR) / "scenes")) {
        std::ifstream in(e.path());
        const auto scene = nlohmann::json::parse(in);
        for (const auto& o : scene.at("objects"))
            for (const auto& c : o.value("components", nlohmann::json::array())) {
                if (c.at("type") == "ModelScatter") {
                    // Five numbers a copy, each naming one of the listed models.
                    const auto& at = c.at("instances");
                    ASSERT_EQ(at.size() % 5, 0u) << o.at("name");
                    for (std::size_t i = 0; i < at.size(); i += 5)
                        ASSERT_LT(at[i].get<std::size_t>(), c.at("models").size()) << i;
                    for (const auto& name : c.at("models"))
                        EXPECT_TRUE(std::filesystem::exists(models_dir /
                                                            (name.get<std::string>() + ".glb")))
                            << name;
                    ++models;
                    continue;
                }
                if (c.at("type") != "Model") continue;
                ++models;
                const std::string name = c.at("model");
                SCOPED_TRACE(e.path().filename().string() + ": " + o.at("name").get<std::string>());
                const auto file = models_dir / (name + ".glb");
                ASSERT_TRUE(std::filesystem::exists(file)) << name;
                if (c.contains("node")) {
                    const auto m = snow::load_model(file);
                    EXPECT_GE(m.find_node(c.at("node").get<std::string>()), 0) << c.at("node");
                }
            }
    }
    EXPECT_GT(models, 0u);
}

}  // namespace

// The coarser versions a model ships (NAME.lod1.glb, ...) are found in order, have the model's
// nodes and fewer triangles than the level before; a version whose nodes differ is one error
// line and ends the list.
TEST(ModelFiles, CoarserVersionsHaveTheNodesAndFewerTriangles) {
    snow::Log log;
    snow::ModelLibrary library(models_dir);
    int with_lods = 0;
    for (const auto& file : model_files()) {
        const std::string name = file.stem().string();
        if (name.find(".lod") != std::string::npos) {
            const std::string base = name.substr(0, name.find(".lod"));
            EXPECT_TRUE(std::filesystem::exists(models_dir / (base + ".glb"))) << name;
            continue;
        }
        const auto* model = library.get(name, log);
        ASSERT_NE(model, nullptr) << name;
        const auto lods = library.lods(name, *model, log);
        std::size_t triangles = model->triangles();
        for (const auto* lod : lods) {
            EXPECT_LT(lod->triangles(), triangles) << lod->file;
            triangles = lod->triangles();
        }
        with_lods += lods.empty() ? 0 : 1;
    }
    EXPECT_GE(with_lods, 4) << "the pines have theirs";
    EXPECT_TRUE(log.lines().empty()) << log.lines().front().text;

    test::TempDir dir;
    std::filesystem::copy_file(models_dir / "pine_a.glb", dir / "pine_a.glb");
    std::filesystem::copy_file(models_dir / "pine_a.lod1.glb", dir / "pine_a.lod1.glb");
    std::filesystem::copy_file(models_dir / "truck.glb", dir / "pine_a.lod2.glb");
    snow::ModelLibrary other(dir.path());
    const auto* pine = other.get("pine_a", log);
    ASSERT_NE(pine, nullptr);
    EXPECT_EQ(other.lods("pine_a", *pine, log).size(), 1u);
    EXPECT_EQ(other.lods("pine_a", *pine, log).size(), 1u) << "asked again";
    ASSERT_EQ(log.lines().size(), 1u) << "told once";
    EXPECT_NE(log.lines().back().text.find("pine_a.lod2.glb: not the nodes of"), std::string::npos)
        << log.lines().back().text;
    EXPECT_TRUE(other.lods("star", *pine, log).empty()) << "no files, no versions";
}
