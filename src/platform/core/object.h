// Scene objects: name, tag, active flag, hierarchy, transform and components.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/handle.h"
#include "platform/core/math.h"

namespace snow {

class Component;
class Engine;
class GameObject;
class Scene;
struct TypeInfo;

// What a renderer draws for an object; the headless backend ignores it.
struct Shape {
    enum class Kind { none, box, cylinder, sphere, plane, terrain };
    Kind kind = Kind::none;
    Vec3 size{1, 1, 1};
    Color color{};
};

// Screen layout of a UI object in the reference resolution; origin top left, y down. The
// anchors are fractions of the parent's rectangle (or the screen), the offsets are pixels
// added to the anchored corners, as a scene editor's rect transform has them.
struct UiRect {
    Vec2 anchor_min{0.5f, 0.5f};
    Vec2 anchor_max{0.5f, 0.5f};
    Vec2 offset_min{-50, -50};
    Vec2 offset_max{50, 50};
};

// Hears when an object's world pose may have changed: a setter on the object itself, or any
// move, turn or scale of a parent. The physics world watches the objects it keeps bodies and
// boxes for, so that a step looks only at what moved.
class TransformWatcher {
  public:
    // The first change after the object was watched or last seen (transform_seen).
    virtual void transform_changed(GameObject& object) = 0;

  protected:
    ~TransformWatcher() = default;
};

struct ScreenRect {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool contains(float x, float y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
    float cx() const { return (x0 + x1) * 0.5f; }
    float cy() const { return (y0 + y1) * 0.5f; }
};

class GameObject {
  public:
    GameObject(Engine& engine, Scene* scene, std::string name);
    ~GameObject();
    GameObject(const GameObject&) = delete;
    GameObject& operator=(const GameObject&) = delete;

    const std::string& name() const { return name_; }
    const std::string& tag() const { return tag_; }
    void set_tag(std::string tag) { tag_ = std::move(tag); }

    // Activation. Deactivating (directly or through a parent) disables the components and
    // drops every timed sequence running on them; activating wakes and enables them.
    bool active_self() const { return active_self_; }
    bool active_in_hierarchy() const { return active_in_hierarchy_; }
    void set_active(bool active);

    GameObject* parent() const { return parent_; }
    const std::vector<GameObject*>& children() const { return children_; }
    GameObject* child(std::size_t i) const { return i < children_.size() ? children_[i] : nullptr; }
    GameObject& root();
    // "a/b/c" from the scene root; kept objects start at their own root.
    std::string path() const;

    // Local transform (relative to the parent) and the world view of it. The world pose is
    // worked out when first read after a change and kept until the next one.
    Vec3 local_position() const { return local_position_; }
    Quat local_rotation() const { return local_rotation_; }
    Vec3 local_scale() const { return local_scale_; }
    void set_local_position(const Vec3& p);
    void set_local_rotation(const Quat& q);
    void set_local_scale(const Vec3& s);
    Vec3 position() const { return world().position; }
    Vec3 lossy_scale() const { return world().scale; }
    Quat rotation() const { return world().rotation; }
    void set_position(const Vec3& world);
    void set_rotation(const Quat& world);
    // Turns the object about its own local axes by Euler angles in degrees.
    void rotate_local(const Vec3& degrees);

    // Counts the changes of the world pose: every setter call on this object or on a parent
    // adds one. An unchanged count means an unchanged pose.
    std::uint64_t transform_version() const { return transform_version_; }
    // One watcher (or none) hears of the first change after each transform_seen().
    void watch_transform(TransformWatcher* watcher);
    TransformWatcher* transform_watcher() const { return watcher_; }
    void transform_seen() { watcher_told_ = false; }

    Shape shape;
    std::optional<UiRect> rect;
    // The object's rectangle on the reference screen; objects without a rect fill their
    // parent's (or the whole screen).
    ScreenRect screen_rect() const;

    template <class T>
    T* find() const;
    // Throws MissingReference ("<path>: no <Type>") when the object has none.
    template <class T>
    T& get() const;
    Component* find(const TypeInfo& type) const;
    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

    Engine& engine() const { return *engine_; }
    Scene* scene() const { return scene_; }
    bool destroyed() const { return destroy_marked_; }
    std::uint32_t slot() const { return slot_; }
    std::uint32_t generation() const { return generation_; }
    const Registry& registry() const;

  private:
    friend class Engine;
    friend class LiveScenes;
    friend class Scene;
    friend class SceneLoader;

    void propagate_activation();
    [[noreturn]] void throw_missing_component(const char* type) const;
    struct WorldPose {
        Vec3 position;
        Quat rotation;
        Vec3 scale{1, 1, 1};
    };
    const WorldPose& world() const {
        if (!world_valid_) update_world();
        return world_;
    }
    void update_world() const;
    // This object and everything below it moved.
    void moved();

    Engine* engine_;
    Scene* scene_;
    std::string name_;
    std::string tag_;
    bool active_self_ = true;
    bool active_in_hierarchy_ = false;  // set once the object is live in a scene
    bool destroy_marked_ = false;
    bool live_ = false;  // in a scene whose objects are running
    bool dead_ = false;  // being torn down: no more hooks
    GameObject* parent_ = nullptr;
    std::vector<GameObject*> children_;
    std::vector<std::unique_ptr<Component>> components_;
    Vec3 local_position_{};
    Quat local_rotation_{};
    Vec3 local_scale_{1, 1, 1};
    mutable WorldPose world_;
    mutable bool world_valid_ = false;
    bool watcher_told_ = false;
    std::uint64_t transform_version_ = 0;
    TransformWatcher* watcher_ = nullptr;
    std::uint32_t slot_ = 0;
    std::uint32_t generation_ = 0;
};

template <class T>
T* GameObject::find() const {
    for (auto& c : components_)
        if (auto* t = dynamic_cast<T*>(c.get())) return t;
    return nullptr;
}

template <class T>
const char* component_type_name();

template <class T>
T& GameObject::get() const {
    if (auto* t = find<T>()) return *t;
    throw_missing_component(component_type_name<T>());
}

}  // namespace snow
