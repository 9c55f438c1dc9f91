#include "platform/scene/model.h"

#include "platform/core/schema.h"

namespace snow {

void Model::describe(Schema<Model>& s) {
    s.field("model", &Model::model);
    s.field("node", &Model::node);
    s.field("covers_children", &Model::covers_children);
}

void ModelScatter::describe(Schema<ModelScatter>& s) {
    s.field("models", &ModelScatter::models);
    s.field("instances", &ModelScatter::instances);
    s.field("ground", &ModelScatter::ground);
}

}  // namespace snow
