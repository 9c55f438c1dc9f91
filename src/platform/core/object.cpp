/*
 * Keeps an object's activation, pose and screen rectangle in line with its parent's. Pose setters
 * store local values and call moved(), which marks the cached world pose stale through the
 * subtree; the next read rebuilds it from the parent's. Activation is pushed down at once instead,
 * and each effective change is reported to the engine's live scenes.
 */
#include "platform/core/object.h"

#include "platform/core/component.h"
#include "platform/core/engine.h"

namespace snow {

GameObject::GameObject(Engine& engine, Scene* scene, std::string name)
    : engine_(&engine), scene_(scene), name_(std::move(name)) {}

GameObject::~GameObject() = default;

const Registry& GameObject::registry() const {
    return engine_->registry();
}

void GameObject::set_active(bool active) {
    engine_->trace_active(*this, active);
    if (active_self_ == active) return;
    active_self_ = active;
    // Until the object is live only its own flag is stored.
    if (live_ && !dead_) propagate_activation();
}

void GameObject::propagate_activation() {
    if (dead_) return;
    bool now = active_self_ && (parent_ ? parent_->active_in_hierarchy_ : true);
    // The children see no change from above either, so the walk ends here.
    if (now == active_in_hierarchy_) return;
    active_in_hierarchy_ = now;
    engine_->live_scenes().on_activation_changed(*this, now);
    // Hooks may have switched this object again; children follow whatever holds now.
    if (active_in_hierarchy_ != now) return;
    // Iterates over a copy, so a hook that changes children_ does not invalidate the loop.
    auto kids = children_;
    for (auto* c : kids)
        c->propagate_activation();
}

GameObject& GameObject::root() {
    GameObject* o = this;
    while (o->parent_)
        o = o->parent_;
    return *o;
}

std::string GameObject::path() const {
    if (!parent_) return name_;
    return parent_->path() + "/" + name_;
}

void GameObject::update_world() const {
    if (!parent_) {
        world_ = {local_position_, local_rotation_, local_scale_};
    } else {
        const WorldPose& p = parent_->world();
        // Scale, then turn, then shift: under a parent at (10, 0, 0) with scale 2 and turned 90
        // degrees about Y, local (1, 0, 0) lands at (10, 0, -2).
        world_ = {p.position + p.rotation.rotate(local_position_.mul(p.scale)),
                  (p.rotation * local_rotation_).normalized(), p.scale.mul(local_scale_)};
    }
    world_valid_ = true;
}

void GameObject::moved() {
    ++transform_version_;
    world_valid_ = false;
    if (watcher_ && !watcher_told_) {
        // Set before the call, so a transform_seen() made inside the callback still holds
        // afterwards.
        watcher_told_ = true;
        watcher_->transform_changed(*this);
    }
    for (GameObject* c : children_)
        c->moved();
}

void GameObject::watch_transform(TransformWatcher* watcher) {
    watcher_ = watcher;
    watcher_told_ = false;
}

void GameObject::set_local_position(const Vec3& p) {
    local_position_ = p;
    moved();
}

void GameObject::set_local_rotation(const Quat& q) {
    local_rotation_ = q.normalized();
    moved();
}

void GameObject::set_local_scale(const Vec3& s) {
    local_scale_ = s;
    moved();
}

void GameObject::set_position(const Vec3& world) {
    if (!parent_) {
        local_position_ = world;
    } else {
        Vec3 rel = parent_->rotation().inverse().rotate(world - parent_->position());
        Vec3 s = parent_->lossy_scale();
        // On an axis where the parent's scale is 0 every local value gives the same world
        // position, so 0 stands in for the division.
        local_position_ = {s.x != 0 ? rel.x / s.x : 0, s.y != 0 ? rel.y / s.y : 0,
                           s.z != 0 ? rel.z / s.z : 0};
    }
    moved();
}

void GameObject::set_rotation(const Quat& world) {
    if (!parent_)
        local_rotation_ = world.normalized();
    else
        local_rotation_ = (parent_->rotation().inverse() * world).normalized();
    moved();
}

void GameObject::rotate_local(const Vec3& degrees) {
    // Multiplying on the right turns about the object's own axes; on the left it would turn about
    // the parent's.
    local_rotation_ = (local_rotation_ * Quat::euler(degrees)).normalized();
    moved();
}

ScreenRect GameObject::screen_rect() const {
    ScreenRect parent_rect;
    if (parent_) {
        parent_rect = parent_->screen_rect();
    } else {
        Vec2 ref = engine_->build().ui_reference;
        parent_rect = {0, 0, ref.x, ref.y};
    }
    if (!rect) return parent_rect;
    float w = parent_rect.x1 - parent_rect.x0;
    float h = parent_rect.y1 - parent_rect.y0;
    // With the default UiRect in a parent 200 wide, x runs from 100 - 50 = 50 to 100 + 50 = 150.
    return {parent_rect.x0 + rect->anchor_min.x * w + rect->offset_min.x,
            parent_rect.y0 + rect->anchor_min.y * h + rect->offset_min.y,
            parent_rect.x0 + rect->anchor_max.x * w + rect->offset_max.x,
            parent_rect.y0 + rect->anchor_max.y * h + rect->offset_max.y};
}

// Matches the exact type by the address of its TypeInfo, whereas find<T>() also accepts derived
// types.
Component* GameObject::find(const TypeInfo& type) const {
    for (auto& c : components_)
        if (&c->type() == &type) return c.get();
    return nullptr;
}

void GameObject::throw_missing_component(const char* type) const {
    throw MissingReference(path() + ": no " + type);
}

}  // namespace snow
