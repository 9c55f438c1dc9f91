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

#include <cstddef>
#include <string>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/handle.h"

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
    // Below 1: drawn see-through at this opacity after the solid world, casting no shadow (a
    // ghost of a run).
    float alpha = 1;
};

// New paint for the models on its object and every object below it: their materials named in
// `body_materials` take `body`, those in `cover_materials` take `cover`. A colour with alpha 0
// leaves the model's own. Colours are sRGB, as the scene files give them.
//
// Scene form: {"type": "Paint", "body": "#2f6fb5", "body_materials": ["paint_red"],
//              "cover": "#00000000", "cover_materials": ["cargo_0"]}
class Paint : public Component {
  public:
    static constexpr const char* type_name = "Paint";
    static void describe(Schema<Paint>& s);

    Color body{0, 0, 0, 0};
    Color cover{0, 0, 0, 0};
    ValueList<std::string> body_materials;
    ValueList<std::string> cover_materials;
};

}  // namespace snow

namespace snow {

// Many copies of a few models standing on the ground, as one object: the forests, rocks, bushes
// and fences that only the picture shows (nothing collides with them), so that the scene keeps
// one object for them all.
//
// Scene form: {"type": "ModelScatter", "ground": "Terrain", "models": ["pine_a", "rock_a"],
//              "instances": [0, 120.5, -40.0, 90, 1.0,  1, 130.0, -42.5, 15, 1.2]}
// `instances` holds five numbers a copy: the index into `models`, world x and z, the turn about
// the vertical in degrees and the scale. Each copy stands on the ground of the `ground` object's
// terrain (at y 0 without one). The headless backend draws nothing, so it reads no model files.
class ModelScatter : public Component {
  public:
    static constexpr const char* type_name = "ModelScatter";
    static constexpr std::size_t stride = 5;
    static void describe(Schema<ModelScatter>& s);

    ValueList<std::string> models;
    ValueList<float> instances;
    ObjectRef ground;

    std::size_t count() const { return instances.items.size() / stride; }
    // Each copy's place: standing on the ground, turned and scaled. Filled in by whoever draws
    // them first (the copies do not move).
    struct Placement {
        Vec3 position;
        Quat rotation;
        float scale = 1;
    };
    std::vector<Placement> placements;
};

}  // namespace snow
