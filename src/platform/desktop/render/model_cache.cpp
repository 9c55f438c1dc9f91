/*
 * Uploads models on first use and afterwards answers from index_, which maps a name or a painted
 * key to a place in models_, or to -1 for a model that couldn't be had. get() loads through the
 * library, and painted() builds on get(), recolours copies and files them under a longer key. Both
 * upload through add() and give null with an index of -1 when there is no model.
 */
#include "platform/desktop/render/model_cache.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/core/engine.h"
#include "platform/scene/model.h"

namespace snow::desktop {

namespace {

// Paint colours are read as sRGB, while base_color is written in linear light: 0.5 becomes about
// 0.214.
float srgb_to_linear(float c) {
    return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}

// The model with the paint's colours on the materials it names; false when it names none.
bool repaint(ModelData& m, const Paint& p) {
    bool changed = false;
    auto named = [](const ValueList<std::string>& list, const std::string& name) {
        return std::find(list.begin(), list.end(), name) != list.end();
    };
    for (ModelMaterial& mat : m.materials) {
        const Color* c = nullptr;
        // An alpha of zero switches that colour off. The cover is tested last, so it wins for a
        // material named in both lists.
        if (p.body.a > 0 && named(p.body_materials, mat.name)) c = &p.body;
        if (p.cover.a > 0 && named(p.cover_materials, mat.name)) c = &p.cover;
        if (!c) continue;
        // The material keeps its own alpha; the paint's alpha is only the switch above.
        mat.base_color = {srgb_to_linear(c->r), srgb_to_linear(c->g), srgb_to_linear(c->b),
                          mat.base_color.a};
        changed = true;
    }
    return changed;
}

// The key a painted copy is kept under: the model's name, the colours and the materials.
std::string painted_key(const std::string& name, const Paint& p) {
    char colours[96];
    std::snprintf(colours, sizeof colours, "#%.4f,%.4f,%.4f,%.4f/%.4f,%.4f,%.4f,%.4f", p.body.r,
                  p.body.g, p.body.b, p.body.a, p.cover.r, p.cover.g, p.cover.b, p.cover.a);
    std::string key = name + colours;
    for (const auto* list : {&p.body_materials, &p.cover_materials}) {
        // The slash keeps the lists apart, so the same material named as body or as cover gives
        // different keys.
        key += '/';
        for (const std::string& m : *list)
            key += m + ",";
    }
    return key;
}

}  // namespace

ModelCache::~ModelCache() = default;

// The coarser models go in first and the full one last. With five models stored and two coarser
// ones, those get 5 and 6 and the returned index is 7.
int ModelCache::add(const ModelData& model, const std::vector<const ModelData*>& coarser) {
    GpuModel g;
    g.upload(model, instance_vbo_);
    for (const ModelData* lod : coarser) {
        GpuModel c;
        c.upload(*lod, instance_vbo_);
        g.lods.push_back(static_cast<int>(models_.size()));
        models_.push_back(std::move(c));
    }
    models_.push_back(std::move(g));
    return static_cast<int>(models_.size()) - 1;
}

const GpuModel* ModelCache::get(Engine& engine, const std::string& name, int* index) {
    if (auto it = index_.find(name); it != index_.end()) {
        *index = it->second;
        // A stored -1 is an earlier failure, answered without trying to load again.
        return it->second >= 0 ? &at(it->second) : nullptr;
    }
    const std::filesystem::path dir = engine.build().scene_dir.parent_path() / "models";
    if (!library_ || library_->dir() != dir) library_ = std::make_unique<ModelLibrary>(dir);
    const ModelData* data = library_->get(name, engine.log());
    *index = data ? add(*data, library_->lods(name, *data, engine.log())) : -1;
    index_.emplace(name, *index);
    return *index >= 0 ? &at(*index) : nullptr;
}

const GpuModel* ModelCache::painted(Engine& engine, const std::string& name, const Paint& p,
                                    int* index) {
    const std::string key = painted_key(name, p);
    if (auto it = index_.find(key); it != index_.end()) {
        *index = it->second;
        return it->second >= 0 ? &at(it->second) : nullptr;
    }
    // This comes first because it sets up library_ and leaves the plain model's index in *index,
    // which the fallback below stores.
    const GpuModel* plain = get(engine, name, index);
    const ModelData* data = plain ? library_->get(name, engine.log()) : nullptr;
    ModelData copy;
    if (data) copy = *data;
    // With nothing to recolour, the key points at the plain model, or at -1, so no second upload
    // is made.
    if (!data || !repaint(copy, p)) {
        index_.emplace(key, *index);
        return plain;
    }
    std::vector<ModelData> coarser;
    for (const ModelData* lod : library_->lods(name, *data, engine.log())) {
        coarser.push_back(*lod);
        // The result is ignored: a coarser model without the named materials is still needed, in
        // its own colours.
        repaint(coarser.back(), p);
    }
    // Pointers are taken only once coarser is complete, since growing the vector could move its
    // elements.
    std::vector<const ModelData*> coarser_of;
    coarser_of.reserve(coarser.size());
    for (const ModelData& c : coarser)
        coarser_of.push_back(&c);
    *index = add(copy, coarser_of);
    index_.emplace(key, *index);
    return &at(*index);
}

// library_ must already exist, so this is for models that get() or painted() has returned. The
// answer of has_node is dropped.
void ModelCache::tell_missing_node(Engine& engine, const std::string& name,
                                   const std::string& node) {
    // The library has the model, as it gave it to be uploaded.
    if (const ModelData* data = library_->get(name, engine.log()))
        library_->has_node(name, *data, node, engine.log());
}

}  // namespace snow::desktop
