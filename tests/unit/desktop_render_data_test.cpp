// What the renderer makes of its data before the GPU sees it: models' vertices shared between
// faces, the terrain's per-sample normals and grain, and which of a model's versions is drawn.
// Needs no display.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <utility>
#include <vector>

#include "platform/desktop/render/mesh_data.h"
#include "platform/desktop/render/model_lod.h"
#include "platform/desktop/render/model_mesh.h"
#include "platform/scene/model_data.h"

namespace {

using snow::Vec3;

// A flat-shaded unit cube as glTF gives it: 24 vertices, four a face, each with the face's
// normal, and one material; `shift` moves it.
snow::ModelMesh cube(Vec3 shift) {
    snow::ModelMesh m;
    const std::array<Vec3, 6> normals{
        {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}}};
    for (const Vec3& n : normals) {
        // Two axes across the face, so that (b - a) x (c - a) is n.
        const Vec3 u = std::fabs(n.x) > 0 ? Vec3{0, 1, 0} : Vec3{1, 0, 0};
        const Vec3 v = n.cross(u);
        const auto first = static_cast<std::uint32_t>(m.positions.size());
        for (const auto& [a, b] : {std::pair{-1, -1}, {1, -1}, {1, 1}, {-1, 1}}) {
            m.positions.push_back(
                shift + (n + u * static_cast<float>(a) + v * static_cast<float>(b)) * 0.5f);
            m.normals.push_back(n);
        }
        for (std::uint32_t k : {0u, 1u, 2u, 0u, 2u, 3u})
            m.indices.push_back(first + k);
    }
    return m;
}

Vec3 position(const snow::desktop::ModelVertices& mv, std::uint32_t i) {
    const float* v = &mv.vertices[static_cast<std::size_t>(i) * snow::desktop::model_vertex_floats];
    return {v[0], v[1], v[2]};
}

Vec3 normal(const snow::desktop::ModelVertices& mv, std::uint32_t i) {
    const float* v = &mv.vertices[static_cast<std::size_t>(i) * snow::desktop::model_vertex_floats];
    return {v[3], v[4], v[5]};
}

bool same(const Vec3& a, const Vec3& b) {
    return (a - b).length() < 1e-6f;
}

// Two nodes of a cube each: every triangle keeps its corners and winding (turned at most), its
// last corner carries its face's normal, a node's triangles use only its own vertices, and far
// fewer vertices are left than glTF's 24 a cube.
TEST(RenderData, ModelVerticesAreSharedAndEachTriangleEndsOnItsShade) {
    snow::ModelData model;
    model.materials.push_back({.name = "paint", .base_color = {0.5f, 0.2f, 0.1f, 1}});
    for (const char* name : {"a", "b"}) {
        snow::ModelNode node;
        node.name = name;
        node.mesh = static_cast<int>(model.meshes.size());
        model.meshes.push_back({cube(node.name == "a" ? Vec3{} : Vec3{3, 0, 0})});
        model.meshes.back()[0].material = 0;
        model.nodes.push_back(node);
    }
    const auto mv = snow::desktop::model_vertices(model);
    ASSERT_EQ(mv.nodes.size(), 2u);
    std::uint32_t lowest = 0;
    for (std::size_t n = 0; n < 2; ++n) {
        SCOPED_TRACE(n);
        const auto& part = mv.nodes[n];
        const auto& mesh = model.meshes_of(static_cast<int>(n))[0];
        ASSERT_EQ(part.count, mesh.indices.size());
        std::uint32_t low = UINT32_MAX, high = 0;
        for (std::size_t t = 0; t < part.count; t += 3) {
            const std::uint32_t* tri = &mv.indices[part.first + t];
            std::array<Vec3, 3> in{mesh.positions[mesh.indices[t]],
                                   mesh.positions[mesh.indices[t + 1]],
                                   mesh.positions[mesh.indices[t + 2]]};
            bool found = false;
            for (int turn = 0; turn < 3 && !found; ++turn)
                found = same(position(mv, tri[0]), in[turn]) &&
                        same(position(mv, tri[1]), in[(turn + 1) % 3]) &&
                        same(position(mv, tri[2]), in[(turn + 2) % 3]);
            EXPECT_TRUE(found) << "triangle " << t / 3;
            EXPECT_TRUE(same(normal(mv, tri[2]), mesh.normals[mesh.indices[t]]))
                << "triangle " << t / 3;
            for (int k = 0; k < 3; ++k) {
                low = std::min(low, tri[k]);
                high = std::max(high, tri[k]);
            }
        }
        EXPECT_GE(low, lowest) << "a node's own vertices only";
        EXPECT_LE(high - low + 1, 14u) << "shared: glTF has 24";
        lowest = high + 1;
    }
    EXPECT_EQ(mv.vertices.size() / snow::desktop::model_vertex_floats, lowest);
}

// Every model the game ships, shared the same way: each triangle keeps its corners and ends on
// a vertex with its own normal, and there are fewer vertices than the files have.
TEST(RenderData, EveryShippedModelSharesItsVerticesFaithfully) {
    const std::filesystem::path dir = std::filesystem::path(SNOWHAUL_DATA_DIR) / "models";
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        if (entry.path().extension() != ".glb") continue;
        SCOPED_TRACE(entry.path().filename().string());
        ++files;
        const snow::ModelData model = snow::load_model(entry.path());
        const auto mv = snow::desktop::model_vertices(model);
        std::size_t file_vertices = 0;
        for (std::size_t n = 0; n < model.nodes.size(); ++n) {
            std::vector<std::pair<std::array<Vec3, 3>, Vec3>> in;  // corners, normal
            for (const auto& mesh : model.meshes_of(static_cast<int>(n))) {
                file_vertices += mesh.positions.size();
                for (std::size_t t = 0; t + 2 < mesh.indices.size(); t += 3)
                    in.push_back(
                        {{mesh.positions[mesh.indices[t]], mesh.positions[mesh.indices[t + 1]],
                          mesh.positions[mesh.indices[t + 2]]},
                         mesh.normals[mesh.indices[t + 2]]});
            }
            const auto& part = mv.nodes[n];
            ASSERT_EQ(part.count, in.size() * 3) << model.nodes[n].name;
            for (std::size_t t = 0; t < in.size(); ++t) {
                const std::uint32_t* tri = &mv.indices[part.first + t * 3];
                const auto& [corner, nrm] = in[t];
                bool found = false;
                for (int turn = 0; turn < 3 && !found; ++turn)
                    found = same(position(mv, tri[0]), corner[turn]) &&
                            same(position(mv, tri[1]), corner[(turn + 1) % 3]) &&
                            same(position(mv, tri[2]), corner[(turn + 2) % 3]);
                ASSERT_TRUE(found) << model.nodes[n].name << " triangle " << t;
                ASSERT_TRUE(same(normal(mv, tri[2]), nrm))
                    << model.nodes[n].name << " triangle " << t;
            }
        }
        EXPECT_LT(mv.vertices.size() / snow::desktop::model_vertex_floats, file_vertices);
    }
    EXPECT_GE(files, 40);
}

// The ground map: a flat terrain's normal points up; a slope of one in one along x tips it by
// 45 degrees at every level of detail; the grain is the same for the same seed and another
// for another.
TEST(RenderData, GroundMapHoldsEachLevelsNormalAndTheGrain) {
    constexpr int n = 9;
    constexpr std::size_t count = std::size_t{n} * n;
    std::vector<float> flat(count, 2.0f), slope(count);
    for (std::size_t k = 0; k < count; ++k)
        slope[k] = static_cast<float>(k % n);
    const auto up = snow::desktop::terrain_ground_map(flat, n, 1.0f, 3, 7);
    const auto tipped = snow::desktop::terrain_ground_map(slope, n, 1.0f, 3, 7);
    ASSERT_EQ(up.size(), static_cast<std::size_t>(n * n * 4 * 3));
    ASSERT_EQ(tipped.size(), up.size());
    const auto at = [&](const std::vector<std::uint8_t>& map, int level, int i, int j, int c) {
        return map[(static_cast<std::size_t>(level) * n * n + static_cast<std::size_t>(j * n + i)) *
                       4 +
                   static_cast<std::size_t>(c)];
    };
    for (int level = 0; level < 3; ++level) {
        SCOPED_TRACE(level);
        EXPECT_EQ(at(up, level, 4, 4, 0), 128);
        EXPECT_EQ(at(up, level, 4, 4, 1), 128);
        // x = -sin 45: (1 - 0.7071) / 2 of 255.
        EXPECT_NEAR(at(tipped, level, 4, 4, 0), 37, 1);
        EXPECT_EQ(at(tipped, level, 4, 4, 1), 128);
    }
    EXPECT_EQ(snow::desktop::terrain_ground_map(flat, n, 1.0f, 3, 7), up);
    const auto other = snow::desktop::terrain_ground_map(flat, n, 1.0f, 3, 8);
    int differ = 0;
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i)
            differ += at(other, 0, i, j, 2) != at(up, 0, i, j, 2) ? 1 : 0;
    EXPECT_GT(differ, n * n / 2);
    EXPECT_TRUE(snow::desktop::terrain_ground_map(flat, 1, 1.0f, 3, 7).empty());
}

// The level maps packed into one texture: every sample a chunk of each level reads (its
// stride's multiples, and the terrain's last sample where a step runs past it) is found where
// the terrain shader looks for it, with its own level's values, and no two levels share a texel.
TEST(RenderData, LevelAtlasKeepsEachLevelsSamplesWhereTheShaderReadsThem) {
    for (const int n : {513, 100}) {
        SCOPED_TRACE(n);
        constexpr int levels = 4, channels = 2;
        const auto sq = static_cast<std::size_t>(n) * static_cast<std::size_t>(n);
        std::vector<float> maps(sq * channels * levels);
        const auto value = [&](int level, int i, int j, int c) {
            return static_cast<float>(((level * n + j) * n + i) * channels + c);
        };
        for (int level = 0; level < levels; ++level)
            for (int j = 0; j < n; ++j)
                for (int i = 0; i < n; ++i)
                    for (int c = 0; c < channels; ++c)
                        maps[((static_cast<std::size_t>(level) * sq) +
                              static_cast<std::size_t>(j * n + i)) *
                                 channels +
                             static_cast<std::size_t>(c)] = value(level, i, j, c);
        const auto atlas = snow::desktop::level_atlas(n, levels);
        const auto packed = snow::desktop::pack_levels(maps, n, channels, atlas);
        ASSERT_EQ(packed.size(), static_cast<std::size_t>(atlas.width * atlas.height * channels));
        EXPECT_LT(packed.size(), maps.size() / 2);
        std::vector<int> owner(static_cast<std::size_t>(atlas.width * atlas.height), -1);
        for (int level = 0; level < levels; ++level) {
            SCOPED_TRACE(level);
            const int stride = 1 << level;
            const auto first = 2 * static_cast<std::size_t>(level);
            const int ox = atlas.origin[first];
            const int oy = atlas.origin[first + 1];
            std::vector<int> read;  // the samples along a side that this level's chunks read
            for (int s = 0; s < n - 1; s += stride)
                read.push_back(s);
            read.push_back(n - 1);
            for (const int j : read)
                for (const int i : read) {
                    // As the shader: the level's origin plus the sample over the stride, up.
                    const int x = ox + (i + stride - 1) / stride;
                    const int y = oy + (j + stride - 1) / stride;
                    ASSERT_LT(x, atlas.width);
                    ASSERT_LT(y, atlas.height);
                    const std::size_t texel =
                        static_cast<std::size_t>(y) * static_cast<std::size_t>(atlas.width) +
                        static_cast<std::size_t>(x);
                    ASSERT_TRUE(owner[texel] == -1 || owner[texel] == level);
                    owner[texel] = level;
                    for (int c = 0; c < channels; ++c)
                        ASSERT_EQ(packed[texel * channels + static_cast<std::size_t>(c)],
                                  value(level, i, j, c))
                            << i << ", " << j;
                }
        }
    }
}

// A model with coarser versions (the pines) is drawn from the first under 22 pixels of radius on
// screen and from the second under 9; one with fewer versions stops at its last; the shadow
// map takes the first. The radius on screen is the window's, whatever the render scale.
TEST(RenderData, AModelsVersionFollowsItsRadiusOnScreen) {
    using snow::desktop::model_lod;
    struct Case {
        float pixels;
        std::size_t coarser;  // versions the model has
        std::size_t drawn;    // 0: the model itself
    };
    const Case cases[] = {
        {300, 2, 0},  {22, 2, 0},    {21.9f, 2, 1}, {9, 2, 1}, {8.9f, 2, 2},
        {1.5f, 2, 2}, {21.9f, 1, 1}, {3, 1, 1},     {3, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(model_lod(c.pixels, c.coarser), c.drawn)
            << c.pixels << " pixels, " << c.coarser << " coarser versions";
    EXPECT_EQ(snow::desktop::caster_lod(2), 1u);
    EXPECT_EQ(snow::desktop::caster_lod(1), 1u);
    EXPECT_EQ(snow::desktop::caster_lod(0), 0u);

    // A model of 2.5 m radius in a 720p window at a 60 degree field of view (623.5 pixels a
    // metre at one metre): its own mesh to 70.9 m, the first coarser version to 173.2 m.
    const float per_metre = 360 / std::tan(30 * 3.14159265f / 180);
    auto at = [&](float metres) {
        return model_lod(snow::desktop::screen_radius(2.5f, metres, per_metre), 2);
    };
    EXPECT_EQ(at(70), 0u);
    EXPECT_EQ(at(72), 1u);
    EXPECT_EQ(at(172), 1u);
    EXPECT_EQ(at(174), 2u);
    EXPECT_FLOAT_EQ(snow::desktop::screen_radius(1, 0, per_metre), 100 * per_metre) << "at the eye";
}

}  // namespace
