/*
 * Collects the overlays of several sources into a stack and decides which one a press or key
 * belongs to. Building a Stack publishes each source once; lookups then read that snapshot, and
 * fire() passes the action back to its source, which must still be alive.
 */
#include "platform/sdk/overlay.h"

#include <algorithm>

namespace snow::overlay {

const Button* Overlay::button_at(float x, float y) const {
    const Button* top = nullptr;
    for (const Item& item : items)
        if (const auto* b = std::get_if<Button>(&item); b && b->box.contains(x, y)) top = b;
    return top;
}

const Button* Overlay::button_for_key(std::string_view key) const {
    // Buttons without a shortcut have an empty key, so an empty name would match the first of
    // them.
    if (key.empty()) return nullptr;
    for (const Item& item : items)
        if (const auto* b = std::get_if<Button>(&item); b && b->key == key) return b;
    return nullptr;
}

Stack::Stack(std::span<Source* const> sources, const View& view) {
    for (Source* source : sources) {
        if (!source) continue;
        Overlay o = source->publish(view);
        if (!o.empty()) layers_.push_back({source, std::move(o)});
    }
    // Stable, so equal z keeps source order: A, B, C with z 1, 0, 1 become B, A, C.
    std::stable_sort(layers_.begin(), layers_.end(),
                     [](const Layer& a, const Layer& b) { return a.overlay.z < b.overlay.z; });
}

bool Stack::modal() const {
    return std::any_of(layers_.begin(), layers_.end(),
                       [](const Layer& l) { return l.overlay.modal; });
}

namespace {

// Top layer first: the first with a button that `find` picks takes it; a modal layer takes
// it without one.
template <class Find>
Hit route(const std::vector<Stack::Layer>& layers, Find&& find) {
    for (auto l = layers.rbegin(); l != layers.rend(); ++l) {
        // Buttons are tried before the modal check, so a modal layer's own buttons still work.
        if (const Button* b = find(l->overlay)) return {l->source, b->action, true};
        if (l->overlay.modal) return {nullptr, {}, true};
    }
    return {};
}

}  // namespace

Hit Stack::hit(float x, float y) const {
    return route(layers_, [&](const Overlay& o) { return o.button_at(x, y); });
}

Hit Stack::key(std::string_view name) const {
    return route(layers_, [&](const Overlay& o) { return o.button_for_key(name); });
}

const Button* Stack::button_at(float x, float y) const {
    // Walks the layers as route() does, so the hover tint and the press agree.
    for (auto l = layers_.rbegin(); l != layers_.rend(); ++l) {
        if (const Button* b = l->overlay.button_at(x, y)) return b;
        if (l->overlay.modal) return nullptr;
    }
    return nullptr;
}

bool Stack::fire(const Hit& hit) {
    // A press swallowed by a modal layer has taken set but no source, so it returns false here
    // too.
    if (!hit.source) return false;
    hit.source->act(hit.action);
    return true;
}

}  // namespace snow::overlay
