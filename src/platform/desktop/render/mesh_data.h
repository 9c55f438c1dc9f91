// What the renderer uploads, made on the CPU: the unit primitives every shaped object is drawn
// with, the terrain's shared chunk grid, and distance maps of the terrain's roads.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/core/math.h"
#include "platform/physics/terrain.h"

namespace snow::desktop {

// Position and normal per vertex, six floats; triangles as 16-bit indices. The triangles wind
// so that (b - a) x (c - a) points the way the vertex normals do.
struct MeshData {
    std::vector<float> vertices;
    std::vector<std::uint16_t> indices;
    std::size_t triangles() const { return indices.size() / 3; }
};

// All centred on the origin and one metre across: a cube, a cylinder along y, a sphere, and a
// square in the xz plane facing +y.
MeshData unit_box();
MeshData unit_cylinder(int segments);
MeshData unit_sphere(int stacks, int slices);
MeshData unit_plane();

// A chunk of terrain is `cells` x `cells` cells; its (cells + 1)^2 grid points are x, z pairs,
// x fastest. Each level of detail steps `stride` cells at a time (a power of two dividing
// `cells`) and splits its quads along the same diagonal as the physics does.
std::vector<float> chunk_grid(int cells);
std::vector<std::uint16_t> chunk_indices(int cells, int stride);

// What the terrain shader reads besides the heights, made once per terrain.
struct TerrainMaps {
    // Per sample, road_channels floats: the signed distance from the nearest road's edge
    // (metres, positive outside) and from its centreline (metres, positive on one side), at
    // most road_reach, and how much the wheel ruts show (1, fading to 0 where another road
    // meets or runs along it). `road_levels` maps one after the other: the first for every sample
    // itself, level L for a chunk stepping 2^L cells, where each sample takes the nearest road
    // within half a step.
    int road_levels = 0;
    std::vector<float> road;
    // Height range of each chunk, for culling; chunks_per_side^2, row by row along z.
    int chunks_per_side = 0;
    std::vector<float> chunk_low, chunk_high;
};

// What the terrain's vertex stage reads per sample instead of working it out, `levels` maps
// one after the other as the road's: RGBA8, the normal's x and z (from the slope over the
// level's step, as -1..1 in 0..255) and the snow's grain (0..255). The grain is a hash of the
// sample and `seed`, so the same terrain always shows the same snow.
std::vector<std::uint8_t> terrain_ground_map(const std::vector<float>& heights, int samples,
                                             float cell, int levels, std::int32_t seed);

// The level maps (the road's, the ground's) in one texture: a chunk stepping 2^L cells reads
// only every 2^L-th sample of level L, so level L keeps just those, at `origin[L]` plus the
// sample over 2^L (rounded up: the last sample stands in for a step that runs past it).
// Level 0 (every sample) on the left, the coarser ones stacked to its right: a 513-sample
// terrain's four levels take 770 x 513 texels instead of four layers of 513 x 513.
struct LevelAtlas {
    int width = 0, height = 0;
    std::vector<int> side;    // texels a side of each level
    std::vector<int> origin;  // x, y of each level's first texel
};
LevelAtlas level_atlas(int samples, int levels);
// `maps`: `levels` maps of samples^2 texels of `channels` values, one after the other.
std::vector<float> pack_levels(const std::vector<float>& maps, int samples, int channels,
                               const LevelAtlas& atlas);
std::vector<std::uint8_t> pack_levels(const std::vector<std::uint8_t>& maps, int samples,
                                      int channels, const LevelAtlas& atlas);

inline constexpr float road_reach = 8;  // metres
inline constexpr std::size_t road_channels = 3;

// The snow's detail on the terrain: a tiling noise texture of detail_size texels a side, RGB8:
// value noise in three octaves on a grid that wraps (0..255), and its slope along x and z
// (128 is level).
inline constexpr int detail_size = 256;
std::vector<std::uint8_t> detail_noise();

TerrainMaps make_terrain_maps(const std::vector<float>& heights, int samples, float size,
                              const TerrainRoads& roads, int chunk_cells, int levels);

}  // namespace snow::desktop
