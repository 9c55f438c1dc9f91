// A model from data/models shown on the object in place of its shape.
//
// Scene form: {"type": "Model", "model": "truck", "node": "cab"}
// `model` is the file's name without ".glb"; `node`, when given, shows only that node's meshes
// (in the object's own frame), otherwise the whole model is drawn on the object's transform.
// With `covers_children`, the shapes of the objects below it (those without a Model of their
// own) are not drawn while the model is: the model stands for them. A model that cannot be
// read is told once in the log, and the object shows its shape instead. The headless backend
// draws nothing, so it reads no model files.
#pragma once

#include <string>

#include "platform/core/component.h"

namespace snow {

template <class T>
class Schema;

class Model : public Component {
  public:
    static constexpr const char* type_name = "Model";
    static void describe(Schema<Model>& s);

    std::string model;
    std::string node;
    bool covers_children = false;
};

}  // namespace snow
