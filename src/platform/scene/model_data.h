// Models made in a modelling tool, read from glTF binary files (.glb) into plain CPU-side data
// in the game's frame: a glTF point (x, y, z) is the game's (x, y, -z), so a model's front
// (glTF -z) faces the game's +z. Nothing here touches a GPU; the desktop renderer uploads
// what it reads, the headless backend never reads model files at all.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/math.h"

namespace snow {

// What one model file may make the game read and hold. The shipped models are at most 125 KiB
// (16 KiB of JSON), five nodes, two deep, and 4,236 vertices; these leave them room to grow and
// keep a broken or hostile file from asking for gigabytes. JSON nests at most max_json_depth
// (platform/core/scene_data.h) deep, as a scene does.
// Bytes of the file, of each file it names (a .gltf's buffers) and of those files together.
inline constexpr std::size_t max_model_file_size = std::size_t{64} << 20;
inline constexpr std::size_t max_model_json_size = std::size_t{1} << 20;
inline constexpr std::size_t max_model_nodes = 65536;
inline constexpr int max_model_node_depth = 64;  // parents above a node
// Decoded, all meshes together.
inline constexpr std::size_t max_model_vertices = std::size_t{1} << 20;
// As drawn: a mesh's once for each node that shows it.
inline constexpr std::size_t max_model_triangles = std::size_t{1} << 19;

// "<file>: <what is wrong>", one line.
class ModelError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct ModelMaterial {
    std::string name;
    Color base_color;    // linear, as glTF keeps it
    float metallic = 1;  // glTF's defaults
    float roughness = 1;
    Vec3 emissive{0, 0, 0};
    int base_color_texture = -1;  // the file's image, -1 without (not decoded: not shown)
    bool double_sided = false;
    bool blended = false;  // alphaMode BLEND
};

// One glTF primitive: triangles with one material, in its node's frame. Triangles wind so that
// (b - a) x (c - a) points out, as the renderer's own meshes do.
struct ModelMesh {
    std::vector<Vec3> positions;
    std::vector<Vec3> normals;  // one per position; made flat when the file has none
    std::vector<Color> colors;  // COLOR_0 (linear), empty without
    std::vector<Vec2> uvs;      // TEXCOORD_0, empty without
    std::vector<std::uint32_t> indices;
    int material = -1;  // into ModelData::materials, -1 for glTF's default
};

struct ModelNode {
    std::string name;
    int parent = -1;  // into ModelData::nodes
    Vec3 translation;
    Quat rotation;
    Vec3 scale{1, 1, 1};
    int mesh = -1;  // into ModelData::meshes, -1 without
};

struct ModelBounds {
    Vec3 lo, hi;
    bool empty = true;
    void add(const Vec3& p);
};

// Where a node sits in the model: its transform and all its parents'.
struct ModelPose {
    Vec3 position;
    Quat rotation;
    Vec3 scale{1, 1, 1};
    Vec3 apply(const Vec3& p) const { return position + rotation.rotate(p.mul(scale)); }
};

struct ModelData {
    std::string file;  // the name it was read from, for messages
    std::vector<ModelNode> nodes;
    // The file's meshes that nodes show, each as its primitives: read once, however many nodes
    // show it.
    std::vector<std::vector<ModelMesh>> meshes;
    std::vector<ModelMaterial> materials;
    // What the file has that a renderer of these models does not show ("textures",
    // "animations", "skins", ...), one word each.
    std::vector<std::string> unsupported;

    int find_node(std::string_view name) const;  // -1 when there is none
    std::span<const ModelMesh> meshes_of(int node) const;
    ModelPose pose_of(int node) const;
    // Of every mesh in place (the whole model), or of one node's meshes in its own frame.
    ModelBounds bounds() const;
    ModelBounds node_bounds(int node) const;
    std::size_t triangles() const;
};

// Reads a .glb (or .gltf) file. Throws ModelError naming the file on anything it cannot read:
// missing, not glTF, broken accessors, non-triangle primitives, past one of the bounds above;
// nothing else escapes.
ModelData load_model(const std::filesystem::path& path);

class Log;

// The models of one folder by name ("truck" is truck.glb there), each read once when first
// asked for. One that cannot be read is one error line in the log, naming the file, and stays
// missing: those who asked show their shapes instead.
class ModelLibrary {
  public:
    explicit ModelLibrary(std::filesystem::path dir) : dir_(std::move(dir)) {}
    const ModelData* get(const std::string& name, Log& log);
    // The coarser versions of a model that the renderer draws when it is small on screen:
    // "<name>.lod1", "<name>.lod2", ... (up to max_lods) as far as the files exist. Each must
    // have the model's nodes, by name and in order; one that cannot be read or does not is one
    // error line, and the list stops before it.
    static constexpr int max_lods = 2;
    std::vector<const ModelData*> lods(const std::string& name, const ModelData& model, Log& log);
    // Tells once per model and node that the node is not in the model; false then.
    bool has_node(const std::string& name, const ModelData& model, const std::string& node,
                  Log& log);
    const std::filesystem::path& dir() const { return dir_; }

  private:
    std::filesystem::path dir_;
    std::map<std::string, std::unique_ptr<ModelData>, std::less<>> models_;  // null: unreadable
    std::map<std::string, bool, std::less<>> nodes_told_;
};

}  // namespace snow
