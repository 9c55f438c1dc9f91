/*
 * Flattens a model's nodes into one vertex array and one index array, then loads them into GL
 * buffers. model_vertices() does the first half without GL and records each node's index range,
 * pose and bounding sphere; GpuModel::upload() calls it, keeps those records and describes the
 * vertex layout to GL. The order of floats written in the one must match the attribute sizes in
 * the other. release() deletes the GL objects.
 */
#include "platform/desktop/render_model.h"

#include <algorithm>

namespace snow::desktop {

namespace {

const void* byte_offset(std::size_t bytes) {
    // GL takes buffer offsets as pointers: this cast is the API's, not an address.
    return reinterpret_cast<const void*>(bytes);  // NOLINT(performance-no-int-to-ptr)
}

// The sphere goes through the box's corners: a box of 2 by 4 by 4 has a diagonal of 6, so radius
// 3. Empty bounds leave both outputs as they were.
void sphere_of(const ModelBounds& b, Vec3& centre, float& radius) {
    if (b.empty) return;
    centre = (b.lo + b.hi) * 0.5f;
    radius = 0.5f * (b.hi - b.lo).length();
}

}  // namespace

ModelVertices model_vertices(const ModelData& model) {
    ModelVertices out;
    for (std::size_t n = 0; n < model.nodes.size(); ++n) {
        const ModelNode& node = model.nodes[n];
        ModelVertices::Node part;
        part.name = node.name;
        part.first = out.indices.size();
        // Positions are copied below without this pose, so whoever draws the node has to apply it.
        part.pose = model.pose_of(static_cast<int>(n));
        sphere_of(model.node_bounds(static_cast<int>(n)), part.centre, part.radius);
        for (const ModelMesh& mesh : node.meshes) {
            // Stands in for a mesh with a negative material index. It is a named object because
            // mat is a reference and must not outlive it.
            const ModelMaterial fallback;
            const ModelMaterial& mat =
                mesh.material >= 0 ? model.materials[static_cast<std::size_t>(mesh.material)]
                                   : fallback;
            // Each mesh counts its indices from zero, so they are shifted by the vertices already
            // written: after 24 vertices, index 5 becomes 29.
            const auto base = static_cast<std::uint32_t>(out.vertices.size() / model_vertex_floats);
            for (std::size_t i = 0; i < mesh.positions.size(); ++i) {
                // Normals, and colours when there are any, are read by the position's index, so
                // each list needs as many entries as positions.
                const Vec3 p = mesh.positions[i], nrm = mesh.normals[i];
                Color c = mat.base_color;
                if (!mesh.colors.empty())
                    c = {c.r * mesh.colors[i].r, c.g * mesh.colors[i].g, c.b * mesh.colors[i].b,
                         c.a};
                // Same order as the attributes set up in upload(): position, normal, colour,
                // emission, then metallic and roughness. The colour's alpha is not passed on.
                const float v[model_vertex_floats] = {p.x,
                                                      p.y,
                                                      p.z,
                                                      nrm.x,
                                                      nrm.y,
                                                      nrm.z,
                                                      c.r,
                                                      c.g,
                                                      c.b,
                                                      mat.emissive.x,
                                                      mat.emissive.y,
                                                      mat.emissive.z,
                                                      std::clamp(mat.metallic, 0.0f, 1.0f),
                                                      std::clamp(mat.roughness, 0.04f, 1.0f)};
                out.vertices.insert(out.vertices.end(), v, v + model_vertex_floats);
            }
            for (std::uint32_t index : mesh.indices)
                out.indices.push_back(base + index);
        }
        part.count = out.indices.size() - part.first;
        // Added even when the node has no meshes, so places in this list match the model's node
        // numbers; upload() relies on that for `drawn`.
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

    glGenVertexArrays(1, &vao);
    // Bound before the buffers, since the attribute setup and the index buffer binding below are
    // recorded in it.
    glBindVertexArray(vao);
    glGenBuffers(1, &vbo);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(mesh.vertices.size() * sizeof(float)),
                 mesh.vertices.data(), GL_STATIC_DRAW);
    constexpr GLsizei stride = model_vertex_floats * sizeof(float);
    const GLint sizes[] = {3, 3, 3, 3, 2};
    std::size_t at = 0;
    // Locations 0 to 4 start at bytes 0, 12, 24, 36 and 48 of a 56-byte vertex.
    for (GLuint a = 0; a < 5; ++a) {
        glEnableVertexAttribArray(a);
        glVertexAttribPointer(a, sizes[a], GL_FLOAT, GL_FALSE, stride, byte_offset(at));
        at += static_cast<std::size_t>(sizes[a]) * sizeof(float);
    }
    glGenBuffers(1, &ibo);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER,
                 static_cast<GLsizeiptr>(mesh.indices.size() * sizeof(std::uint32_t)),
                 mesh.indices.data(), GL_STATIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, instance_vbo);
    // These advance once per instance, not per vertex. Only that is set here; their pointers must
    // be set before an instanced draw.
    for (GLuint a = 5; a <= 7; ++a) {
        glEnableVertexAttribArray(a);
        glVertexAttribDivisor(a, 1);
    }
    // Unbound while the index buffer is still bound: unbinding that first would drop it from the
    // vertex array.
    glBindVertexArray(0);
}

void GpuModel::release() {
    glDeleteVertexArrays(1, &vao);
    glDeleteBuffers(1, &vbo);
    glDeleteBuffers(1, &ibo);
    // GL ignores the name 0 when deleting, so a second release does nothing.
    vao = vbo = ibo = 0;
}

}  // namespace snow::desktop
