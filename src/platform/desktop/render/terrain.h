// The terrain pass: each terrain's heightfield in chunks of chunk_cells cells, each at a level
// of detail by its distance, its edges meeting coarser neighbours; one instanced call per
// level. The heights, the roads' distance map and the ground's normals and grain live in
// textures made once per terrain; the vertex stage reads them (lit per vertex), the fragment
// stage adds the snow's detail, the road with its ruts, and the shadow.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/desktop/render/frame.h"
#include "platform/desktop/render/gl.h"
#include "platform/desktop/render/mesh_data.h"

namespace snow {
class Terrain;
struct TerrainHeights;
}  // namespace snow

namespace snow::desktop {

class TerrainPass {
  public:
    static constexpr int chunk_cells = 32;

    TerrainPass();
    void clear() { seen_.clear(); }
    void add(Terrain& terrain) { seen_.push_back(&terrain); }
    // The terrains seen, into the picture.
    void draw(const View& view, const Frustum& frustum, std::uint64_t frame, FrameCounts& counts);
    // Lets go of the maps of terrains not drawn for a while (an unloaded scene's).
    void forget_unused(std::uint64_t frame);

  private:
    // One terrain's heights and maps on the GPU, with what culling needs.
    struct Maps {
        const Terrain* terrain = nullptr;
        // The heights this was made from (kept, so that no other heights take their place).
        std::shared_ptr<const TerrainHeights> heights;
        int samples = 0;
        float size = 0;
        gl::Texture height_tex, road_tex, ground_tex;
        LevelAtlas atlas;  // where each level's samples are in road_tex and ground_tex
        int chunks_per_side = 0;
        std::vector<float> chunk_low, chunk_high;
        std::uint64_t used = 0;  // frame last drawn
    };
    struct Lod {
        int stride;
        GLsizei count;
        std::size_t offset;  // bytes into the grid's indices
    };
    struct ChunkDraw {
        float distance;
        int ci, cj;
    };
    Maps& maps_of(Terrain& terrain);
    void draw_terrain(Terrain& terrain, const View& view, const Frustum& frustum,
                      std::uint64_t frame, FrameCounts& counts);
    // The chunks of chunk_draws_, of a terrain n chunks a side, its program and maps in place.
    void draw_chunks(int n, const LevelAtlas& atlas, FrameCounts& counts);

    gl::Program program_;
    Lighting light_;
    struct {
        GLint height, samples, corner, cell, stride, ground, road, level, detail;
    } u_{};
    gl::Texture detail_;
    gl::VertexArray grid_vao_;
    gl::Buffer grid_vbo_, grid_ibo_, chunk_vbo_;
    std::vector<Lod> lods_;
    std::vector<Maps> terrains_;
    std::vector<Terrain*> seen_;
    // Per chunk drawn: its first sample (x, z), the strides of its neighbours at -x, +x, -z,
    // +z, and its level of detail.
    static constexpr std::size_t chunk_instance_ints = 7;
    std::vector<GLint> chunk_instances_;
    std::vector<int> chunk_stride_;
    std::vector<ChunkDraw> chunk_draws_;
};

}  // namespace snow::desktop
