// The models on the GPU: each file read once (ModelLibrary logs the ones it cannot read) and
// uploaded the first frame an object shows it, with its coarser versions; a repainted copy
// uploaded once per paint. Models are named by their index here.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/desktop/render/gl.h"
#include "platform/desktop/render/model_mesh.h"
#include "platform/scene/model_data.h"

namespace snow {
class Engine;
class Paint;
}  // namespace snow

namespace snow::desktop {

class ModelCache {
  public:
    // The models' instance attributes read from `instance_vbo`.
    explicit ModelCache(GLuint instance_vbo) : instance_vbo_(instance_vbo) {}
    ModelCache(const ModelCache&) = delete;
    ModelCache& operator=(const ModelCache&) = delete;
    ~ModelCache();

    // The model of that name from the game data's models/, its index in `index`; null (and -1)
    // when it cannot be read.
    const GpuModel* get(Engine& engine, const std::string& name, int* index);
    // The model with the paint's colours on its materials (uploaded once per paint), or the
    // model itself when the paint changes none of them.
    const GpuModel* painted(Engine& engine, const std::string& name, const Paint& paint,
                            int* index);
    const GpuModel& at(int index) const { return models_[static_cast<std::size_t>(index)]; }
    // Tells once that the model has no node of that name.
    void tell_missing_node(Engine& engine, const std::string& name, const std::string& node);

  private:
    int add(const ModelData& model, const std::vector<const ModelData*>& coarser);

    GLuint instance_vbo_;
    std::unique_ptr<ModelLibrary> library_;
    std::vector<GpuModel> models_;
    std::map<std::string, int, std::less<>> index_;  // -1: cannot be read
};

}  // namespace snow::desktop
