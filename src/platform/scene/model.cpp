#include "platform/scene/model.h"

#include "platform/core/schema.h"

namespace snow {

void Model::describe(Schema<Model>& s) {
    s.field("model", &Model::model);
    s.field("node", &Model::node);
    s.field("covers_children", &Model::covers_children);
    s.field("alpha", &Model::alpha);
}

void Paint::describe(Schema<Paint>& s) {
    s.field("body", &Paint::body);
    s.field("cover", &Paint::cover);
    s.field("body_materials", &Paint::body_materials);
    s.field("cover_materials", &Paint::cover_materials);
}

void ModelScatter::describe(Schema<ModelScatter>& s) {
    s.field("models", &ModelScatter::models);
    s.field("instances", &ModelScatter::instances);
    s.field("ground", &ModelScatter::ground);
}

}  // namespace snow
