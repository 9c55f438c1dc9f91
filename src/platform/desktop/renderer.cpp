#include "platform/desktop/renderer.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/core/object.h"
#include "platform/desktop/render/math.h"
#include "platform/desktop/render/mesh_data.h"
#include "platform/desktop/render/model_mesh.h"
#include "platform/desktop/render/route_mesh.h"
#include "platform/desktop/render/scale.h"
#include "platform/desktop/render_shaders.h"
#include "platform/desktop/render/tyre_track.h"
#include "platform/physics/terrain.h"
#include "platform/physics/vehicle.h"
#include "platform/scene/camera.h"
#include "platform/scene/model.h"
#include "platform/scene/model_data.h"
#include "platform/scene/route_marks.h"

namespace snow::desktop {

namespace {

// The look of the world, in linear values (the sRGB they show as in the comments).
constexpr Vec3 horizon{0.59f, 0.69f, 0.80f};  // #c9d8e7: the fog's colour too
constexpr Vec3 zenith{0.13f, 0.27f, 0.56f};   // #6690c4
constexpr Vec3 sun_color{0.80f, 0.72f, 0.60f};
constexpr Vec3 sky_ambient{0.33f, 0.40f, 0.56f};
constexpr Vec3 ground_ambient{0.27f, 0.29f, 0.34f};
constexpr Color clear_color{0.79f, 0.85f, 0.91f, 1};  // sRGB, behind a scene without a camera
constexpr float draw_distance = 420;                  // metres; the fog is whole there
constexpr float haze_distance = 230;  // metres at which the haze takes 63% of the view

// What fits the budget of a software renderer at 720p.
constexpr int chunk_cells = 32;
constexpr std::array<float, 3> lod_distance{110, 220, 330};  // strides 1, 2, 4; then 8
constexpr int max_objects = 1500;
constexpr std::int64_t object_triangle_budget = 16000;
constexpr float min_pixels = 0.75f;  // objects smaller on screen are not drawn
constexpr float detail_pixels = 48;  // under this size round shapes use the coarse mesh
constexpr std::int64_t model_triangle_budget = 400000;
constexpr float model_min_pixels = 1.5f;  // models smaller on screen are not drawn
// A model with coarser versions (the trees) shows the first under this size on screen (the
// radius in pixels), the second under the next. The shadow map takes the first.
constexpr std::array<float, ModelLibrary::max_lods> lod_pixels{22, 9};
constexpr int snow_flakes = 8000;
constexpr float snow_box = 34;  // metres per side, centred on the camera

// The sun's shadows: of objects only, in a square around what the camera frames (the
// truck), a little ahead of it along the view; without a focus, ahead of the camera.
constexpr int shadow_size = 1024;   // texels per side: 4 cm each
constexpr float shadow_half = 21;   // metres from the square's centre to its sides
constexpr float focus_ahead = 7;    // metres from the focus to the centre, along the view
constexpr float shadow_ahead = 14;  // metres from the camera to the centre, without a focus
constexpr float shadow_strength = 0.8f;
constexpr int max_casters = 400;

enum Primitive { box, cylinder, cylinder_coarse, sphere, sphere_coarse, plane, primitive_count };

struct Instance {
    float position[3];
    float rotation[4];
    float scale[3];
    float color[4];
};

struct Candidate {
    float distance;
    Primitive primitive;
    Instance instance;
};

struct ModelInstance {
    float position[3];
    float rotation[4];
    float scale[3];
};

// One node of one model on one object.
struct ModelDraw {
    float distance;
    int model;  // into Renderer::Impl::gpu_models
    int node;
    ModelInstance instance;
    bool receives_shadow = false;  // near enough the truck for the shadow map to reach
};

std::atomic<bool> refuse_shaders{false};

GLuint compile(GLenum stage, const std::string& source) {
    if (refuse_shaders)
        throw std::runtime_error("renderer: shader does not compile: refused for the test");
    GLuint shader = glCreateShader(stage);
    const char* text = source.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        GLint length = 0;
        glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
        std::string log(static_cast<std::size_t>(std::max(length, 1)), '\0');
        glGetShaderInfoLog(shader, length, nullptr, log.data());
        glDeleteShader(shader);
        throw std::runtime_error("renderer: shader does not compile: " + log);
    }
    return shader;
}

// `defines` go before each stage's source ("#define NAME\n" lines).
GLuint link(const std::string& vertex, const std::string& fragment,
            const std::string& defines = {}) {
    const std::string head = "#version 330 core\n#define CHUNK_CELLS " +
                             std::to_string(chunk_cells) + "\n" + defines + shaders::curves;
    GLuint vs = compile(GL_VERTEX_SHADER, head + vertex);
    GLuint fs = 0;
    try {
        fs = compile(GL_FRAGMENT_SHADER, head + fragment);
    } catch (...) {
        glDeleteShader(vs);
        throw;
    }
    GLuint program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glLinkProgram(program);
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
        GLint length = 0;
        glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
        std::string log(static_cast<std::size_t>(std::max(length, 1)), '\0');
        glGetProgramInfoLog(program, length, nullptr, log.data());
        glDeleteProgram(program);
        throw std::runtime_error("renderer: program does not link: " + log);
    }
    return program;
}

const void* byte_offset(std::size_t bytes) {
    // GL takes buffer offsets as pointers: this cast is the API's, not an address.
    return reinterpret_cast<const void*>(bytes);  // NOLINT(performance-no-int-to-ptr)
}

struct Lighting {
    GLint sun_dir = -1, sun_color = -1, sky_color = -1, ground_color = -1, fog_color = -1,
          camera = -1, fog = -1, view_proj = -1, shadow = -1, shadow_matrix = -1,
          shadow_strength = -1;
    void find(GLuint program) {
        shadow = glGetUniformLocation(program, "u_shadow");
        shadow_matrix = glGetUniformLocation(program, "u_shadow_matrix");
        shadow_strength = glGetUniformLocation(program, "u_shadow_strength");
        sun_dir = glGetUniformLocation(program, "u_sun_dir");
        sun_color = glGetUniformLocation(program, "u_sun_color");
        sky_color = glGetUniformLocation(program, "u_sky_color");
        ground_color = glGetUniformLocation(program, "u_ground_color");
        fog_color = glGetUniformLocation(program, "u_fog_color");
        camera = glGetUniformLocation(program, "u_camera");
        fog = glGetUniformLocation(program, "u_fog");
        view_proj = glGetUniformLocation(program, "u_view_proj");
    }
};

struct View {
    Mat4 view_proj;
    Vec3 eye;
    Vec3 forward, right, up;  // right and up reach the picture's edges at one metre ahead
    Vec3 to_sun;
    float fog_end = draw_distance;
    float pixels_per_metre = 1;  // on screen, of something one metre from the camera
    float scene_scale = 1;       // the picture's pixels a window pixel (the render scale)
    Vec3 shadow_centre;
    Mat4 shadow_view_proj;      // world to the shadow map's clip space
    Mat4 shadow_matrix;         // world to its texture space
    float shadow_strength = 0;  // 0 when nothing casts
};

constexpr int shadow_unit = 2;  // the texture unit the shadow map stays bound to
constexpr int detail_unit = 3;  // the snow's detail noise
constexpr int ground_unit = 4;  // the terrain's normals and grain
constexpr int detail_size = 256;

// A tiling noise: value noise in three octaves on a grid that wraps, as RGB: the value (0..1)
// and its slope along x and z (0.5 is level).
float value_noise(const std::vector<float>& lattice, int x, int y) {
    float sum = 0, weight = 0;
    for (int cell = 32, k = 0; cell >= 4; cell /= 2, ++k) {
        const float fx = static_cast<float>(x) / static_cast<float>(cell);
        const float fy = static_cast<float>(y) / static_cast<float>(cell);
        const int ix = static_cast<int>(fx), iy = static_cast<int>(fy);
        float tx = fx - static_cast<float>(ix), ty = fy - static_cast<float>(iy);
        tx = tx * tx * (3 - 2 * tx);
        ty = ty * ty * (3 - 2 * ty);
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
            out[i + 1] = byte(0.5f + 4.0f * (at(x + 1, y) - at(x - 1, y)));
            out[i + 2] = byte(0.5f + 4.0f * (at(x, y + 1) - at(x, y - 1)));
        }
    return out;
}

void set_lighting(const Lighting& l, const View& v) {
    glUniformMatrix4fv(l.view_proj, 1, GL_FALSE, v.view_proj.m.data());
    glUniform3f(l.sun_dir, v.to_sun.x, v.to_sun.y, v.to_sun.z);
    glUniform3f(l.sun_color, sun_color.x, sun_color.y, sun_color.z);
    glUniform3f(l.sky_color, sky_ambient.x, sky_ambient.y, sky_ambient.z);
    glUniform3f(l.ground_color, ground_ambient.x, ground_ambient.y, ground_ambient.z);
    glUniform3f(l.fog_color, horizon.x, horizon.y, horizon.z);
    glUniform3f(l.camera, v.eye.x, v.eye.y, v.eye.z);
    const float haze = haze_distance * v.fog_end / draw_distance;
    glUniform3f(l.fog, haze, v.fog_end * 0.8f, v.fog_end);
    glUniform1i(l.shadow, shadow_unit);
    glUniformMatrix4fv(l.shadow_matrix, 1, GL_FALSE, v.shadow_matrix.m.data());
    glUniform1f(l.shadow_strength, v.shadow_strength);
}

// The sun's view of the square around `centre`, snapped to whole texels so the shadows keep
// still while the camera moves.
void aim_shadow(View& v) {
    const Quat turn = look_along(v.to_sun * -1.0f);
    const Mat4 light_view = Mat4::view({0, 0, 0}, turn);
    const Vec3 c = light_view.transform_point(v.shadow_centre);
    const float texel = 2 * shadow_half / static_cast<float>(shadow_size);
    const float x = std::round(c.x / texel) * texel, y = std::round(c.y / texel) * texel;
    v.shadow_view_proj = Mat4::ortho(x - shadow_half, x + shadow_half, y - shadow_half,
                                     y + shadow_half, -c.z - 300, -c.z + 300) *
                         light_view;
    Mat4 to_texture;
    for (int i = 0; i < 3; ++i) {
        to_texture.at(i, i) = 0.5f;
        to_texture.at(i, 3) = 0.5f;
    }
    v.shadow_matrix = to_texture * v.shadow_view_proj;
}

struct PrimitiveMesh {
    GLuint vao = 0, vbo = 0, ibo = 0;
    GLsizei indices = 0;
};

// One terrain's heights and maps on the GPU, with what culling needs.
struct TerrainGpu {
    const Terrain* terrain = nullptr;
    // The heights this was made from (kept, so that no other heights take their place).
    std::shared_ptr<const TerrainHeights> heights;
    int samples = 0;
    float size = 0;
    GLuint height_tex = 0, road_tex = 0, ground_tex = 0;
    int chunks_per_side = 0;
    std::vector<float> chunk_low, chunk_high;
    std::uint64_t used = 0;  // frame last drawn

    void release() {
        const GLuint textures[] = {height_tex, road_tex, ground_tex};
        glDeleteTextures(3, textures);
        height_tex = road_tex = ground_tex = 0;
    }
};

// A square texture read with texelFetch only.
GLuint make_texture(GLint internal, GLenum format, GLenum type, int side, const void* data) {
    GLuint tex = 0;
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, internal, side, side, 0, format, type, data);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    return tex;
}

// An object's place in the world, summed down the hierarchy the way GameObject does.
struct WorldTransform {
    Vec3 position;
    Quat rotation;
    Vec3 scale{1, 1, 1};
};

}  // namespace

struct Renderer::Impl {
    Stats stats;
    std::uint64_t frame = 0;
    bool ready = false;   // init() has run
    std::string failure;  // why init() could not

    GLuint object_program = 0, terrain_program = 0, snow_program = 0, caster_program = 0;
    GLint caster_view_proj = -1;
    GLuint shadow_fbo = 0, shadow_tex = 0;
    Lighting object_light, terrain_light;
    struct {
        GLint height, samples, corner, cell, stride, ground, road, level;
    } tu{};
    struct {
        GLint view_proj, camera, time, box, pixels_per_metre;
    } su{};

    std::array<PrimitiveMesh, primitive_count> primitives;
    GLuint instance_vbo = 0;

    GLuint grid_vao = 0, grid_vbo = 0, grid_ibo = 0;
    // Per chunk drawn: its first sample (x, z), the strides of its neighbours at -x, +x, -z,
    // +z, and its level of detail.
    static constexpr std::size_t chunk_instance_ints = 7;
    GLuint chunk_vbo = 0;
    std::vector<GLint> chunk_instances;
    struct Lod {
        int stride;
        GLsizei count;
        std::size_t offset;  // bytes into grid_ibo
    };
    std::vector<Lod> lods;

    GLuint snow_vao = 0, snow_vbo = 0;
    int flakes = snow_flakes;
    RenderOptions options;

    // Tyre tracks of each vehicle seen: its last axle's two tyres.
    struct VehicleTracks {
        const CarController* car = nullptr;
        std::array<TyreTrack, 2> tyres;
        std::uint64_t seen = 0;  // the frame
    };
    std::vector<VehicleTracks> tracks;
    std::vector<const CarController*> seen_cars;
    std::vector<float> track_vertices;
    GLuint tracks_program = 0, tracks_vao = 0, tracks_vbo = 0;
    Lighting tracks_light;
    // The route on the road of the RouteMarks seen this frame.
    std::vector<const RouteMarks*> seen_marks;
    std::vector<float> route_vertices;
    GLuint route_program = 0, route_vao = 0, route_vbo = 0;
    GLint route_color = -1;
    Lighting route_light;

    GLuint sky_program = 0, sky_bake_program = 0, empty_vao = 0, detail_tex = 0;
    struct {
        GLint forward, right, up, panorama;
    } ku{};
    struct {
        GLint sun_dir, sun_color, fog_color, zenith;
    } bu{};
    GLuint panorama = 0;
    Vec3 panorama_sun{0, -2, 0};  // the sun it was made for
    GLint detail_uniform = -1;
    // The anti-aliasing pass, reading the picture at the window's size or, scaled, smaller.
    struct Fxaa {
        GLuint program = 0;
        GLint image = -1, texel = -1;
        void make(const std::string& defines) {
            program = link(shaders::fxaa_vertex, shaders::fxaa_fragment, defines);
            image = glGetUniformLocation(program, "u_image");
            texel = glGetUniformLocation(program, "u_texel");
        }
    } fxaa, fxaa_scaled;
    RenderScale render_scale;
    // The picture before anti-aliasing: colour and depth, the window's size.
    GLuint scene_fbo = 0, scene_color = 0, scene_depth = 0;
    int scene_width = 0, scene_height = 0;
    bool scene_target_failed = false;

    std::vector<TerrainGpu> terrains;

    // Models: read once each (the library logs the ones it cannot), uploaded when first seen.
    // Models far from the truck are finished per vertex; near it, shaded with the shadow map.
    GLuint model_program = 0, model_shadowed_program = 0, model_caster_program = 0,
           model_instance_vbo = 0;
    GLint model_caster_view_proj = -1;
    Lighting model_light, model_shadowed_light;
    std::unique_ptr<ModelLibrary> library;
    std::vector<GpuModel> gpu_models;
    std::map<std::string, int, std::less<>> model_index;  // -1: cannot be read
    std::vector<ModelDraw> model_draws, model_casters;
    std::vector<ModelInstance> model_instances;
    // Models seen through (Model::alpha below 1: the ghost of a run), drawn after the world.
    GLuint ghost_program = 0;
    GLint ghost_alpha_uniform = -1;
    Lighting ghost_light;
    std::vector<ModelDraw> ghost_draws;
    float ghost_alpha = 1;
    std::vector<ModelDraw>* model_target = &model_draws;  // where add_model_node queues
    const Paint* paint = nullptr;  // of the object being collected or a parent
    std::vector<int> scatter_models;
    Engine* engine = nullptr;  // while drawing

    // Scratch, kept between frames.
    std::vector<Candidate> candidates, casters;
    std::vector<Instance> instances;
    std::vector<Terrain*> seen_terrains;
    struct ChunkDraw {
        float distance;
        int ci, cj;
    };
    std::vector<int> chunk_stride;
    std::vector<ChunkDraw> chunk_draws;

    void init();
    void init_programs();
    void init_shadow_map();
    void init_meshes();
    void init_snow();
    void release();
    // The offscreen picture at width x height; false (and drawn straight to the window)
    // when the driver cannot make one.
    bool scene_target(int width, int height);
    void release_scene_target();
    // Binds what the world is drawn into: the offscreen picture at the render scale (sizes on
    // screen and levels of detail stay the window's), or else the window's `framebuffer` at
    // its size. True for the offscreen picture.
    bool begin_picture(View& view, GLuint framebuffer, int width, int height);
    void draw_sky(const View& view);
    void bake_sky(const Vec3& to_sun);
    void draw_fxaa(GLuint framebuffer, int width, int height);
    void upload_primitive(Primitive p, const MeshData& mesh);
    void collect(GameObject& object, const WorldTransform& parent, const View& view,
                 const Frustum& frustum, bool covered);
    void add_shape(const GameObject& object, const WorldTransform& world, const View& view,
                   const Frustum& frustum);
    const GpuModel* gpu_model(const std::string& name, int* index);
    // The model with the paint's colours on its materials (uploaded once per paint), or the
    // model itself when the paint changes none of them.
    const GpuModel* painted_model(const std::string& name, const Paint& paint, int* index);
    void draw_ghosts(const View& view);
    // Queues the model's nodes on the object; false when it cannot be shown (drawn as its shape).
    void add_scatter(ModelScatter& scatter, const View& view, const Frustum& frustum);
    bool add_model(const std::string& name, const std::string& node_name,
                   const WorldTransform& world, const View& view, const Frustum& frustum);
    void add_model_node(int model, int node, const WorldTransform& at, const View& view,
                        const Frustum& frustum);
    void add_model_nodes(int model, const WorldTransform& world, const View& view,
                         const Frustum& frustum);
    // Sorts nearest first, keeps what the budget allows and uploads it grouped by node.
    void upload_model_instances(std::vector<ModelDraw>& list, std::int64_t triangle_budget);
    // The draws [from, to) of `list` as uploaded, a call per run of one node.
    void draw_model_instances(const std::vector<ModelDraw>& list, std::size_t from, std::size_t to);
    void draw_models(const View& view);
    // Sorts `list` nearest first and uploads what the budget keeps, grouped by primitive.
    std::array<int, primitive_count> upload_instances(std::vector<Candidate>& list,
                                                      std::size_t max_count,
                                                      std::int64_t triangle_budget);
    void draw_instances(const std::array<int, primitive_count>& count);
    void draw_shadow_map(View& view);
    void draw_objects(const View& view);
    TerrainGpu& terrain_gpu(Terrain& terrain);
    void draw_terrain(Terrain& terrain, const View& view, const Frustum& frustum);
    // The chunks of chunk_draws, of a terrain n chunks a side, its program and maps in place.
    void draw_chunks(int n);
    void draw_snow(const View& view, double seconds);
    // Adds this frame's tyre contacts to the tracks of the vehicles collected.
    void update_tracks();
    void draw_tracks(const View& view);
    void draw_route(const View& view);
};

void Renderer::Impl::init() {
    init_programs();
    init_shadow_map();
    init_meshes();
    init_snow();
    // The snow's detail: a small tiling texture, read filtered with mipmaps.
    const auto noise = detail_noise();
    glGenTextures(1, &detail_tex);
    glBindTexture(GL_TEXTURE_2D, detail_tex);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, detail_size, detail_size, 0, GL_RGB, GL_UNSIGNED_BYTE,
                 noise.data());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glGenerateMipmap(GL_TEXTURE_2D);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glGenVertexArrays(1, &empty_vao);
}

void Renderer::Impl::init_programs() {
    using namespace shaders;
    object_program =
        link(std::string(lighting) + turn + object_vertex, std::string(lighting) + object_fragment);
    terrain_program =
        link(std::string(lighting) + terrain_vertex, std::string(lighting) + terrain_fragment);
    snow_program = link(snow_vertex, snow_fragment);
    caster_program = link(std::string(turn) + caster_vertex, caster_fragment);
    caster_view_proj = glGetUniformLocation(caster_program, "u_view_proj");
    model_program =
        link(std::string(lighting) + turn + model_vertex, std::string(lighting) + model_fragment);
    model_shadowed_program =
        link(std::string(lighting) + turn + model_vertex, std::string(lighting) + model_fragment,
             "#define RECEIVES_SHADOW\n");
    model_shadowed_light.find(model_shadowed_program);
    ghost_program = link(std::string(lighting) + turn + model_vertex,
                         std::string(lighting) + model_fragment, "#define GHOST\n");
    ghost_light.find(ghost_program);
    ghost_alpha_uniform = glGetUniformLocation(ghost_program, "u_alpha");
    model_caster_program = link(std::string(turn) + model_caster_vertex, caster_fragment);
    model_caster_view_proj = glGetUniformLocation(model_caster_program, "u_view_proj");
    model_light.find(model_program);
    glGenBuffers(1, &model_instance_vbo);
    object_light.find(object_program);
    terrain_light.find(terrain_program);
    auto t = [&](const char* name) { return glGetUniformLocation(terrain_program, name); };
    tu = {t("u_height"), t("u_samples"), t("u_corner"), t("u_cell"),
          t("u_stride"), t("u_ground"),  t("u_road"),   t("u_level")};
    auto s = [&](const char* name) { return glGetUniformLocation(snow_program, name); };
    su = {s("u_view_proj"), s("u_camera"), s("u_time"), s("u_box"), s("u_pixels_per_metre")};
    detail_uniform = t("u_detail");
    sky_program = link(sky_vertex, sky_fragment);
    auto k = [&](const char* name) { return glGetUniformLocation(sky_program, name); };
    ku = {k("u_forward"), k("u_right"), k("u_up"), k("u_panorama")};
    sky_bake_program = link(sky_vertex, sky_bake_fragment);
    auto b = [&](const char* name) { return glGetUniformLocation(sky_bake_program, name); };
    bu = {b("u_sun_dir"), b("u_sun_color"), b("u_fog_color"), b("u_zenith")};
    fxaa.make({});
    fxaa_scaled.make("#define SCALED\n");
    tracks_program = link(std::string(lighting) + tracks_vertex, tracks_fragment);
    tracks_light.find(tracks_program);
    glGenVertexArrays(1, &tracks_vao);
    glBindVertexArray(tracks_vao);
    glGenBuffers(1, &tracks_vbo);
    glBindBuffer(GL_ARRAY_BUFFER, tracks_vbo);
    constexpr auto track_stride = static_cast<GLsizei>(TyreTrack::vertex_floats * sizeof(float));
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, track_stride, byte_offset(0));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 1, GL_FLOAT, GL_FALSE, track_stride, byte_offset(4 * sizeof(float)));
    route_program =
        link(std::string(lighting) + route_vertex, std::string(lighting) + route_fragment);
    route_light.find(route_program);
    route_color = glGetUniformLocation(route_program, "u_color");
    glGenVertexArrays(1, &route_vao);
    glBindVertexArray(route_vao);
    glGenBuffers(1, &route_vbo);
    glBindBuffer(GL_ARRAY_BUFFER, route_vbo);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE,
                          static_cast<GLsizei>(route_vertex_floats * sizeof(float)),
                          byte_offset(0));
    glBindVertexArray(0);
}

void Renderer::Impl::init_shadow_map() {
    // The shadow map: depth only, compared as it is sampled.
    glGenTextures(1, &shadow_tex);
    glBindTexture(GL_TEXTURE_2D, shadow_tex);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, shadow_size, shadow_size, 0,
                 GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    GLint framebuffer = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &framebuffer);
    glGenFramebuffers(1, &shadow_fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, shadow_fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadow_tex, 0);
    glDrawBuffer(GL_NONE);
    glReadBuffer(GL_NONE);
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(framebuffer));
    if (!complete) {
        glDeleteFramebuffers(1, &shadow_fbo);
        shadow_fbo = 0;  // no shadows then
    }
}

void Renderer::Impl::init_meshes() {
    glGenBuffers(1, &instance_vbo);
    upload_primitive(box, unit_box());
    upload_primitive(cylinder, unit_cylinder(16));
    upload_primitive(cylinder_coarse, unit_cylinder(7));
    upload_primitive(sphere, unit_sphere(8, 12));
    upload_primitive(sphere_coarse, unit_sphere(4, 6));
    upload_primitive(plane, unit_plane());

    // The terrain's chunk grid, every level of detail in one index buffer.
    const auto grid = chunk_grid(chunk_cells);
    std::vector<std::uint16_t> all;
    for (int stride = 1; stride <= 8 && stride <= chunk_cells; stride *= 2) {
        const auto idx = chunk_indices(chunk_cells, stride);
        lods.push_back(
            {stride, static_cast<GLsizei>(idx.size()), all.size() * sizeof(std::uint16_t)});
        all.insert(all.end(), idx.begin(), idx.end());
    }
    glGenVertexArrays(1, &grid_vao);
    glBindVertexArray(grid_vao);
    glGenBuffers(1, &grid_vbo);
    glBindBuffer(GL_ARRAY_BUFFER, grid_vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(grid.size() * sizeof(float)), grid.data(),
                 GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 2 * sizeof(float), byte_offset(0));
    glGenBuffers(1, &chunk_vbo);
    glBindBuffer(GL_ARRAY_BUFFER, chunk_vbo);
    for (GLuint a = 1; a <= 2; ++a) {
        glEnableVertexAttribArray(a);
        glVertexAttribDivisor(a, 1);
    }
    glGenBuffers(1, &grid_ibo);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, grid_ibo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER,
                 static_cast<GLsizeiptr>(all.size() * sizeof(std::uint16_t)), all.data(),
                 GL_STATIC_DRAW);
}

void Renderer::Impl::init_snow() {
    // The snow: fixed seeds; the vertex stage moves them.
    std::vector<float> seeds;
    seeds.reserve(static_cast<std::size_t>(snow_flakes) * 4);
    std::uint32_t state = 0x2545f491u;
    auto next = [&] {
        state = state * 1664525u + 1013904223u;
        return static_cast<float>(state >> 8) * (1.0f / 16777216.0f);
    };
    for (int i = 0; i < snow_flakes * 4; ++i)
        seeds.push_back(next());
    glGenVertexArrays(1, &snow_vao);
    glBindVertexArray(snow_vao);
    glGenBuffers(1, &snow_vbo);
    glBindBuffer(GL_ARRAY_BUFFER, snow_vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(seeds.size() * sizeof(float)),
                 seeds.data(), GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 4 * sizeof(float), byte_offset(0));
    glBindVertexArray(0);
}

void Renderer::Impl::upload_primitive(Primitive p, const MeshData& mesh) {
    PrimitiveMesh& m = primitives[p];
    glGenVertexArrays(1, &m.vao);
    glBindVertexArray(m.vao);
    glGenBuffers(1, &m.vbo);
    glBindBuffer(GL_ARRAY_BUFFER, m.vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(mesh.vertices.size() * sizeof(float)),
                 mesh.vertices.data(), GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 6 * sizeof(float), byte_offset(0));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 6 * sizeof(float),
                          byte_offset(3 * sizeof(float)));
    glGenBuffers(1, &m.ibo);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m.ibo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER,
                 static_cast<GLsizeiptr>(mesh.indices.size() * sizeof(std::uint16_t)),
                 mesh.indices.data(), GL_STATIC_DRAW);
    m.indices = static_cast<GLsizei>(mesh.indices.size());
    // The per-object attributes come from the shared instance buffer; draw_instances points
    // them at each primitive's run of instances.
    glBindBuffer(GL_ARRAY_BUFFER, instance_vbo);
    for (GLuint a = 2; a <= 5; ++a) {
        glEnableVertexAttribArray(a);
        glVertexAttribDivisor(a, 1);
    }
    glBindVertexArray(0);
}

void Renderer::Impl::release() {
    release_scene_target();
    glDeleteProgram(sky_program);
    glDeleteProgram(sky_bake_program);
    glDeleteTextures(1, &panorama);
    glDeleteProgram(fxaa.program);
    glDeleteProgram(fxaa_scaled.program);
    glDeleteVertexArrays(1, &empty_vao);
    glDeleteTextures(1, &detail_tex);
    for (auto& g : gpu_models)
        g.release();
    gpu_models.clear();
    glDeleteBuffers(1, &model_instance_vbo);
    glDeleteProgram(model_program);
    glDeleteProgram(model_shadowed_program);
    glDeleteProgram(model_caster_program);
    for (auto& t : terrains)
        t.release();
    terrains.clear();
    for (auto& p : primitives) {
        glDeleteVertexArrays(1, &p.vao);
        glDeleteBuffers(1, &p.vbo);
        glDeleteBuffers(1, &p.ibo);
    }
    glDeleteBuffers(1, &instance_vbo);
    glDeleteVertexArrays(1, &grid_vao);
    glDeleteBuffers(1, &grid_vbo);
    glDeleteBuffers(1, &grid_ibo);
    glDeleteBuffers(1, &chunk_vbo);
    glDeleteVertexArrays(1, &snow_vao);
    glDeleteBuffers(1, &snow_vbo);
    glDeleteProgram(object_program);
    glDeleteProgram(terrain_program);
    glDeleteProgram(snow_program);
    glDeleteProgram(tracks_program);
    glDeleteVertexArrays(1, &tracks_vao);
    glDeleteBuffers(1, &tracks_vbo);
    glDeleteProgram(route_program);
    glDeleteVertexArrays(1, &route_vao);
    glDeleteBuffers(1, &route_vbo);
    glDeleteProgram(caster_program);
    glDeleteProgram(ghost_program);
    if (shadow_fbo) glDeleteFramebuffers(1, &shadow_fbo);
    glDeleteTextures(1, &shadow_tex);
}

void Renderer::Impl::collect(GameObject& object, const WorldTransform& parent, const View& view,
                             const Frustum& frustum, bool covered) {
    // Inactive branches draw nothing; UI objects (and all below them) are the UI layer's.
    if (!object.active_in_hierarchy() || object.destroyed() || object.rect) return;
    WorldTransform world;
    world.position =
        parent.position + parent.rotation.rotate(object.local_position().mul(parent.scale));
    world.rotation = (parent.rotation * object.local_rotation()).normalized();
    world.scale = parent.scale.mul(object.local_scale());

    if (auto* terrain = object.find<Terrain>(); terrain && terrain->enabled())
        seen_terrains.push_back(terrain);
    if (auto* car = object.find<CarController>(); car && car->enabled()) seen_cars.push_back(car);
    if (auto* marks = object.find<RouteMarks>(); marks && marks->enabled())
        seen_marks.push_back(marks);

    const Paint* outer_paint = paint;
    if (auto* p = object.find<Paint>(); p && p->enabled()) paint = p;
    const Model* model = object.find<Model>();
    if (model && model->alpha < 1) {
        model_target = &ghost_draws;
        ghost_alpha = std::max(model->alpha, 0.0f);
    }
    const bool shown =
        model && model->enabled() && add_model(model->model, model->node, world, view, frustum);
    model_target = &model_draws;
    if (!shown && !covered) add_shape(object, world, view, frustum);
    if (auto* scatter = object.find<ModelScatter>(); scatter && scatter->enabled())
        add_scatter(*scatter, view, frustum);
    const bool cover = covered || (shown && model->covers_children);
    for (GameObject* child : object.children())
        collect(*child, world, view, frustum, cover);
    paint = outer_paint;
}

void Renderer::Impl::add_shape(const GameObject& object, const WorldTransform& world,
                               const View& view, const Frustum& frustum) {
    const Shape& shape = object.shape;
    Primitive primitive = primitive_count;
    switch (shape.kind) {
        case Shape::Kind::box:
            primitive = box;
            break;
        case Shape::Kind::cylinder:
            primitive = cylinder;
            break;
        case Shape::Kind::sphere:
            primitive = sphere;
            break;
        case Shape::Kind::plane:
            primitive = plane;
            break;
        case Shape::Kind::none:
        case Shape::Kind::terrain:
            break;  // a terrain draws from its heightfield
    }
    if (primitive != primitive_count && shape.color.a > 0.01f) {
        const Vec3 size = world.scale.mul(shape.size);
        const float radius = 0.5f * size.length();
        const Vec3 to = world.position - view.eye;
        const float distance = to.length();
        const bool flat = std::fabs(size.x) < 1e-6f || std::fabs(size.z) < 1e-6f ||
                          (primitive != plane && std::fabs(size.y) < 1e-6f);
        if (!flat && distance - radius < view.fog_end &&
            frustum.sees_sphere(world.position, radius)) {
            const float pixels = radius * view.pixels_per_metre / std::max(distance, 0.01f);
            if (pixels >= min_pixels || distance < radius) {
                if (pixels < detail_pixels && primitive == cylinder) primitive = cylinder_coarse;
                if (pixels < detail_pixels && primitive == sphere) primitive = sphere_coarse;
                // A plane has no thickness; its y scale only turns it over.
                const Vec3 scale{size.x, primitive == plane ? (size.y < 0 ? -1.0f : 1.0f) : size.y,
                                 size.z};
                Candidate c{distance, primitive, {}};
                c.instance = {
                    {world.position.x, world.position.y, world.position.z},
                    {world.rotation.x, world.rotation.y, world.rotation.z, world.rotation.w},
                    {scale.x, scale.y, scale.z},
                    {shape.color.r, shape.color.g, shape.color.b, shape.color.a}};
                candidates.push_back(c);
            }
        }
        // Anything near the shadow square casts, seen or not; a plane is too thin to.
        const Vec3 off = world.position - view.shadow_centre;
        const float reach = shadow_half * 1.42f + radius;
        if (!flat && primitive != plane && view.shadow_strength > 0 &&
            off.x * off.x + off.z * off.z < reach * reach) {
            const Primitive coarse = primitive == cylinder ? cylinder_coarse
                                     : primitive == sphere ? sphere_coarse
                                                           : primitive;
            Candidate c{std::sqrt(off.x * off.x + off.z * off.z), coarse, {}};
            c.instance = {{world.position.x, world.position.y, world.position.z},
                          {world.rotation.x, world.rotation.y, world.rotation.z, world.rotation.w},
                          {size.x, size.y, size.z},
                          {shape.color.r, shape.color.g, shape.color.b, shape.color.a}};
            casters.push_back(c);
        }
    }
}

const GpuModel* Renderer::Impl::gpu_model(const std::string& name, int* index) {
    if (auto it = model_index.find(name); it != model_index.end()) {
        *index = it->second;
        return it->second >= 0 ? &gpu_models[static_cast<std::size_t>(it->second)] : nullptr;
    }
    const std::filesystem::path dir = engine->build().scene_dir.parent_path() / "models";
    if (!library || library->dir() != dir) library = std::make_unique<ModelLibrary>(dir);
    const ModelData* data = library->get(name, engine->log());
    *index = -1;
    if (data) {
        GpuModel g;
        g.upload(*data, model_instance_vbo);
        for (const ModelData* lod : library->lods(name, *data, engine->log())) {
            GpuModel coarse;
            coarse.upload(*lod, model_instance_vbo);
            g.lods.push_back(static_cast<int>(gpu_models.size()));
            gpu_models.push_back(std::move(coarse));
        }
        *index = static_cast<int>(gpu_models.size());
        gpu_models.push_back(std::move(g));
    }
    model_index.emplace(name, *index);
    return *index >= 0 ? &gpu_models[static_cast<std::size_t>(*index)] : nullptr;
}

namespace {

float srgb_to_linear(float c) {
    return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}

// The model with the paint's colours on the materials it names; false when it names none.
bool repaint(ModelData& m, const Paint& p) {
    bool changed = false;
    auto named = [](const ValueList<std::string>& list, const std::string& name) {
        return std::find(list.begin(), list.end(), name) != list.end();
    };
    for (ModelMaterial& mat : m.materials) {
        const Color* c = nullptr;
        if (p.body.a > 0 && named(p.body_materials, mat.name)) c = &p.body;
        if (p.cover.a > 0 && named(p.cover_materials, mat.name)) c = &p.cover;
        if (!c) continue;
        mat.base_color = {srgb_to_linear(c->r), srgb_to_linear(c->g), srgb_to_linear(c->b),
                          mat.base_color.a};
        changed = true;
    }
    return changed;
}

}  // namespace

const GpuModel* Renderer::Impl::painted_model(const std::string& name, const Paint& p, int* index) {
    char key[96];
    std::snprintf(key, sizeof key, "#%.4f,%.4f,%.4f,%.4f/%.4f,%.4f,%.4f,%.4f", p.body.r, p.body.g,
                  p.body.b, p.body.a, p.cover.r, p.cover.g, p.cover.b, p.cover.a);
    std::string painted = name + key;
    for (const auto* list : {&p.body_materials, &p.cover_materials}) {
        painted += '/';
        for (const std::string& m : *list)
            painted += m + ",";
    }
    if (auto it = model_index.find(painted); it != model_index.end()) {
        *index = it->second;
        return it->second >= 0 ? &gpu_models[static_cast<std::size_t>(it->second)] : nullptr;
    }
    const GpuModel* plain = gpu_model(name, index);
    const ModelData* data = plain ? library->get(name, engine->log()) : nullptr;
    ModelData copy;
    if (data) copy = *data;
    if (!data || !repaint(copy, p)) {
        model_index.emplace(painted, *index);
        return plain;
    }
    GpuModel g;
    g.upload(copy, model_instance_vbo);
    for (const ModelData* lod : library->lods(name, *data, engine->log())) {
        ModelData coarse = *lod;
        repaint(coarse, p);
        GpuModel c;
        c.upload(coarse, model_instance_vbo);
        g.lods.push_back(static_cast<int>(gpu_models.size()));
        gpu_models.push_back(std::move(c));
    }
    *index = static_cast<int>(gpu_models.size());
    gpu_models.push_back(std::move(g));
    model_index.emplace(painted, *index);
    return &gpu_models.back();
}

void Renderer::Impl::add_scatter(ModelScatter& scatter, const View& view, const Frustum& frustum) {
    const std::vector<float>& at = scatter.instances.items;
    const std::size_t n = scatter.count();
    if (scatter.placements.size() != n) {
        Terrain* ground = scatter.ground ? scatter.ground->find<Terrain>() : nullptr;
        scatter.placements.assign(n, {});
        for (std::size_t i = 0; i < n; ++i) {
            const float* c = &at[i * ModelScatter::stride];
            scatter.placements[i] = {{c[1], ground ? ground->height_at(c[1], c[2]) : 0.0f, c[2]},
                                     Quat::euler({0, c[3], 0}),
                                     c[4]};
        }
    }
    // Each of the scatter's models looked up once, not once a copy.
    scatter_models.clear();
    for (const std::string& name : scatter.models.items) {
        int index = -1;
        gpu_model(name, &index);
        scatter_models.push_back(index);
    }
    for (std::size_t i = 0; i < n; ++i) {
        const auto which = static_cast<std::int64_t>(at[i * ModelScatter::stride]);
        if (which < 0 || static_cast<std::size_t>(which) >= scatter_models.size()) continue;
        const int model = scatter_models[static_cast<std::size_t>(which)];
        if (model < 0) continue;
        const ModelScatter::Placement& p = scatter.placements[i];
        const WorldTransform world{p.position, p.rotation, {p.scale, p.scale, p.scale}};
        add_model_nodes(model, world, view, frustum);
    }
}

bool Renderer::Impl::add_model(const std::string& name, const std::string& node_name,
                               const WorldTransform& world, const View& view,
                               const Frustum& frustum) {
    int index = -1;
    const GpuModel* g = paint ? painted_model(name, *paint, &index) : gpu_model(name, &index);
    if (!g) return false;
    if (!node_name.empty()) {
        // The node's mesh in the object's own frame.
        int node = -1;
        for (std::size_t n = 0; n < g->nodes.size() && node < 0; ++n)
            if (g->nodes[n].name == node_name) node = static_cast<int>(n);
        if (node < 0) {
            // Told once; the library has the model, as it gave it to be uploaded.
            if (const ModelData* data = library->get(name, engine->log()))
                library->has_node(name, *data, node_name, engine->log());
            return false;
        }
        add_model_node(index, node, world, view, frustum);
        return true;
    }
    add_model_nodes(index, world, view, frustum);
    return true;
}

void Renderer::Impl::add_model_nodes(int model, const WorldTransform& world, const View& view,
                                     const Frustum& frustum) {
    // Every node where the file puts it, on the object.
    const GpuModel& g = gpu_models[static_cast<std::size_t>(model)];
    for (int node : g.drawn) {
        const ModelPose& pose = g.nodes[static_cast<std::size_t>(node)].pose;
        WorldTransform at;
        at.position = world.position + world.rotation.rotate(pose.position.mul(world.scale));
        at.rotation = (world.rotation * pose.rotation).normalized();
        at.scale = world.scale.mul(pose.scale);
        add_model_node(model, node, at, view, frustum);
    }
}

void Renderer::Impl::add_model_node(int model, int node, const WorldTransform& at, const View& view,
                                    const Frustum& frustum) {
    const GpuModel& g = gpu_models[static_cast<std::size_t>(model)];
    const auto& part = g.nodes[static_cast<std::size_t>(node)];
    if (part.count == 0) return;
    const float grow =
        std::max({std::fabs(at.scale.x), std::fabs(at.scale.y), std::fabs(at.scale.z)});
    const Vec3 centre = at.position + at.rotation.rotate(part.centre.mul(at.scale));
    const float radius = part.radius * grow;
    const Vec3 off = centre - view.shadow_centre;
    const float reach = shadow_half * 1.42f + radius;
    const bool near_shadow =
        view.shadow_strength > 0 && off.x * off.x + off.z * off.z < reach * reach;
    ModelDraw d{0,
                model,
                node,
                {{at.position.x, at.position.y, at.position.z},
                 {at.rotation.x, at.rotation.y, at.rotation.z, at.rotation.w},
                 {at.scale.x, at.scale.y, at.scale.z}},
                near_shadow};
    const float distance = (centre - view.eye).length();
    if (distance - radius < view.fog_end && frustum.sees_sphere(centre, radius)) {
        const float pixels = radius * view.pixels_per_metre / std::max(distance, 0.01f);
        if (pixels >= model_min_pixels || distance < radius) {
            d.distance = distance;
            std::size_t level = 0;
            while (level < g.lods.size() && pixels < lod_pixels[level])
                ++level;
            if (level > 0) d.model = g.lods[level - 1];
            model_target->push_back(d);
        }
    }
    if (near_shadow && model_target == &model_draws) {
        d.distance = std::sqrt(off.x * off.x + off.z * off.z);
        d.model = g.lods.empty() ? model : g.lods.front();
        model_casters.push_back(d);
    }
}

void Renderer::Impl::upload_model_instances(std::vector<ModelDraw>& list,
                                            std::int64_t triangle_budget) {
    std::sort(list.begin(), list.end(),
              [](const ModelDraw& a, const ModelDraw& b) { return a.distance < b.distance; });
    std::int64_t triangles = 0;
    std::size_t kept = 0;
    for (; kept < list.size(); ++kept) {
        const auto& g = gpu_models[static_cast<std::size_t>(list[kept].model)];
        const auto t =
            static_cast<std::int64_t>(g.nodes[static_cast<std::size_t>(list[kept].node)].count / 3);
        if (triangles + t > triangle_budget) break;
        triangles += t;
    }
    list.resize(kept);
    // Those that need the shadow map last, then grouped by node, nearest first within each.
    std::stable_sort(list.begin(), list.end(), [](const ModelDraw& a, const ModelDraw& b) {
        if (a.receives_shadow != b.receives_shadow) return b.receives_shadow;
        return a.model != b.model ? a.model < b.model : a.node < b.node;
    });
    model_instances.resize(list.size());
    for (std::size_t i = 0; i < list.size(); ++i)
        model_instances[i] = list[i].instance;
    glBindBuffer(GL_ARRAY_BUFFER, model_instance_vbo);
    glBufferData(GL_ARRAY_BUFFER,
                 static_cast<GLsizeiptr>(model_instances.size() * sizeof(ModelInstance)),
                 model_instances.data(), GL_STREAM_DRAW);
}

void Renderer::Impl::draw_model_instances(const std::vector<ModelDraw>& list, std::size_t from,
                                          std::size_t to) {
    glBindBuffer(GL_ARRAY_BUFFER, model_instance_vbo);
    for (std::size_t first = from; first < to;) {
        std::size_t last = first + 1;
        while (last < to && list[last].model == list[first].model &&
               list[last].node == list[first].node)
            ++last;
        const GpuModel& g = gpu_models[static_cast<std::size_t>(list[first].model)];
        const auto& part = g.nodes[static_cast<std::size_t>(list[first].node)];
        glBindVertexArray(g.vao);
        const std::size_t base = first * sizeof(ModelInstance);
        constexpr auto stride = static_cast<GLsizei>(sizeof(ModelInstance));
        glVertexAttribPointer(5, 3, GL_FLOAT, GL_FALSE, stride,
                              byte_offset(base + offsetof(ModelInstance, position)));
        glVertexAttribPointer(6, 4, GL_FLOAT, GL_FALSE, stride,
                              byte_offset(base + offsetof(ModelInstance, rotation)));
        glVertexAttribPointer(7, 3, GL_FLOAT, GL_FALSE, stride,
                              byte_offset(base + offsetof(ModelInstance, scale)));
        const auto count = static_cast<GLsizei>(last - first);
        glDrawElementsInstanced(GL_TRIANGLES, static_cast<GLsizei>(part.count), GL_UNSIGNED_INT,
                                byte_offset(part.first * sizeof(std::uint32_t)), count);
        ++stats.draw_calls;
        stats.triangles += static_cast<std::int64_t>(part.count / 3) * count;
        first = last;
    }
}

void Renderer::Impl::draw_models(const View& view) {
    if (model_draws.empty()) return;
    upload_model_instances(model_draws, model_triangle_budget);
    const auto shadowed = static_cast<std::size_t>(
        std::find_if(model_draws.begin(), model_draws.end(),
                     [](const ModelDraw& d) { return d.receives_shadow; }) -
        model_draws.begin());
    if (shadowed > 0) {
        glUseProgram(model_program);
        set_lighting(model_light, view);
        draw_model_instances(model_draws, 0, shadowed);
    }
    if (shadowed < model_draws.size()) {
        glUseProgram(model_shadowed_program);
        set_lighting(model_shadowed_light, view);
        draw_model_instances(model_draws, shadowed, model_draws.size());
    }
}

void Renderer::Impl::draw_ghosts(const View& view) {
    if (ghost_draws.empty()) return;
    upload_model_instances(ghost_draws, model_triangle_budget / 4);
    glUseProgram(ghost_program);
    set_lighting(ghost_light, view);
    glUniform1f(ghost_alpha_uniform, ghost_alpha);
    // Its nearest faces first, so that each pixel is seen through once; the picture keeps the
    // brightness of what is behind in its alpha (for the anti-aliasing).
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    draw_model_instances(ghost_draws, 0, ghost_draws.size());
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_FALSE);
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);
    draw_model_instances(ghost_draws, 0, ghost_draws.size());
    glDisable(GL_BLEND);
    glDepthFunc(GL_LESS);
    glDepthMask(GL_TRUE);
}

std::array<int, primitive_count> Renderer::Impl::upload_instances(std::vector<Candidate>& list,
                                                                  std::size_t max_count,
                                                                  std::int64_t triangle_budget) {
    // Nearest first: what the budget leaves out is the farthest, and near things hide far
    // ones early in the depth test.
    std::sort(list.begin(), list.end(),
              [](const Candidate& a, const Candidate& b) { return a.distance < b.distance; });
    std::array<int, primitive_count> count{};
    std::int64_t triangles = 0;
    std::size_t kept = 0;
    for (; kept < list.size() && kept < max_count; ++kept) {
        const auto p = list[kept].primitive;
        const std::int64_t t = primitives[p].indices / 3;
        if (triangles + t > triangle_budget) break;
        triangles += t;
        ++count[p];
    }
    std::array<int, primitive_count> next{};
    for (int p = 1; p < primitive_count; ++p)
        next[p] = next[p - 1] + count[p - 1];
    instances.resize(kept);
    for (std::size_t i = 0; i < kept; ++i)
        instances[static_cast<std::size_t>(next[list[i].primitive]++)] = list[i].instance;
    glBindBuffer(GL_ARRAY_BUFFER, instance_vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(instances.size() * sizeof(Instance)),
                 instances.data(), GL_STREAM_DRAW);
    return count;
}

void Renderer::Impl::draw_instances(const std::array<int, primitive_count>& count) {
    std::size_t first = 0;
    for (int p = 0; p < primitive_count; ++p) {
        if (count[p] == 0) continue;
        const PrimitiveMesh& mesh = primitives[p];
        glBindVertexArray(mesh.vao);
        const std::size_t base = first * sizeof(Instance);
        first += static_cast<std::size_t>(count[p]);
        constexpr auto stride = static_cast<GLsizei>(sizeof(Instance));
        glVertexAttribPointer(2, 3, GL_FLOAT, GL_FALSE, stride,
                              byte_offset(base + offsetof(Instance, position)));
        glVertexAttribPointer(3, 4, GL_FLOAT, GL_FALSE, stride,
                              byte_offset(base + offsetof(Instance, rotation)));
        glVertexAttribPointer(4, 3, GL_FLOAT, GL_FALSE, stride,
                              byte_offset(base + offsetof(Instance, scale)));
        glVertexAttribPointer(5, 4, GL_FLOAT, GL_FALSE, stride,
                              byte_offset(base + offsetof(Instance, color)));
        glDrawElementsInstanced(GL_TRIANGLES, mesh.indices, GL_UNSIGNED_SHORT, byte_offset(0),
                                count[p]);
        ++stats.draw_calls;
        stats.triangles += static_cast<std::int64_t>(mesh.indices / 3) * count[p];
    }
}

void Renderer::Impl::draw_shadow_map(View& view) {
    if (casters.empty() && model_casters.empty()) {
        view.shadow_strength = 0;
        return;
    }
    const std::int64_t before = stats.triangles;
    const auto count = upload_instances(casters, max_casters, object_triangle_budget);
    upload_model_instances(model_casters, model_triangle_budget / 4);
    glBindFramebuffer(GL_FRAMEBUFFER, shadow_fbo);
    glViewport(0, 0, shadow_size, shadow_size);
    glClear(GL_DEPTH_BUFFER_BIT);
    // The faces turned away from the sun go in, so lit faces do not shadow themselves.
    glCullFace(GL_FRONT);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(1.0f, 2.0f);
    glUseProgram(caster_program);
    glUniformMatrix4fv(caster_view_proj, 1, GL_FALSE, view.shadow_view_proj.m.data());
    draw_instances(count);
    glUseProgram(model_caster_program);
    glUniformMatrix4fv(model_caster_view_proj, 1, GL_FALSE, view.shadow_view_proj.m.data());
    draw_model_instances(model_casters, 0, model_casters.size());
    stats.shadow_triangles += stats.triangles - before;
    stats.triangles = before;
    glDisable(GL_POLYGON_OFFSET_FILL);
    glCullFace(GL_BACK);
}

void Renderer::Impl::draw_objects(const View& view) {
    if (candidates.empty()) return;
    const auto count = upload_instances(candidates, max_objects, object_triangle_budget);
    glUseProgram(object_program);
    set_lighting(object_light, view);
    draw_instances(count);
}

TerrainGpu& Renderer::Impl::terrain_gpu(Terrain& terrain) {
    const std::shared_ptr<const TerrainHeights>& source = terrain.shared_heights();
    const auto& heights = source->samples;
    // Terrains with the same fields share their heights (every load of a scene does): they
    // share the maps too.
    for (auto& t : terrains) {
        if (t.heights != source || t.size != terrain.size) continue;
        t.terrain = &terrain;
        return t;
    }
    // New, or its heights were made again: (re)build.
    std::erase_if(terrains, [&](TerrainGpu& t) {
        if (t.terrain != &terrain) return false;
        t.release();
        return true;
    });
    TerrainGpu t;
    t.terrain = &terrain;
    t.heights = source;
    t.samples = terrain.samples_per_side();
    t.size = terrain.size;
    TerrainMaps maps = make_terrain_maps(heights, t.samples, terrain.size, terrain.flatten,
                                         chunk_cells, static_cast<int>(lods.size()));
    t.height_tex = make_texture(GL_R32F, GL_RED, GL_FLOAT, t.samples, heights.data());
    // Half floats: centimetres at the road map's reach of 8 m, half the memory of full ones.
    glGenTextures(1, &t.road_tex);
    glBindTexture(GL_TEXTURE_2D_ARRAY, t.road_tex);
    glTexImage3D(GL_TEXTURE_2D_ARRAY, 0, GL_RGB16F, t.samples, t.samples, maps.road_levels, 0,
                 GL_RGB, GL_FLOAT, maps.road.data());
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    const auto ground = terrain_ground_map(heights, t.samples, terrain.cell_size(),
                                           static_cast<int>(lods.size()), terrain.seed);
    glGenTextures(1, &t.ground_tex);
    glBindTexture(GL_TEXTURE_2D_ARRAY, t.ground_tex);
    glTexImage3D(GL_TEXTURE_2D_ARRAY, 0, GL_RGBA8, t.samples, t.samples,
                 static_cast<GLsizei>(lods.size()), 0, GL_RGBA, GL_UNSIGNED_BYTE, ground.data());
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    t.chunks_per_side = maps.chunks_per_side;
    t.chunk_low = std::move(maps.chunk_low);
    t.chunk_high = std::move(maps.chunk_high);
    terrains.push_back(std::move(t));
    return terrains.back();
}

void Renderer::Impl::draw_terrain(Terrain& terrain, const View& view, const Frustum& frustum) {
    if (terrain.heights().empty() || terrain.samples_per_side() < 2) return;
    TerrainGpu& t = terrain_gpu(terrain);
    t.used = frame;
    const Vec3 origin = terrain.game_object().position();
    const float cell = terrain.cell_size();
    const Vec3 corner{origin.x - terrain.size * 0.5f, origin.y, origin.z - terrain.size * 0.5f};
    const int n = t.chunks_per_side;
    const float chunk_metres = cell * chunk_cells;

    // Every chunk's detail first (neighbours need it), then the visible ones, nearest first.
    chunk_stride.assign(static_cast<std::size_t>(n) * static_cast<std::size_t>(n), 0);
    chunk_draws.clear();
    for (int cj = 0; cj < n; ++cj)
        for (int ci = 0; ci < n; ++ci) {
            const auto c = static_cast<std::size_t>(cj) * static_cast<std::size_t>(n) +
                           static_cast<std::size_t>(ci);
            const Vec3 lo{corner.x + static_cast<float>(ci) * chunk_metres,
                          corner.y + t.chunk_low[c],
                          corner.z + static_cast<float>(cj) * chunk_metres};
            const Vec3 hi{lo.x + chunk_metres, corner.y + t.chunk_high[c], lo.z + chunk_metres};
            const Vec3 nearest{std::clamp(view.eye.x, lo.x, hi.x),
                               std::clamp(view.eye.y, lo.y, hi.y),
                               std::clamp(view.eye.z, lo.z, hi.z)};
            const float distance = (nearest - view.eye).length();
            if (distance > view.fog_end) continue;
            std::size_t lod = 0;
            while (lod < lod_distance.size() && lod + 1 < lods.size() &&
                   distance > lod_distance[lod])
                ++lod;
            chunk_stride[c] = lods[lod].stride;
            if (frustum.sees_box(lo, hi)) chunk_draws.push_back({distance, ci, cj});
        }
    std::sort(chunk_draws.begin(), chunk_draws.end(),
              [](const ChunkDraw& a, const ChunkDraw& b) { return a.distance < b.distance; });

    glUseProgram(terrain_program);
    set_lighting(terrain_light, view);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, t.height_tex);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D_ARRAY, t.road_tex);
    glActiveTexture(GL_TEXTURE0 + ground_unit);
    glBindTexture(GL_TEXTURE_2D_ARRAY, t.ground_tex);
    glActiveTexture(GL_TEXTURE0);
    glUniform1i(tu.height, 0);
    glUniform1i(tu.road, 1);
    glUniform1i(tu.ground, ground_unit);
    glUniform1i(detail_uniform, detail_unit);
    glUniform1i(tu.samples, t.samples);
    glUniform3f(tu.corner, corner.x, corner.y, corner.z);
    glUniform1f(tu.cell, cell);
    glBindVertexArray(grid_vao);
    draw_chunks(n);
}

void Renderer::Impl::draw_chunks(int n) {
    auto stride_at = [&](int ci, int cj, int own) {
        if (ci < 0 || cj < 0 || ci >= n || cj >= n) return own;
        const int s = chunk_stride[static_cast<std::size_t>(cj) * static_cast<std::size_t>(n) +
                                   static_cast<std::size_t>(ci)];
        return s > 0 ? s : own;
    };
    // One instanced call per level of detail: a call costs the software renderer more than
    // a chunk's triangles. Nearest first within each.
    chunk_instances.clear();
    for (std::size_t level = 0; level < lods.size(); ++level)
        for (const ChunkDraw& d : chunk_draws) {
            const int stride =
                chunk_stride[static_cast<std::size_t>(d.cj) * static_cast<std::size_t>(n) +
                             static_cast<std::size_t>(d.ci)];
            if (stride != lods[level].stride) continue;
            chunk_instances.insert(
                chunk_instances.end(),
                {d.ci * chunk_cells, d.cj * chunk_cells, stride_at(d.ci - 1, d.cj, stride),
                 stride_at(d.ci + 1, d.cj, stride), stride_at(d.ci, d.cj - 1, stride),
                 stride_at(d.ci, d.cj + 1, stride), static_cast<GLint>(level)});
        }
    glBindBuffer(GL_ARRAY_BUFFER, chunk_vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(chunk_instances.size() * sizeof(GLint)),
                 chunk_instances.data(), GL_STREAM_DRAW);
    for (std::size_t first = 0; first < chunk_instances.size() / chunk_instance_ints;) {
        const GLint level = chunk_instances[first * chunk_instance_ints + 6];
        std::size_t last = first + 1;
        while (last < chunk_instances.size() / chunk_instance_ints &&
               chunk_instances[last * chunk_instance_ints + 6] == level)
            ++last;
        const Lod& lod = lods[static_cast<std::size_t>(level)];
        constexpr auto stride = static_cast<GLsizei>(chunk_instance_ints * sizeof(GLint));
        const std::size_t base = first * chunk_instance_ints * sizeof(GLint);
        glVertexAttribIPointer(1, 2, GL_INT, stride, byte_offset(base));
        glVertexAttribIPointer(2, 4, GL_INT, stride, byte_offset(base + 2 * sizeof(GLint)));
        glUniform1i(tu.stride, lod.stride);
        glUniform1i(tu.level, level);
        const auto count = static_cast<GLsizei>(last - first);
        glDrawElementsInstanced(GL_TRIANGLES, lod.count, GL_UNSIGNED_SHORT, byte_offset(lod.offset),
                                count);
        ++stats.draw_calls;
        stats.triangles += static_cast<std::int64_t>(lod.count / 3) * count;
        first = last;
    }
}

void Renderer::Impl::update_tracks() {
    for (const CarController* car : seen_cars) {
        auto it = std::find_if(tracks.begin(), tracks.end(),
                               [&](const VehicleTracks& t) { return t.car == car; });
        if (it == tracks.end()) it = tracks.insert(tracks.end(), VehicleTracks{car, {}, frame});
        it->seen = frame;
        const auto wheels = static_cast<std::int32_t>(car->wheels.size());
        if (wheels < 2 || car->wheel_count() != wheels) continue;
        const GameObject* left = car->wheels.items[static_cast<std::size_t>(wheels - 2)].get();
        const GameObject* right = car->wheels.items[static_cast<std::size_t>(wheels - 1)].get();
        if (!left || !right) continue;
        // Below each wheel's middle; across, from one tyre to the other (the ground's slope).
        const Vec3 down{0, car->wheel_radius, 0};
        const Vec3 l = left->position() - down, r = right->position() - down;
        it->tyres[0].touch(l, r - l, car->wheel_on_ground(wheels - 2));
        it->tyres[1].touch(r, r - l, car->wheel_on_ground(wheels - 1));
    }
    // A vehicle gone for a while (its scene unloaded): its tracks go too.
    std::erase_if(tracks, [&](const VehicleTracks& t) { return frame - t.seen > 60; });
}

void Renderer::Impl::draw_tracks(const View& view) {
    track_vertices.clear();
    std::int64_t triangles = 0;
    // Only the vehicles drawn now: a level just restarted does not show the last run's.
    for (const VehicleTracks& t : tracks) {
        if (t.seen != frame) continue;
        for (const TyreTrack& tyre : t.tyres)
            triangles += static_cast<std::int64_t>(tyre.mesh(track_vertices));
    }
    if (triangles == 0) return;
    glUseProgram(tracks_program);
    set_lighting(tracks_light, view);
    glBindVertexArray(tracks_vao);
    glBindBuffer(GL_ARRAY_BUFFER, tracks_vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(track_vertices.size() * sizeof(float)),
                 track_vertices.data(), GL_STREAM_DRAW);
    // Darkens the colour under it; the brightness in alpha (for the anti-aliasing) stays.
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_DST_COLOR, GL_ZERO, GL_ZERO, GL_ONE);
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(-1.0f, -2.0f);
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(triangles * 3));
    ++stats.draw_calls;
    stats.triangles += triangles;
    glDisable(GL_POLYGON_OFFSET_FILL);
    glEnable(GL_CULL_FACE);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
}

void Renderer::Impl::draw_route(const View& view) {
    for (const RouteMarks* marks : seen_marks) {
        route_vertices.clear();
        const std::size_t triangles = route_marks_mesh(*marks, route_vertices);
        if (triangles == 0) continue;
        glUseProgram(route_program);
        set_lighting(route_light, view);
        glUniform4f(route_color, marks->color.r, marks->color.g, marks->color.b, marks->color.a);
        glBindVertexArray(route_vao);
        glBindBuffer(GL_ARRAY_BUFFER, route_vbo);
        glBufferData(GL_ARRAY_BUFFER,
                     static_cast<GLsizeiptr>(route_vertices.size() * sizeof(float)),
                     route_vertices.data(), GL_STREAM_DRAW);
        // Over the road, hidden by what stands in front; the picture's alpha (its brightness,
        // for the anti-aliasing) stays.
        glEnable(GL_BLEND);
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);
        glDepthMask(GL_FALSE);
        glDisable(GL_CULL_FACE);
        glEnable(GL_POLYGON_OFFSET_FILL);
        glPolygonOffset(-1.0f, -4.0f);
        glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(triangles * 3));
        ++stats.draw_calls;
        stats.triangles += static_cast<std::int64_t>(triangles);
        glDisable(GL_POLYGON_OFFSET_FILL);
        glEnable(GL_CULL_FACE);
        glDepthMask(GL_TRUE);
        glDisable(GL_BLEND);
    }
}

void Renderer::Impl::draw_snow(const View& view, double seconds) {
    if (flakes <= 0) return;
    glUseProgram(snow_program);
    glUniformMatrix4fv(su.view_proj, 1, GL_FALSE, view.view_proj.m.data());
    glUniform3f(su.camera, view.eye.x, view.eye.y, view.eye.z);
    // Wrapped so the float keeps its precision in a long session.
    glUniform1f(su.time, static_cast<float>(std::fmod(seconds, 3600.0)));
    glUniform1f(su.box, snow_box);
    glUniform1f(su.pixels_per_metre, view.pixels_per_metre * view.scene_scale);
    glEnable(GL_BLEND);
    // The picture's alpha (its brightness, for the anti-aliasing) stays: a flake is no edge.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);
    glDepthMask(GL_FALSE);
    glEnable(GL_PROGRAM_POINT_SIZE);
    glBindVertexArray(snow_vao);
    glDrawArrays(GL_POINTS, 0, flakes);
    ++stats.draw_calls;
    glDisable(GL_PROGRAM_POINT_SIZE);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
}

bool Renderer::Impl::scene_target(int width, int height) {
    if (scene_target_failed) return false;
    if (scene_fbo && scene_width == width && scene_height == height) return true;
    release_scene_target();
    GLint framebuffer = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &framebuffer);
    glGenTextures(1, &scene_color);
    glBindTexture(GL_TEXTURE_2D, scene_color);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glGenRenderbuffers(1, &scene_depth);
    glBindRenderbuffer(GL_RENDERBUFFER, scene_depth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
    glGenFramebuffers(1, &scene_fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, scene_fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, scene_color, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, scene_depth);
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(framebuffer));
    if (!complete) {
        release_scene_target();
        scene_target_failed = true;
        return false;
    }
    scene_width = width;
    scene_height = height;
    return true;
}

bool Renderer::Impl::begin_picture(View& view, GLuint framebuffer, int width, int height) {
    const float scale = render_scale.scale();
    int w = std::max(1, static_cast<int>(std::lround(static_cast<float>(width) * scale)));
    int h = std::max(1, static_cast<int>(std::lround(static_cast<float>(height) * scale)));
    const bool offscreen = scene_target(w, h);
    if (!offscreen) {
        w = width;
        h = height;
    }
    stats.scene_width = w;
    stats.scene_height = h;
    view.scene_scale = static_cast<float>(h) / static_cast<float>(height);
    glBindFramebuffer(GL_FRAMEBUFFER, offscreen ? scene_fbo : framebuffer);
    // Straight to the window, the programs' alpha (for the anti-aliasing) is kept out of it.
    if (!offscreen) glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
    glViewport(0, 0, w, h);
    return offscreen;
}

void Renderer::Impl::release_scene_target() {
    if (scene_fbo) glDeleteFramebuffers(1, &scene_fbo);
    if (scene_depth) glDeleteRenderbuffers(1, &scene_depth);
    if (scene_color) glDeleteTextures(1, &scene_color);
    scene_fbo = scene_depth = scene_color = 0;
    scene_width = scene_height = 0;
}

void Renderer::Impl::bake_sky(const Vec3& to_sun) {
    constexpr int across = 2048, up = 512;
    GLint framebuffer = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &framebuffer);
    if (!panorama) {
        glGenTextures(1, &panorama);
        glBindTexture(GL_TEXTURE_2D, panorama);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, across, up, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    GLuint fbo = 0;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, panorama, 0);
    glViewport(0, 0, across, up);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glUseProgram(sky_bake_program);
    glUniform3f(bu.sun_dir, to_sun.x, to_sun.y, to_sun.z);
    glUniform3f(bu.sun_color, sun_color.x, sun_color.y, sun_color.z);
    glUniform3f(bu.fog_color, horizon.x, horizon.y, horizon.z);
    glUniform3f(bu.zenith, zenith.x, zenith.y, zenith.z);
    glBindVertexArray(empty_vao);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(framebuffer));
    glDeleteFramebuffers(1, &fbo);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
    panorama_sun = to_sun;
}

void Renderer::Impl::draw_sky(const View& view) {
    // At the far plane, where nothing was drawn; the triangle is wound as the screen sees it.
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    glUseProgram(sky_program);
    glUniform3f(ku.forward, view.forward.x, view.forward.y, view.forward.z);
    glUniform3f(ku.right, view.right.x, view.right.y, view.right.z);
    glUniform3f(ku.up, view.up.x, view.up.y, view.up.z);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, panorama);
    glUniform1i(ku.panorama, 0);
    glBindVertexArray(empty_vao);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    ++stats.draw_calls;
    glEnable(GL_CULL_FACE);
    glDepthMask(GL_TRUE);
    glDepthFunc(GL_LESS);
}

void Renderer::Impl::draw_fxaa(GLuint framebuffer, int width, int height) {
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glViewport(0, 0, width, height);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    const bool scaled = scene_width != width || scene_height != height;
    const Fxaa& f = scaled || !options.antialiasing ? fxaa_scaled : fxaa;
    glUseProgram(f.program);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, scene_color);
    glUniform1i(f.image, 0);
    glUniform2f(f.texel, 1.0f / static_cast<float>(scene_width),
                1.0f / static_cast<float>(scene_height));
    glBindVertexArray(empty_vao);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    ++stats.draw_calls;
}

// The programs, meshes and maps are made at the second frame: the first (the splash) shows
// as soon as the window can, on the clear colour.
Renderer::Renderer() : impl_(std::make_unique<Impl>()) {}

Renderer::~Renderer() {
    if (impl_->ready) impl_->release();
}

const std::string& Renderer::failure() const {
    return impl_->failure;
}

void Renderer::refuse_shaders_for_tests(bool refuse) {
    refuse_shaders = refuse;
}

void Renderer::set_render_scale(float scale) {
    impl_->render_scale.pin(scale);
}

float Renderer::render_scale() const {
    return impl_->render_scale.scale();
}

double Renderer::typical_frame_seconds() const {
    return impl_->render_scale.typical_seconds();
}

void Renderer::frame_took(double seconds) {
    impl_->render_scale.frame_took(seconds);
}

void Renderer::set_options(const RenderOptions& options) {
    impl_->options = options;
}

const RenderOptions& Renderer::options() const {
    return impl_->options;
}

void Renderer::set_snow_flakes(int count) {
    impl_->flakes = std::clamp(count, 0, snow_flakes);
}

const Renderer::Stats& Renderer::last_stats() const {
    return impl_->stats;
}

namespace {

// The camera's view of the world; the sun from the scene's "Sun" (its forward), or from high
// south-west without one.
View make_view(Engine& engine, const Camera& camera, int width, int height) {
    const GameObject& eye_object = camera.game_object();
    const Quat eye_turn = eye_object.rotation();
    View view;
    view.eye = eye_object.position();
    const float near_clip = std::max(camera.near_clip, 0.01f);
    const float far_clip = std::max(camera.far_clip, near_clip * 2);
    view.fog_end = std::min(draw_distance, far_clip);
    const float fov = std::clamp(camera.field_of_view, 1.0f, 179.0f);
    const float width_over_height = static_cast<float>(width) / static_cast<float>(height);
    view.view_proj = Mat4::perspective(fov, width_over_height, near_clip,
                                       std::min(far_clip, view.fog_end + 30)) *
                     Mat4::view(view.eye, eye_turn);
    const float half_height = std::tan(fov * 3.14159265f / 360.0f);
    view.pixels_per_metre = static_cast<float>(height) * 0.5f / half_height;
    view.forward = eye_turn.rotate({0, 0, 1});
    view.right = eye_turn.rotate({1, 0, 0}) * (half_height * width_over_height);
    view.up = eye_turn.rotate({0, 1, 0}) * half_height;

    view.to_sun = Quat::euler({50, 30, 0}).rotate({0, 0, -1});
    for (Scene* scene : engine.loaded_scenes())
        for (GameObject* root : scene->roots())
            if (root->name() == "Sun" && root->active_in_hierarchy())
                view.to_sun = root->rotation().rotate({0, 0, -1});
    Vec3 ahead = view.forward;
    ahead.y = 0;
    const float level = ahead.length();
    const GameObject* focus = camera.focus.get();
    const bool focused = focus && focus->active_in_hierarchy();
    const float along = focused ? focus_ahead : shadow_ahead;
    view.shadow_centre = (focused ? focus->position() : view.eye) +
                         (level > 0.01f ? ahead * (along / level) : Vec3{});
    return view;
}

void set_world_state() {
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glFrontFace(GL_CW);  // see render_math.h: the view mirrors the winding
    glDisable(GL_BLEND);
    glDisable(GL_SCISSOR_TEST);
    glDepthMask(GL_TRUE);
}

}  // namespace

void Renderer::draw(Engine& engine, int width, int height, double seconds) {
    Impl& m = *impl_;
    m.stats = {};
    ++m.frame;
    GLint bound = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &bound);
    const auto framebuffer = static_cast<GLuint>(bound);
    if (!m.ready && m.frame > 1 && m.failure.empty()) {
        try {
            m.init();
            m.ready = true;
        } catch (const std::exception& e) {
            m.release();
            m.failure = e.what();
        }
    }
    Camera* camera = engine.showing_camera();
    if (!m.ready || !camera || width <= 0 || height <= 0) {
        glViewport(0, 0, std::max(width, 0), std::max(height, 0));
        glClearColor(clear_color.r, clear_color.g, clear_color.b, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        return;
    }
    View view = make_view(engine, *camera, width, height);
    view.shadow_strength =
        m.options.shadows && m.shadow_fbo && view.to_sun.y > 0.05f ? shadow_strength : 0;
    if (view.shadow_strength > 0) aim_shadow(view);
    const Frustum frustum(view.view_proj);

    m.candidates.clear();
    m.casters.clear();
    m.model_draws.clear();
    m.model_casters.clear();
    m.ghost_draws.clear();
    m.seen_terrains.clear();
    m.seen_cars.clear();
    m.seen_marks.clear();
    m.engine = &engine;
    for (Scene* scene : engine.loaded_scenes())
        for (GameObject* root : scene->roots())
            m.collect(*root, {}, view, frustum, false);

    set_world_state();
    // The sky's panorama is made again when the sun moves.
    if ((view.to_sun - m.panorama_sun).length() > 1e-3f) m.bake_sky(view.to_sun);
    if (view.shadow_strength > 0) m.draw_shadow_map(view);
    glActiveTexture(GL_TEXTURE0 + shadow_unit);
    glBindTexture(GL_TEXTURE_2D, m.shadow_tex);
    glActiveTexture(GL_TEXTURE0 + detail_unit);
    glBindTexture(GL_TEXTURE_2D, m.detail_tex);
    glActiveTexture(GL_TEXTURE0);

    const bool offscreen = m.begin_picture(view, framebuffer, width, height);
    glClearColor(clear_color.r, clear_color.g, clear_color.b, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    m.draw_models(view);
    m.draw_objects(view);
    for (Terrain* terrain : m.seen_terrains)
        m.draw_terrain(*terrain, view, frustum);
    m.update_tracks();
    m.draw_tracks(view);
    m.draw_route(view);
    m.draw_sky(view);
    m.draw_ghosts(view);
    if (m.options.falling_snow) m.draw_snow(view, seconds);
    if (offscreen) m.draw_fxaa(framebuffer, width, height);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);

    // Let go of the maps of terrains not drawn for a while (an unloaded scene's).
    std::erase_if(m.terrains, [&](TerrainGpu& t) {
        if (m.frame - t.used < 600) return false;
        t.release();
        return true;
    });

    glBindVertexArray(0);
    glUseProgram(0);
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    glFrontFace(GL_CCW);
}

}  // namespace snow::desktop
