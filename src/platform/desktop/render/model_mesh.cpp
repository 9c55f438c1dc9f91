#include "platform/desktop/render/model_mesh.h"

#include <algorithm>
#include <array>
#include <compare>
#include <cstring>
#include <map>

namespace snow::desktop {

namespace {

void sphere_of(const ModelBounds& b, Vec3& centre, float& radius) {
    if (b.empty) return;
    centre = (b.lo + b.hi) * 0.5f;
    radius = 0.5f * (b.hi - b.lo).length();
}

}  // namespace

namespace {

// What one corner of a triangle carries besides its position; the models are flat-shaded, so
// the three corners of a triangle carry the same.
struct Shade {
    std::array<float, model_vertex_floats - 3> v{};
    friend bool operator==(const Shade&, const Shade&) = default;
};

Shade shade_of(const ModelMesh& mesh, const ModelMaterial& mat, std::size_t i) {
    const Vec3 nrm = mesh.normals[i];
    Color c = mat.base_color;
    if (!mesh.colors.empty())
        c = {c.r * mesh.colors[i].r, c.g * mesh.colors[i].g, c.b * mesh.colors[i].b, c.a};
    return {{nrm.x, nrm.y, nrm.z, c.r, c.g, c.b, mat.emissive.x, mat.emissive.y, mat.emissive.z,
             std::clamp(mat.metallic, 0.0f, 1.0f), std::clamp(mat.roughness, 0.04f, 1.0f)}};
}

struct PositionKey {
    std::array<std::uint32_t, 3> bits;
    friend auto operator<=>(const PositionKey&, const PositionKey&) = default;
};

PositionKey key_of(const Vec3& p) {
    PositionKey k{};
    std::memcpy(k.bits.data(), &p.x, sizeof(float));
    std::memcpy(k.bits.data() + 1, &p.y, sizeof(float));
    std::memcpy(k.bits.data() + 2, &p.z, sizeof(float));
    return k;
}

// A node's triangles with vertices shared between faces wherever they can be. The shader
// takes a triangle's shade from its last corner (flat interpolation), so a vertex may stand
// at a corner of any number of triangles but be the last corner only of triangles shaded
// alike: a cube's 12 triangles need 8 to 12 vertices instead of 24, and the vertex stage, the
// cost of a model on a software renderer, runs that much less.
class SharedVertices {
  public:
    explicit SharedVertices(ModelVertices& out)
        : out_(out), base_(static_cast<std::uint32_t>(out.vertices.size() / model_vertex_floats)) {}

    void triangle(const std::array<Vec3, 3>& corner, const Shade& shade) {
        std::array<std::uint32_t, 3> slot{};
        int last = -1;
        // A vertex already shaded so at one of the corners; else one no triangle ends on yet.
        for (int k = 0; k < 3 && last < 0; ++k)
            if (const auto s = find(corner[static_cast<std::size_t>(k)], &shade); s >= 0) {
                slot[static_cast<std::size_t>(k)] = static_cast<std::uint32_t>(s);
                last = k;
            }
        for (int k = 0; k < 3 && last < 0; ++k)
            if (const auto s = find(corner[static_cast<std::size_t>(k)], nullptr); s >= 0) {
                slot[static_cast<std::size_t>(k)] = static_cast<std::uint32_t>(s);
                bind(static_cast<std::uint32_t>(s), shade);
                last = k;
            }
        if (last < 0) {
            slot[0] = add(corner[0], shade);
            bind(slot[0], shade);
            last = 0;
        }
        for (int k = 0; k < 3; ++k) {
            if (k == last) continue;
            const auto& at = slots_[key_of(corner[static_cast<std::size_t>(k)])];
            slot[static_cast<std::size_t>(k)] =
                at.empty() ? add(corner[static_cast<std::size_t>(k)], shade) : at.front();
        }
        // Turned (the winding kept) so that the shaded vertex comes last.
        for (int k = 1; k <= 3; ++k)
            out_.indices.push_back(slot[static_cast<std::size_t>((last + k) % 3)]);
    }

  private:
    // A vertex at `p` shaded as `shade` (null: one that no triangle ends on); -1 when none.
    std::int64_t find(const Vec3& p, const Shade* shade) const {
        const auto it = slots_.find(key_of(p));
        if (it == slots_.end()) return -1;
        for (std::uint32_t s : it->second) {
            const bool bound = ends_[s - base_];
            if (shade ? bound && shade_at(s) == *shade : !bound) return s;
        }
        return -1;
    }
    Shade shade_at(std::uint32_t s) const {
        Shade sh;
        std::copy_n(
            out_.vertices.begin() + static_cast<std::ptrdiff_t>(s) * model_vertex_floats + 3,
            sh.v.size(), sh.v.begin());
        return sh;
    }
    void bind(std::uint32_t s, const Shade& shade) {
        ends_[s - base_] = true;
        std::copy(shade.v.begin(), shade.v.end(),
                  out_.vertices.begin() + static_cast<std::ptrdiff_t>(s) * model_vertex_floats + 3);
    }
    std::uint32_t add(const Vec3& p, const Shade& shade) {
        const auto s = static_cast<std::uint32_t>(out_.vertices.size() / model_vertex_floats);
        out_.vertices.insert(out_.vertices.end(), {p.x, p.y, p.z});
        out_.vertices.insert(out_.vertices.end(), shade.v.begin(), shade.v.end());
        ends_.push_back(false);
        slots_[key_of(p)].push_back(s);
        return s;
    }

    ModelVertices& out_;
    std::uint32_t base_;  // the first vertex of this node
    std::map<PositionKey, std::vector<std::uint32_t>> slots_;
    std::vector<bool> ends_;  // per vertex from base_: some triangle ends on it (its shade counts)
};

}  // namespace

ModelVertices model_vertices(const ModelData& model) {
    ModelVertices out;
    for (std::size_t n = 0; n < model.nodes.size(); ++n) {
        const ModelNode& node = model.nodes[n];
        ModelVertices::Node part;
        part.name = node.name;
        part.first = out.indices.size();
        part.pose = model.pose_of(static_cast<int>(n));
        sphere_of(model.node_bounds(static_cast<int>(n)), part.centre, part.radius);
        SharedVertices shared(out);
        for (const ModelMesh& mesh : model.meshes_of(static_cast<int>(n))) {
            const ModelMaterial fallback;
            const ModelMaterial& mat =
                mesh.material >= 0 ? model.materials[static_cast<std::size_t>(mesh.material)]
                                   : fallback;
            for (std::size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
                const std::uint32_t a = mesh.indices[t], b = mesh.indices[t + 1],
                                    c = mesh.indices[t + 2];
                // A corner shaded unlike the others (a smooth surface) is drawn flat from the
                // last corner's shade all the same: the models here are all flat-shaded.
                shared.triangle({mesh.positions[a], mesh.positions[b], mesh.positions[c]},
                                shade_of(mesh, mat, c));
            }
        }
        part.count = out.indices.size() - part.first;
        out.nodes.push_back(part);
    }
    return out;
}

void GpuModel::upload(const ModelData& model, GLuint instance_vbo) {
    const ModelVertices mesh = model_vertices(model);
    nodes = mesh.nodes;
    drawn.clear();
    for (std::size_t n = 0; n < nodes.size(); ++n)
        if (nodes[n].count > 0) drawn.push_back(static_cast<int>(n));
    triangles = static_cast<std::int64_t>(mesh.indices.size() / 3);
    sphere_of(model.bounds(), centre, radius);

    vao = gl::VertexArray::make();
    glBindVertexArray(vao.id());
    vbo = gl::Buffer::make();
    gl::upload(GL_ARRAY_BUFFER, vbo, mesh.vertices, GL_STATIC_DRAW);
    constexpr GLsizei stride = model_vertex_floats * sizeof(float);
    const GLint sizes[] = {3, 3, 3, 3, 2};
    std::size_t at = 0;
    for (GLuint a = 0; a < 5; ++a) {
        glEnableVertexAttribArray(a);
        glVertexAttribPointer(a, sizes[a], GL_FLOAT, GL_FALSE, stride, gl::byte_offset(at));
        at += static_cast<std::size_t>(sizes[a]) * sizeof(float);
    }
    ibo = gl::Buffer::make();
    gl::upload(GL_ELEMENT_ARRAY_BUFFER, ibo, mesh.indices, GL_STATIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, instance_vbo);
    for (GLuint a = 5; a <= 7; ++a) {
        glEnableVertexAttribArray(a);
        glVertexAttribDivisor(a, 1);
    }
    glBindVertexArray(0);
}

}  // namespace snow::desktop
