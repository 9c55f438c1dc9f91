// Models on the GPU: each file one vertex and index buffer, each of its nodes a run of
// indices with where it sits in the model. Vertices carry what the model shader lights with.
#pragma once

#include <epoxy/gl.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/desktop/render/gl.h"
#include "platform/scene/model_data.h"

namespace snow::desktop {

// Per vertex: position, normal, albedo (base colour times vertex colour, linear), emission
// (linear), metallic and roughness: 14 floats.
inline constexpr int model_vertex_floats = 14;

struct ModelVertices {
    std::vector<float> vertices;
    std::vector<std::uint32_t> indices;
    struct Node {
        std::string name;
        std::size_t first = 0, count = 0;  // indices
        ModelPose pose;                    // in the model
        Vec3 centre;                       // of its meshes, in its own frame
        float radius = 0;
    };
    std::vector<Node> nodes;  // one per node of the file, empty runs for nodes without meshes
};

ModelVertices model_vertices(const ModelData& model);

struct GpuModel {
    gl::VertexArray vao;
    gl::Buffer vbo, ibo;
    std::vector<ModelVertices::Node> nodes;
    std::vector<int> drawn;  // the nodes with meshes
    std::int64_t triangles = 0;
    std::vector<int> lods;  // the coarser versions, into the renderer's list of models
    Vec3 centre;            // of the whole model
    float radius = 0;

    // Uploads; the instance attributes (5, 6, 7) read from `instance_vbo` with divisor 1.
    void upload(const ModelData& model, GLuint instance_vbo);
};

}  // namespace snow::desktop
