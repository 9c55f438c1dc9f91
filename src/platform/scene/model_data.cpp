#include "platform/scene/model_data.h"

#include <tiny_gltf.h>

#include <nlohmann/json.hpp>

#include "platform/core/files.h"
#include "platform/core/log.h"
#include "platform/core/scene_data.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <system_error>

namespace snow {

namespace {

using tinygltf::Accessor;
using tinygltf::Model;

[[noreturn]] void fail(const std::string& file, const std::string& what) {
    throw ModelError(file + ": " + what);
}

// The bytes of element `i` of an accessor, checked against its buffer.
struct AccessorView {
    const unsigned char* data = nullptr;
    std::size_t stride = 0, count = 0;
    int component_type = 0, components = 0;
    bool normalized = false;
};

std::size_t component_bytes(int type) {
    switch (type) {
        case TINYGLTF_COMPONENT_TYPE_BYTE:
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
            return 1;
        case TINYGLTF_COMPONENT_TYPE_SHORT:
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT:
            return 2;
        case TINYGLTF_COMPONENT_TYPE_INT:
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT:
        case TINYGLTF_COMPONENT_TYPE_FLOAT:
            return 4;
        default:
            return 0;
    }
}

AccessorView view_of(const Model& m, int index, const std::string& file, const std::string& what) {
    if (index < 0 || static_cast<std::size_t>(index) >= m.accessors.size())
        fail(file, what + ": no accessor " + std::to_string(index));
    const Accessor& a = m.accessors[static_cast<std::size_t>(index)];
    const std::string where = what + " (accessor " + std::to_string(index) + ")";
    if (a.sparse.isSparse) fail(file, where + ": sparse accessors are not read");
    if (a.bufferView < 0 || static_cast<std::size_t>(a.bufferView) >= m.bufferViews.size())
        fail(file, where + ": no buffer view");
    const auto& bv = m.bufferViews[static_cast<std::size_t>(a.bufferView)];
    if (bv.buffer < 0 || static_cast<std::size_t>(bv.buffer) >= m.buffers.size())
        fail(file, where + ": no buffer");
    const auto& buffer = m.buffers[static_cast<std::size_t>(bv.buffer)].data;
    AccessorView v;
    v.component_type = a.componentType;
    v.components = tinygltf::GetNumComponentsInType(static_cast<std::uint32_t>(a.type));
    v.normalized = a.normalized;
    v.count = a.count;
    const std::size_t element =
        component_bytes(a.componentType) * static_cast<std::size_t>(std::max(v.components, 0));
    if (element == 0) fail(file, where + ": unknown component type");
    v.stride = bv.byteStride ? bv.byteStride : element;
    // Offsets, lengths and counts are the file's: each step is checked against what is left, as
    // their sums and products can wrap round to a small number.
    const auto past = [&] { fail(file, where + ": reaches past its buffer"); };
    if (bv.byteOffset > buffer.size() || bv.byteLength > buffer.size() - bv.byteOffset) past();
    if (a.byteOffset > bv.byteLength) past();
    const std::size_t room = bv.byteLength - a.byteOffset;
    if (v.count > 0 && (element > room || v.count - 1 > (room - element) / v.stride)) past();
    v.data = buffer.data() + bv.byteOffset + a.byteOffset;
    return v;
}

// Component c of element i as a float (normalized integers to 0..1 or -1..1).
float component(const AccessorView& v, std::size_t i, int c) {
    const unsigned char* p =
        v.data + i * v.stride + static_cast<std::size_t>(c) * component_bytes(v.component_type);
    auto read = [&](auto sample) {
        std::memcpy(&sample, p, sizeof sample);
        return sample;
    };
    switch (v.component_type) {
        case TINYGLTF_COMPONENT_TYPE_FLOAT:
            return read(float{});
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
            return static_cast<float>(read(std::uint8_t{})) / (v.normalized ? 255.0f : 1.0f);
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT:
            return static_cast<float>(read(std::uint16_t{})) / (v.normalized ? 65535.0f : 1.0f);
        case TINYGLTF_COMPONENT_TYPE_BYTE:
            return std::max(
                static_cast<float>(read(std::int8_t{})) / (v.normalized ? 127.0f : 1.0f), -1.0f);
        case TINYGLTF_COMPONENT_TYPE_SHORT:
            return std::max(
                static_cast<float>(read(std::int16_t{})) / (v.normalized ? 32767.0f : 1.0f), -1.0f);
        default:
            return static_cast<float>(read(std::uint32_t{}));
    }
}

std::vector<Vec3> read_vec3(const AccessorView& v, const std::string& file, const std::string& what,
                            bool mirror) {
    if (v.components != 3) fail(file, what + ": not a VEC3 accessor");
    std::vector<Vec3> out(v.count);
    for (std::size_t i = 0; i < v.count; ++i) {
        out[i] = {component(v, i, 0), component(v, i, 1), component(v, i, 2)};
        if (!std::isfinite(out[i].x) || !std::isfinite(out[i].y) || !std::isfinite(out[i].z))
            fail(file, what + ": a value that is not a number");
        if (mirror) out[i].z = -out[i].z;
    }
    return out;
}

// What the file has made us hold so far, counted before each allocation.
struct Budget {
    std::size_t vertices = 0;
    std::size_t triangles = 0;  // a mesh's once for each node that shows it
};

void charge(std::size_t& used, std::size_t amount, std::size_t times, std::size_t limit,
            const std::string& file, const char* what) {
    if (amount > 0 && times > (limit - used) / amount)
        fail(file, "more than " + std::to_string(limit) + " " + what);
    used += amount * times;
}

// One primitive of a mesh that `uses` nodes show.
ModelMesh read_primitive(const Model& m, const tinygltf::Primitive& p, const std::string& file,
                         const std::string& where, std::size_t uses, Budget& budget) {
    if (p.mode != TINYGLTF_MODE_TRIANGLES && p.mode != -1)
        fail(file, where + ": only triangles are read (mode " + std::to_string(p.mode) + ")");
    const auto pos = p.attributes.find("POSITION");
    if (pos == p.attributes.end()) fail(file, where + ": no POSITION");
    ModelMesh mesh;
    mesh.material = p.material;
    if (p.material >= static_cast<int>(m.materials.size()))
        fail(file, where + ": no material " + std::to_string(p.material));
    const AccessorView positions = view_of(m, pos->second, file, where + " POSITION");
    const std::size_t n = positions.count;
    std::optional<AccessorView> indices;
    if (p.indices >= 0) indices = view_of(m, p.indices, file, where + " indices");
    charge(budget.vertices, n, 1, max_model_vertices, file, "vertices");
    charge(budget.triangles, (indices ? indices->count : n) / 3, uses, max_model_triangles, file,
           "triangles to draw");
    mesh.positions = read_vec3(positions, file, where + " POSITION", true);
    if (auto it = p.attributes.find("NORMAL"); it != p.attributes.end()) {
        const AccessorView v = view_of(m, it->second, file, where + " NORMAL");
        if (v.count != n) fail(file, where + ": NORMAL and POSITION differ in count");
        mesh.normals = read_vec3(v, file, where + " NORMAL", true);
    }
    if (auto it = p.attributes.find("COLOR_0"); it != p.attributes.end()) {
        const AccessorView v = view_of(m, it->second, file, where + " COLOR_0");
        if (v.count != n || (v.components != 3 && v.components != 4))
            fail(file, where + ": COLOR_0 is not one RGB(A) per vertex");
        for (std::size_t i = 0; i < n; ++i)
            mesh.colors.push_back({component(v, i, 0), component(v, i, 1), component(v, i, 2),
                                   v.components == 4 ? component(v, i, 3) : 1.0f});
    }
    if (auto it = p.attributes.find("TEXCOORD_0"); it != p.attributes.end()) {
        const AccessorView v = view_of(m, it->second, file, where + " TEXCOORD_0");
        if (v.count != n || v.components != 2)
            fail(file, where + ": TEXCOORD_0 is not one UV per vertex");
        for (std::size_t i = 0; i < n; ++i)
            mesh.uvs.push_back({component(v, i, 0), component(v, i, 1)});
    }
    if (indices) {
        const AccessorView& v = *indices;
        if (v.components != 1 || v.component_type == TINYGLTF_COMPONENT_TYPE_FLOAT)
            fail(file, where + ": indices are not integers");
        mesh.indices.resize(v.count);
        for (std::size_t i = 0; i < v.count; ++i) {
            mesh.indices[i] = static_cast<std::uint32_t>(
                component({v.data, v.stride, v.count, v.component_type, 1, false}, i, 0));
            if (mesh.indices[i] >= n) fail(file, where + ": an index past the vertices");
        }
    } else {
        mesh.indices.resize(n);
        for (std::size_t i = 0; i < n; ++i)
            mesh.indices[i] = static_cast<std::uint32_t>(i);
    }
    if (mesh.indices.size() % 3 != 0) fail(file, where + ": indices are not whole triangles");
    // The mirror turns the winding over: turn it back.
    for (std::size_t t = 0; t + 2 < mesh.indices.size(); t += 3)
        std::swap(mesh.indices[t + 1], mesh.indices[t + 2]);
    if (mesh.normals.empty()) {
        mesh.normals.assign(n, Vec3{});
        for (std::size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
            const Vec3 a = mesh.positions[mesh.indices[t]], b = mesh.positions[mesh.indices[t + 1]],
                       c = mesh.positions[mesh.indices[t + 2]];
            const Vec3 f = (b - a).cross(c - a);
            for (int k = 0; k < 3; ++k)
                mesh.normals[mesh.indices[t + static_cast<std::size_t>(k)]] =
                    mesh.normals[mesh.indices[t + static_cast<std::size_t>(k)]] + f;
        }
        for (Vec3& v : mesh.normals) {
            const float len = v.length();
            v = len > 0 ? v * (1 / len) : Vec3{0, 1, 0};
        }
    }
    return mesh;
}

ModelMaterial read_material(const Model& m, const tinygltf::Material& src,
                            std::vector<std::string>& unsupported) {
    ModelMaterial mat;
    mat.name = src.name;
    const auto& pbr = src.pbrMetallicRoughness;
    if (pbr.baseColorFactor.size() == 4)
        mat.base_color = {
            static_cast<float>(pbr.baseColorFactor[0]), static_cast<float>(pbr.baseColorFactor[1]),
            static_cast<float>(pbr.baseColorFactor[2]), static_cast<float>(pbr.baseColorFactor[3])};
    mat.metallic = static_cast<float>(pbr.metallicFactor);
    mat.roughness = static_cast<float>(pbr.roughnessFactor);
    if (src.emissiveFactor.size() == 3)
        mat.emissive = {static_cast<float>(src.emissiveFactor[0]),
                        static_cast<float>(src.emissiveFactor[1]),
                        static_cast<float>(src.emissiveFactor[2])};
    // KHR_materials_emissive_strength, as Blender writes it for lights.
    if (auto it = src.extensions.find("KHR_materials_emissive_strength");
        it != src.extensions.end() && it->second.Has("emissiveStrength"))
        mat.emissive = mat.emissive *
                       static_cast<float>(it->second.Get("emissiveStrength").GetNumberAsDouble());
    mat.double_sided = src.doubleSided;
    mat.blended = src.alphaMode == "BLEND";
    const int texture = pbr.baseColorTexture.index;
    if (texture >= 0 && static_cast<std::size_t>(texture) < m.textures.size())
        mat.base_color_texture = m.textures[static_cast<std::size_t>(texture)].source;
    auto note = [&](const char* what) {
        if (std::find(unsupported.begin(), unsupported.end(), what) == unsupported.end())
            unsupported.emplace_back(what);
    };
    if (texture >= 0) note("textures");
    if (pbr.metallicRoughnessTexture.index >= 0 || src.normalTexture.index >= 0 ||
        src.occlusionTexture.index >= 0 || src.emissiveTexture.index >= 0)
        note("textures");
    if (src.alphaMode == "MASK") note("alpha masks");
    return mat;
}

// The nodes, their transforms (into the game's frame) and their meshes.
void read_nodes(const Model& m, const std::string& file, ModelData& data) {
    auto note = [&](const char* what) {
        if (std::find(data.unsupported.begin(), data.unsupported.end(), what) ==
            data.unsupported.end())
            data.unsupported.emplace_back(what);
    };
    // How many nodes show each mesh: its triangles are drawn once for each.
    std::vector<std::size_t> uses(m.meshes.size());
    for (std::size_t i = 0; i < m.nodes.size(); ++i) {
        const int mesh = m.nodes[i].mesh;
        if (mesh < 0) continue;
        if (static_cast<std::size_t>(mesh) >= m.meshes.size())
            fail(file, "node " + std::to_string(i) + ": no mesh " + std::to_string(mesh));
        ++uses[static_cast<std::size_t>(mesh)];
    }
    std::vector<int> read_as(m.meshes.size(), -1);  // into data.meshes
    Budget budget;
    data.nodes.resize(m.nodes.size());
    for (std::size_t i = 0; i < m.nodes.size(); ++i) {
        const tinygltf::Node& src = m.nodes[i];
        ModelNode& node = data.nodes[i];
        node.name = src.name;
        if (src.translation.size() == 3)
            node.translation = {static_cast<float>(src.translation[0]),
                                static_cast<float>(src.translation[1]),
                                -static_cast<float>(src.translation[2])};
        if (src.rotation.size() == 4)
            node.rotation =
                Quat{-static_cast<float>(src.rotation[0]), -static_cast<float>(src.rotation[1]),
                     static_cast<float>(src.rotation[2]), static_cast<float>(src.rotation[3])}
                    .normalized();
        if (src.scale.size() == 3)
            node.scale = {static_cast<float>(src.scale[0]), static_cast<float>(src.scale[1]),
                          static_cast<float>(src.scale[2])};
        if (!src.matrix.empty()) note("node matrices");
        if (src.skin >= 0) note("skins");
        for (int child : src.children) {
            if (child < 0 || static_cast<std::size_t>(child) >= m.nodes.size() ||
                data.nodes[static_cast<std::size_t>(child)].parent >= 0 ||
                child == static_cast<int>(i))
                fail(file, "node " + std::to_string(i) + ": a broken child list");
            data.nodes[static_cast<std::size_t>(child)].parent = static_cast<int>(i);
        }
        if (src.mesh < 0) continue;
        const auto index = static_cast<std::size_t>(src.mesh);
        if (read_as[index] < 0) {
            const tinygltf::Mesh& mesh = m.meshes[index];
            std::vector<ModelMesh> primitives;
            for (std::size_t k = 0; k < mesh.primitives.size(); ++k) {
                if (!mesh.primitives[k].targets.empty()) note("morph targets");
                primitives.push_back(
                    read_primitive(m, mesh.primitives[k], file,
                                   "mesh \"" + mesh.name + "\" primitive " + std::to_string(k),
                                   uses[index], budget));
            }
            read_as[index] = static_cast<int>(data.meshes.size());
            data.meshes.push_back(std::move(primitives));
        }
        node.mesh = read_as[index];
    }
}

}  // namespace

void ModelBounds::add(const Vec3& p) {
    if (empty) {
        lo = hi = p;
        empty = false;
        return;
    }
    lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
    hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
}

int ModelData::find_node(std::string_view name) const {
    for (std::size_t i = 0; i < nodes.size(); ++i)
        if (nodes[i].name == name) return static_cast<int>(i);
    return -1;
}

ModelPose ModelData::pose_of(int node) const {
    ModelPose pose;
    // Parents are found from the root down; a model is a few nodes deep at most.
    std::vector<int> chain;
    for (int n = node; n >= 0 && chain.size() <= nodes.size();
         n = nodes[static_cast<std::size_t>(n)].parent)
        chain.push_back(n);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        const ModelNode& n = nodes[static_cast<std::size_t>(*it)];
        pose.position = pose.apply(n.translation);
        pose.rotation = (pose.rotation * n.rotation).normalized();
        pose.scale = pose.scale.mul(n.scale);
    }
    return pose;
}

std::span<const ModelMesh> ModelData::meshes_of(int node) const {
    if (node < 0 || static_cast<std::size_t>(node) >= nodes.size()) return {};
    const int mesh = nodes[static_cast<std::size_t>(node)].mesh;
    if (mesh < 0 || static_cast<std::size_t>(mesh) >= meshes.size()) return {};
    return meshes[static_cast<std::size_t>(mesh)];
}

ModelBounds ModelData::bounds() const {
    ModelBounds b;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const ModelPose pose = pose_of(static_cast<int>(i));
        for (const ModelMesh& mesh : meshes_of(static_cast<int>(i)))
            for (const Vec3& p : mesh.positions)
                b.add(pose.apply(p));
    }
    return b;
}

ModelBounds ModelData::node_bounds(int node) const {
    ModelBounds b;
    for (const ModelMesh& mesh : meshes_of(node))
        for (const Vec3& p : mesh.positions)
            b.add(p);
    return b;
}

std::size_t ModelData::triangles() const {
    std::size_t n = 0;
    for (std::size_t i = 0; i < nodes.size(); ++i)
        for (const ModelMesh& mesh : meshes_of(static_cast<int>(i)))
            n += mesh.indices.size() / 3;
    return n;
}

namespace {

// The JSON chunk of a glTF binary file, where TinyGLTF will look for it; nothing when the
// header is not one.
std::optional<std::string_view> glb_json(std::string_view bytes) {
    if (bytes.size() < 20 || bytes.substr(0, 4) != "glTF") return std::nullopt;
    const auto word = [&](std::size_t at) {
        std::uint32_t v = 0;
        for (std::size_t k = 4; k-- > 0;)
            v = v << 8 | static_cast<unsigned char>(bytes[at + k]);
        return v;
    };
    constexpr std::uint32_t json_chunk = 0x4E4F534A;  // "JSON"
    const std::size_t length = word(12);
    if (word(16) != json_chunk || length > bytes.size() - 20) return std::nullopt;
    return bytes.substr(20, length);
}

// Bounds what TinyGLTF would build from the JSON before it builds it: the depth (it recurses
// into extras), the nodes, and the buffers (each of a .glb's is a copy of its binary chunk).
void check_json(std::string_view text, const std::string& file) {
    if (text.size() > max_model_json_size)
        fail(file, "JSON larger than " + size_text(max_model_json_size));
    try {
        check_json_depth(text, file);
    } catch (const SceneError& e) {
        throw ModelError(e.what());
    }
    const nlohmann::json root = nlohmann::json::parse(text, nullptr, false);
    if (!root.is_object()) return;  // TinyGLTF says what is wrong with it
    if (const auto nodes = root.find("nodes");
        nodes != root.end() && nodes->is_array() && nodes->size() > max_model_nodes)
        fail(file, "more than " + std::to_string(max_model_nodes) + " nodes");
    const auto buffers = root.find("buffers");
    if (buffers == root.end() || !buffers->is_array()) return;
    std::uint64_t bytes = 0;
    for (const auto& buffer : *buffers) {
        const auto length = buffer.find("byteLength");
        if (length == buffer.end() || !length->is_number_unsigned()) continue;
        const auto n = length->get<std::uint64_t>();
        if (n > max_model_file_size - bytes)
            fail(file, "buffers of more than " + size_text(max_model_file_size));
        bytes += n;
    }
}

// The files a model names (buffers and pictures kept beside it) are read within the model's
// own bounds: TinyGLTF's own reading waits for ever on a pipe and takes any size whole.
struct NamedFiles {
    std::size_t bytes = 0;  // read so far, all of them
    std::string error;      // the first refusal, for the line
};

bool named_file_exists(const std::string& path, void*) {
    std::error_code error;
    return std::filesystem::exists(path, error);
}

bool read_named_file(std::vector<unsigned char>* out, std::string* err, const std::string& path,
                     void* user) {
    auto& named = *static_cast<NamedFiles*>(user);
    const FileText file = read_regular_file(path, max_model_file_size);
    std::string why = file.error;
    if (file.state == FileText::State::read && file.text.size() > max_model_file_size - named.bytes)
        why = "the files it names take more than " + size_text(max_model_file_size);
    if (!why.empty()) {
        if (named.error.empty())
            named.error = std::filesystem::path(path).filename().string() + ": " + why;
        if (err) *err = why;
        return false;
    }
    named.bytes += file.text.size();
    out->assign(file.text.begin(), file.text.end());
    return true;
}

// The renderer shows no textures, so their pictures are never decoded: a picture of a few KiB
// can unpack to gigabytes.
bool skip_picture(tinygltf::Image*, const int, std::string*, std::string*, int, int,
                  const unsigned char*, int, void*) {
    return true;
}

std::string reason(std::string why) {
    std::replace(why.begin(), why.end(), '\n', ' ');
    while (!why.empty() && why.back() == ' ')
        why.pop_back();
    return why;
}

ModelData read_model(const std::filesystem::path& path, const std::string& file) {
    const FileText bytes = read_regular_file(path, max_model_file_size);
    if (bytes.state == FileText::State::missing) fail(file, "no such model file");
    if (bytes.state != FileText::State::read) fail(file, bytes.error);
    const bool binary = path.extension() == ".glb";
    std::string_view json = bytes.text;
    if (binary) {
        const auto chunk = glb_json(bytes.text);
        if (!chunk) fail(file, "not a glTF binary file");
        json = *chunk;
    }
    check_json(json, file);

    Model m;
    tinygltf::TinyGLTF loader;
    NamedFiles named;
    loader.SetFsCallbacks({&named_file_exists, &tinygltf::ExpandFilePath, &read_named_file,
                           &tinygltf::WriteWholeFile, &named});
    loader.SetImageLoader(&skip_picture, nullptr);
    std::string err, warn;
    const std::string dir = path.parent_path().string();
    // Within max_model_file_size, so it fits TinyGLTF's unsigned int.
    const auto size = static_cast<unsigned int>(bytes.text.size());
    const bool ok = binary
                        ? loader.LoadBinaryFromMemory(
                              &m, &err, &warn,
                              reinterpret_cast<const unsigned char*>(bytes.text.data()), size, dir)
                        : loader.LoadASCIIFromString(&m, &err, &warn, bytes.text.data(), size, dir);
    if (!ok)
        fail(file, !named.error.empty() ? named.error
                   : err.empty()        ? "not a glTF file"
                                        : reason(err));

    ModelData data;
    data.file = file;
    auto note = [&](const char* what) {
        if (std::find(data.unsupported.begin(), data.unsupported.end(), what) ==
            data.unsupported.end())
            data.unsupported.emplace_back(what);
    };
    for (const auto& mat : m.materials)
        data.materials.push_back(read_material(m, mat, data.unsupported));
    if (!m.animations.empty()) note("animations");
    if (!m.skins.empty()) note("skins");
    if (!m.cameras.empty()) note("cameras");
    if (!m.lights.empty()) note("lights");
    for (const auto& e : m.extensionsRequired)
        if (e != "KHR_materials_emissive_strength") note("required extensions");

    read_nodes(m, file, data);
    // A node that is its own grandparent would loop for ever when posed, and every node is
    // posed through all its parents.
    for (std::size_t i = 0; i < data.nodes.size(); ++i) {
        int n = data.nodes[i].parent;
        for (int depth = 0; n >= 0; ++depth, n = data.nodes[static_cast<std::size_t>(n)].parent)
            if (depth == max_model_node_depth)
                fail(file, "node " + std::to_string(i) + ": more than " +
                               std::to_string(max_model_node_depth) +
                               " parents above it (or the hierarchy loops)");
    }
    if (data.triangles() == 0) fail(file, "no triangles");
    return data;
}

}  // namespace

ModelData load_model(const std::filesystem::path& path) {
    const std::string file = path.filename().string();
    try {
        return read_model(path, file);
    } catch (const ModelError&) {
        throw;
    } catch (const std::exception& e) {
        // TinyGLTF throws on some files (std::out_of_range copying an empty buffer).
        fail(file, "cannot be read (" + reason(e.what()) + ")");
    }
}

const ModelData* ModelLibrary::get(const std::string& name, Log& log) {
    if (auto it = models_.find(name); it != models_.end()) return it->second.get();
    std::unique_ptr<ModelData> data;
    const bool plain = !name.empty() && name.find('/') == std::string::npos && name != "..";
    try {
        if (!plain) throw ModelError("\"" + name + "\": not a model's name");
        data = std::make_unique<ModelData>(load_model(dir_ / (name + ".glb")));
        if (!data->unsupported.empty()) {
            std::string what;
            for (const auto& u : data->unsupported)
                what += (what.empty() ? "" : ", ") + u;
            log.info("models: " + data->file + ": not shown: " + what);
        }
    } catch (const ModelError& e) {
        log.error(std::string("models: ") + e.what() + " (drawn as boxes)");
    } catch (const std::exception& e) {
        log.error("models: " + name + ".glb: " + e.what() + " (drawn as boxes)");
    }
    return models_.emplace(name, std::move(data)).first->second.get();
}

std::vector<const ModelData*> ModelLibrary::lods(const std::string& name, const ModelData& model,
                                                 Log& log) {
    std::vector<const ModelData*> out;
    for (int level = 1; level <= max_lods; ++level) {
        const std::string lod = name + ".lod" + std::to_string(level);
        std::error_code error;
        if (!std::filesystem::is_regular_file(dir_ / (lod + ".glb"), error)) break;
        const ModelData* data = get(lod, log);
        if (!data) break;
        bool same = data->nodes.size() == model.nodes.size();
        for (std::size_t n = 0; same && n < model.nodes.size(); ++n)
            same = data->nodes[n].name == model.nodes[n].name;
        if (!same) {
            if (nodes_told_.emplace(lod + "\n", true).second)
                log.error("models: " + data->file + ": not the nodes of " + model.file +
                          " (not drawn)");
            break;
        }
        out.push_back(data);
    }
    return out;
}

bool ModelLibrary::has_node(const std::string& name, const ModelData& model,
                            const std::string& node, Log& log) {
    if (model.find_node(node) >= 0) return true;
    if (nodes_told_.emplace(name + "\n" + node, true).second)
        log.error("models: " + model.file + ": no node \"" + node + "\" (drawn as a box)");
    return false;
}

}  // namespace snow
