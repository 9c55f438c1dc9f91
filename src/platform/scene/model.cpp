#include "platform/scene/model.h"

#include "platform/core/schema.h"

namespace snow {

void Model::describe(Schema<Model>& s) {
    s.field("model", &Model::model);
    s.field("node", &Model::node);
    s.field("covers_children", &Model::covers_children);
}

}  // namespace snow
