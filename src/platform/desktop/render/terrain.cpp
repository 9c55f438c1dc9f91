/*
 * Draws heightfield terrains as instances of one flat chunk grid, which the vertex stage lifts by
 * reading the height texture. The constructor makes what all terrains share: the program, the
 * detail noise and one index list per level of detail. For each terrain added, draw finds or
 * builds its maps, gives every chunk within the fog a stride by distance, culls and sorts the
 * chunks, and hands them to draw_chunks, which groups them by level. The strides are settled
 * before anything is drawn, because a chunk bends its edges to fit its neighbours' strides. Maps
 * are stamped with the frame they were used in, and forget_unused drops the old ones.
 */
#include "platform/desktop/render/terrain.h"

#include <algorithm>
#include <array>
#include <string>

#include "platform/core/object.h"
#include "platform/desktop/render/glsl.h"
#include "platform/desktop/render/mesh_data.h"
#include "platform/physics/terrain.h"

namespace snow::desktop {

namespace {

// A chunk 250 m away is past 110 and 220 but not 330, so it takes the third level, stride 4.
constexpr std::array<float, 3> lod_distance{110, 220, 330};  // strides 1, 2, 4; then 8

// Where a neighbour is coarser, edge_height puts the vertices it lacks on its straight edge, which
// closes the crack. With a neighbour of stride 4, the vertex at 6 lies between samples 4 and 8, so
// it takes the mean of their heights. Samples are clamped to the last one, so a chunk reaching
// past the terrain folds flat onto its border. The atlas index rounds up to give that border
// sample its own texel: at stride 8, sample 96 reads texel 12 and a last sample of 100 reads texel
// 13.
constexpr const char* terrain_vertex = R"(
layout(location = 0) in vec2 a_grid;
layout(location = 1) in ivec2 i_chunk;      // the chunk's first sample
layout(location = 2) in ivec4 i_neighbour;  // strides of the chunks at -x, +x, -z, +z
uniform mat4 u_view_proj;
uniform sampler2D u_height;
uniform int u_samples;
uniform vec3 u_corner;       // world position of sample (0, 0), height zero
uniform float u_cell;
uniform int u_stride;        // cells per step at this chunk's detail
uniform sampler2D u_ground;  // per sample: the normal's x and z, the snow's grain
uniform sampler2D u_road;    // per sample: metres from a road's edge and its centreline,
                             // how much its ruts show
uniform ivec2 u_level;       // where this detail's samples start in u_road and u_ground
out vec3 v_road;
out vec2 v_ground;           // world x, z
out vec3 v_snow;             // the snow's colour here
out vec3 v_ambient;
out float v_sun;
out vec3 v_shadow;
out float v_fog;

float height_at(ivec2 s) {
    return texelFetch(u_height, clamp(s, ivec2(0), ivec2(u_samples - 1)), 0).r;
}

// On an edge shared with a coarser chunk, lies on that chunk's straight edge.
float edge_height(ivec2 g, float h, int along, bool on_x, int stride) {
    if (stride <= u_stride) return h;
    int t0 = (along / stride) * stride;
    if (t0 == along) return h;
    ivec2 a = on_x ? ivec2(g.x, t0) : ivec2(t0, g.y);
    ivec2 b = on_x ? ivec2(g.x, t0 + stride) : ivec2(t0 + stride, g.y);
    return mix(height_at(i_chunk + a), height_at(i_chunk + b), float(along - t0) / float(stride));
}

void main() {
    ivec2 g = ivec2(a_grid);
    ivec2 s = min(i_chunk + g, ivec2(u_samples - 1));
    float h = height_at(s);
    if (g.x == 0) h = edge_height(g, h, g.y, true, i_neighbour.x);
    else if (g.x == CHUNK_CELLS) h = edge_height(g, h, g.y, true, i_neighbour.y);
    if (g.y == 0) h = edge_height(g, h, g.x, false, i_neighbour.z);
    else if (g.y == CHUNK_CELLS) h = edge_height(g, h, g.x, false, i_neighbour.w);

    // The slope over this level's own step (so far chunks shade as smoothly as they are) and
    // the grain, worked out once when the terrain was uploaded.
    // This detail's own samples only (mesh_data.h, level_atlas).
    ivec2 at = u_level + (s + (u_stride - 1)) / u_stride;
    vec4 ground = texelFetch(u_ground, at, 0);
    vec2 nxz = ground.xy * 2.0 - 1.0;
    vec3 n = vec3(nxz.x, sqrt(max(1.0 - dot(nxz, nxz), 0.0)), nxz.y);

    // Snow: bright on the flats, blue-grey where it is steep, a little grain.
    v_snow = mix(vec3(0.86, 0.90, 0.97), vec3(0.97, 0.98, 1.0), ground.z);
    v_snow = to_linear(mix(v_snow, vec3(0.70, 0.77, 0.88), smoothstep(0.12, 0.45, 1.0 - n.y)));

    vec3 world = u_corner + vec3(float(s.x) * u_cell, h, float(s.y) * u_cell);
    v_ambient = ambient(n);
    v_sun = sunlit(n);
    v_shadow = (u_shadow_matrix * vec4(world, 1.0)).xyz;
    v_fog = fog(world);
    v_road = texelFetch(u_road, at, 0).rgb;
    v_ground = world.xz;
    gl_Position = u_view_proj * vec4(world, 1.0);
}
)";

// The snow's detail is one read of a tiling noise texture: its value makes the ripples
// darker or lighter, its slope (two more channels) turned to the sun shades them as relief.
constexpr const char* terrain_fragment = R"(
in vec3 v_road;
in vec2 v_ground;
in vec3 v_snow;
in vec3 v_ambient;
in float v_sun;
in vec3 v_shadow;
in float v_fog;
uniform sampler2D u_detail;
out vec4 o_color;

void main() {
    vec3 detail = texture(u_detail, v_ground * (1.0 / 7.0)).rgb;
    float ripple = detail.r;
    vec3 albedo = v_snow * (0.94 + 0.1 * ripple);
    float relief = clamp(1.0 + 1.6 * dot(detail.gb * 2.0 - 1.0, u_sun_dir.xz), 0.6, 1.4);
    float edge = v_road.x;           // metres outside the road's edge
    float centre = abs(v_road.y);    // metres from its centreline
    if (edge < 3.0) {
        float aa = max(fwidth(edge), 0.04);
        float ca = max(fwidth(centre), 0.04) + 0.2;
        // The road: packed snow, darker ruts where the wheels run, slush along the edges.
        float on_road = 1.0 - smoothstep(-aa, aa, edge);
        float ruts = 1.0 - smoothstep(0.25, 0.25 + ca, abs(centre - 1.4));
        ruts = max(ruts, 1.0 - smoothstep(0.25, 0.25 + ca, abs(centre - 3.6)));
        ruts *= v_road.z;
        vec3 road = mix(vec3(0.40, 0.41, 0.45), vec3(0.22, 0.20, 0.20), ruts * 0.7);
        road = mix(road, vec3(0.32, 0.34, 0.39), smoothstep(-1.2, 0.0, edge) * 0.8);
        road *= 0.85 + 0.3 * ripple;
        albedo = mix(albedo, road, on_road);
        relief = mix(relief, 1.0, on_road * 0.7);
        // Ploughed banks just off the road.
        albedo *= 1.0 + 0.08 * (smoothstep(0.0, 0.8, edge) - smoothstep(1.5, 3.0, edge));
    }
    float sun = v_sun * relief * shadow(v_shadow);
    vec3 lit = albedo * (v_ambient + u_sun_color * sun);
    o_color = on_screen(to_screen(mix(lit, u_fog_color, v_fog)));
}
)";

// A texture read with texelFetch only.
gl::Texture fetched_texture(GLint internal, GLenum format, GLenum type, int width, int height,
                            const void* data) {
    auto tex = gl::Texture::make();
    glBindTexture(GL_TEXTURE_2D, tex.id());
    // The data's rows follow each other without padding, which the default alignment of 4 would
    // assume for some widths.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, internal, width, height, 0, format, type, data);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // No mipmaps are uploaded, so a filter that uses them would leave the texture incomplete, even
    // for texelFetch.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    return tex;
}

}  // namespace

// The program is built first, since the light and the uniform locations are looked up in it.
// CHUNK_CELLS is defined from chunk_cells, so the shader's edge tests agree with the grid built
// below.
TerrainPass::TerrainPass()
    : program_(build_program(std::string(glsl::lighting) + terrain_vertex,
                             std::string(glsl::lighting) + terrain_fragment,
                             "#define CHUNK_CELLS " + std::to_string(chunk_cells) + "\n")),
      light_(program_),
      detail_(gl::Texture::make()),
      grid_vao_(gl::VertexArray::make()),
      grid_vbo_(gl::Buffer::make()),
      grid_ibo_(gl::Buffer::make()),
      chunk_vbo_(gl::Buffer::make()) {
    auto u = [&](const char* name) { return program_.uniform(name); };
    // The order must match the fields of u_ in the header; all are GLint, so a swap would compile
    // and set the wrong uniform.
    u_ = {u("u_height"), u("u_samples"), u("u_corner"), u("u_cell"),  u("u_stride"),
          u("u_ground"), u("u_road"),    u("u_level"),  u("u_detail")};

    // The snow's detail: a small tiling texture, read filtered with mipmaps.
    const auto noise = detail_noise();
    glBindTexture(GL_TEXTURE_2D, detail_.id());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, detail_size, detail_size, 0, GL_RGB, GL_UNSIGNED_BYTE,
                 noise.data());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // This has to follow the upload of level 0, from which the smaller levels are made; the
    // minifying filter below reads them.
    glGenerateMipmap(GL_TEXTURE_2D);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);

    // The chunk grid, every level of detail in one index buffer.
    const auto grid = chunk_grid(chunk_cells);
    std::vector<std::uint16_t> all;
    // With 32 cells a chunk this gives four levels, strides 1, 2, 4 and 8. The place in lods_ is
    // also the level number used for the atlas and for chunk_instances_.
    for (int stride = 1; stride <= 8 && stride <= chunk_cells; stride *= 2) {
        const auto idx = chunk_indices(chunk_cells, stride);
        // The offset is taken before this level's indices are appended, so it points at their
        // start.
        lods_.push_back(
            {stride, static_cast<GLsizei>(idx.size()), all.size() * sizeof(std::uint16_t)});
        all.insert(all.end(), idx.begin(), idx.end());
    }
    glBindVertexArray(grid_vao_.id());
    gl::upload(GL_ARRAY_BUFFER, grid_vbo_, grid, GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 2 * sizeof(float), gl::byte_offset(0));
    glBindBuffer(GL_ARRAY_BUFFER, chunk_vbo_.id());
    // Chunk attributes advance once per instance, not per vertex. Their pointers are left to
    // draw_chunks, which sets them anew for each level's run.
    for (GLuint a = 1; a <= 2; ++a) {
        glEnableVertexAttribArray(a);
        glVertexAttribDivisor(a, 1);
    }
    // The index buffer binding belongs to the vertex array, so this upload must come while
    // grid_vao_ is bound.
    gl::upload(GL_ELEMENT_ARRAY_BUFFER, grid_ibo_, all, GL_STATIC_DRAW);
    glBindVertexArray(0);
}

// Finds the maps made from this terrain's heights, or makes them. The reference points into
// terrains_, so it holds only until an entry is next added or erased; draw_terrain finishes with
// it before asking for another terrain's.
TerrainPass::Maps& TerrainPass::maps_of(Terrain& terrain) {
    const std::shared_ptr<const TerrainHeights>& source = terrain.shared_heights();
    const auto& heights = source->samples;
    // Terrains with the same fields share their heights (every load of a scene does): they
    // share the maps too.
    for (auto& t : terrains_) {
        // Heights are compared by pointer, not by content, so new heights for a terrain must come
        // as a new object to be noticed.
        if (t.heights != source || t.size != terrain.size) continue;
        t.terrain = &terrain;
        return t;
    }
    // New, or its heights were made again: (re)build.
    std::erase_if(terrains_, [&](const Maps& t) { return t.terrain == &terrain; });
    Maps t;
    t.terrain = &terrain;
    t.heights = source;
    t.samples = terrain.samples_per_side();
    t.size = terrain.size;
    const int levels = static_cast<int>(lods_.size());
    TerrainMaps maps =
        make_terrain_maps(heights, t.samples, terrain.size, terrain.flatten, chunk_cells, levels);
    t.height_tex = fetched_texture(GL_R32F, GL_RED, GL_FLOAT, t.samples, t.samples, heights.data());
    // Each map packed as soon as it is made, so that no two full ones are held at once.
    t.atlas = level_atlas(t.samples, levels);
    {
        // The inner block frees the packed road data before the ground map is made.
        const auto road =
            pack_levels(maps.road, t.samples, static_cast<int>(road_channels), t.atlas);
        maps.road = {};
        // Half floats: centimetres at the road map's reach of 8 m, half the memory of full ones.
        t.road_tex = fetched_texture(GL_RGB16F, GL_RGB, GL_FLOAT, t.atlas.width, t.atlas.height,
                                     road.data());
    }
    // The full ground map is a temporary, gone at the end of this statement, before the texture is
    // created.
    const auto ground = pack_levels(
        terrain_ground_map(heights, t.samples, terrain.cell_size(), levels, terrain.seed),
        t.samples, 4, t.atlas);
    t.ground_tex = fetched_texture(GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, t.atlas.width,
                                   t.atlas.height, ground.data());
    t.chunks_per_side = maps.chunks_per_side;
    t.chunk_low = std::move(maps.chunk_low);
    t.chunk_high = std::move(maps.chunk_high);
    terrains_.push_back(std::move(t));
    return terrains_.back();
}

// Draws what add has collected since the last clear. The list holds plain pointers, so the
// terrains must outlive the call.
void TerrainPass::draw(const View& view, const Frustum& frustum, std::uint64_t frame,
                       FrameCounts& counts) {
    for (Terrain* terrain : seen_)
        draw_terrain(*terrain, view, frustum, frame, counts);
}

void TerrainPass::forget_unused(std::uint64_t frame) {
    // Maps last used in frame 400 go at frame 1000, those of frame 401 stay. The subtraction is
    // unsigned, so frame must not be lower than a stamp already given, or the maps would count as
    // very old.
    std::erase_if(terrains_, [&](const Maps& t) { return frame - t.used >= 600; });
}

void TerrainPass::draw_terrain(Terrain& terrain, const View& view, const Frustum& frustum,
                               std::uint64_t frame, FrameCounts& counts) {
    // With fewer than two samples a side there is not even one cell to draw.
    if (terrain.heights().empty() || terrain.samples_per_side() < 2) return;
    Maps& t = maps_of(terrain);
    t.used = frame;
    const Vec3 origin = terrain.game_object().position();
    const float cell = terrain.cell_size();
    // The object stands at the middle of its terrain in x and z, and heights count from its y.
    const Vec3 corner{origin.x - terrain.size * 0.5f, origin.y, origin.z - terrain.size * 0.5f};
    const int n = t.chunks_per_side;
    const float chunk_metres = cell * chunk_cells;

    // Every chunk's detail first (neighbours need it), then the visible ones, nearest first.
    chunk_stride_.assign(static_cast<std::size_t>(n) * static_cast<std::size_t>(n), 0);
    chunk_draws_.clear();
    for (int cj = 0; cj < n; ++cj)
        for (int ci = 0; ci < n; ++ci) {
            const auto c = static_cast<std::size_t>(cj) * static_cast<std::size_t>(n) +
                           static_cast<std::size_t>(ci);
            const Vec3 lo{corner.x + static_cast<float>(ci) * chunk_metres,
                          corner.y + t.chunk_low[c],
                          corner.z + static_cast<float>(cj) * chunk_metres};
            const Vec3 hi{lo.x + chunk_metres, corner.y + t.chunk_high[c], lo.z + chunk_metres};
            // Clamping the eye to the chunk's box gives the box's nearest point. With the eye
            // inside, the distance is 0 and the chunk gets full detail.
            const Vec3 nearest{std::clamp(view.eye.x, lo.x, hi.x),
                               std::clamp(view.eye.y, lo.y, hi.y),
                               std::clamp(view.eye.z, lo.z, hi.z)};
            const float distance = (nearest - view.eye).length();
            if (distance > view.fog_end) continue;
            std::size_t lod = 0;
            // The second test keeps lod a valid index into lods_, should there be fewer levels
            // than distances allow.
            while (lod < lod_distance.size() && lod + 1 < lods_.size() &&
                   distance > lod_distance[lod])
                ++lod;
            chunk_stride_[c] = lods_[lod].stride;
            // The stride is stored even for a chunk outside the view, because a visible neighbour
            // still has to match its edge.
            if (frustum.sees_box(lo, hi)) chunk_draws_.push_back({distance, ci, cj});
        }
    // Near chunks go first so that their depth can reject hidden fragments of farther ones before
    // these are shaded.
    std::sort(chunk_draws_.begin(), chunk_draws_.end(),
              [](const ChunkDraw& a, const ChunkDraw& b) { return a.distance < b.distance; });

    program_.use();
    light_.set(view);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, t.height_tex.id());
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, t.road_tex.id());
    glActiveTexture(GL_TEXTURE0 + ground_unit);
    glBindTexture(GL_TEXTURE_2D, t.ground_tex.id());
    glActiveTexture(GL_TEXTURE0 + detail_unit);
    glBindTexture(GL_TEXTURE_2D, detail_.id());
    glActiveTexture(GL_TEXTURE0);
    glUniform1i(u_.height, 0);
    glUniform1i(u_.road, 1);
    glUniform1i(u_.ground, ground_unit);
    glUniform1i(u_.detail, detail_unit);
    glUniform1i(u_.samples, t.samples);
    glUniform3f(u_.corner, corner.x, corner.y, corner.z);
    glUniform1f(u_.cell, cell);
    // draw_chunks writes its attribute pointers into the bound vertex array, so this must come
    // before it.
    glBindVertexArray(grid_vao_.id());
    draw_chunks(n, t.atlas, counts);
}

// Writes one record of seven ints per chunk, grouped by level, then draws each group with one
// call. The stride and the atlas origin are uniforms, so chunks of different levels cannot share a
// call.
void TerrainPass::draw_chunks(int n, const LevelAtlas& atlas, FrameCounts& counts) {
    auto stride_at = [&](int ci, int cj, int own) {
        // At the terrain's border, or beside a chunk lost in the fog, there is no edge to meet.
        // Returning the chunk's own stride leaves its edge as it is.
        if (ci < 0 || cj < 0 || ci >= n || cj >= n) return own;
        const int s = chunk_stride_[static_cast<std::size_t>(cj) * static_cast<std::size_t>(n) +
                                    static_cast<std::size_t>(ci)];
        return s > 0 ? s : own;
    };
    // One instanced call per level of detail: a call costs the software renderer more than
    // a chunk's triangles. Nearest first within each.
    chunk_instances_.clear();
    // Going through the sorted list once per level keeps the order by distance within each group.
    for (std::size_t level = 0; level < lods_.size(); ++level)
        for (const ChunkDraw& d : chunk_draws_) {
            const int stride =
                chunk_stride_[static_cast<std::size_t>(d.cj) * static_cast<std::size_t>(n) +
                              static_cast<std::size_t>(d.ci)];
            if (stride != lods_[level].stride) continue;
            chunk_instances_.insert(
                chunk_instances_.end(),
                {d.ci * chunk_cells, d.cj * chunk_cells, stride_at(d.ci - 1, d.cj, stride),
                 stride_at(d.ci + 1, d.cj, stride), stride_at(d.ci, d.cj - 1, stride),
                 stride_at(d.ci, d.cj + 1, stride), static_cast<GLint>(level)});
        }
    // The attribute pointers set below take whichever buffer is bound to GL_ARRAY_BUFFER at that
    // moment, so chunk_vbo_ has to stay bound through the loop.
    gl::upload(GL_ARRAY_BUFFER, chunk_vbo_, chunk_instances_, GL_STREAM_DRAW);
    const std::size_t chunks = chunk_instances_.size() / chunk_instance_ints;
    for (std::size_t first = 0; first < chunks;) {
        const GLint level = chunk_instances_[first * chunk_instance_ints + 6];
        std::size_t last = first + 1;
        // Finds the end of the run with the same level. Levels 0, 0, 0, 2 give a run of three
        // chunks, then one of a single chunk starting at first = 3.
        while (last < chunks && chunk_instances_[last * chunk_instance_ints + 6] == level)
            ++last;
        const Lod& lod = lods_[static_cast<std::size_t>(level)];
        constexpr auto stride = static_cast<GLsizei>(chunk_instance_ints * sizeof(GLint));
        // Moving the pointers to the run's first record makes it instance 0 of the call. For first
        // = 3 that is 3 * 7 * 4 = 84 bytes in.
        const std::size_t base = first * chunk_instance_ints * sizeof(GLint);
        glVertexAttribIPointer(1, 2, GL_INT, stride, gl::byte_offset(base));
        glVertexAttribIPointer(2, 4, GL_INT, stride, gl::byte_offset(base + 2 * sizeof(GLint)));
        glUniform1i(u_.stride, lod.stride);
        // The atlas origins are stored as pairs, so level 2 has its own at places 4 and 5.
        const auto at = static_cast<std::size_t>(level) * 2;
        glUniform2i(u_.level, atlas.origin[at], atlas.origin[at + 1]);
        const auto count = static_cast<GLsizei>(last - first);
        glDrawElementsInstanced(GL_TRIANGLES, lod.count, GL_UNSIGNED_SHORT,
                                gl::byte_offset(lod.offset), count);
        ++counts.draw_calls;
        // The triangles of one chunk times the chunks in the run, including any that fold flat at
        // the terrain's border.
        counts.triangles += static_cast<std::int64_t>(lod.count / 3) * count;
        first = last;
    }
}

}  // namespace snow::desktop
