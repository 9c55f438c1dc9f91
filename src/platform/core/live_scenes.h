// The scenes whose objects are live (the active scene and the objects kept across loads), and
// their objects' and components' lifecycle: made, awoken, enabled, started, disabled,
// destroyed, with the lists the frame loop runs the per-frame hooks from. One per engine
// (Engine::live_scenes()); game code reaches it through the engine's entry points.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/handle.h"
#include "platform/core/object.h"

namespace snow {

class Engine;
struct TypeInfo;

class Scene {
  public:
    Scene(std::string name, int build_index) : name_(std::move(name)), build_index_(build_index) {}
    const std::string& name() const { return name_; }
    int build_index() const { return build_index_; }
    // Of the scene file it was made from (SceneData::checksum); 0 for one built by hand.
    std::uint64_t data_checksum() const { return data_checksum_; }
    const std::vector<GameObject*>& roots() const { return roots_; }
    // Every object, parents before children, siblings in order.
    std::vector<GameObject*> objects_in_order() const;
    std::size_t object_count() const { return objects_.size(); }

  private:
    friend class LiveScenes;
    friend class SceneLoader;
    std::string name_;
    int build_index_;
    std::uint64_t data_checksum_ = 0;
    std::vector<std::unique_ptr<GameObject>> objects_;
    std::vector<GameObject*> roots_;
};

class LiveScenes {
  public:
    explicit LiveScenes(Engine& engine);
    ~LiveScenes();
    LiveScenes(const LiveScenes&) = delete;
    LiveScenes& operator=(const LiveScenes&) = delete;

    Scene* active() const { return active_.get(); }
    Scene& kept() { return *kept_; }
    // The active scene, then the kept objects.
    std::vector<Scene*> loaded() const;
    // Counts the scenes made active (a background load keeps the count it was asked at).
    std::uint64_t active_serial() const { return active_serial_; }
    // Makes `scene` the active scene at once, replacing (and unloading) the current one.
    void replace_active(std::unique_ptr<Scene> scene);

    // An object to build into by hand (tests); live at once in a loaded scene.
    GameObject& create_object(Scene& scene, std::string name, GameObject* parent);
    // Awoken and enabled at once on a live, active object.
    Component& add_component(GameObject& object, const TypeInfo& type);
    // Moves the object's root, with its children, to the kept scene.
    void keep_across_loads(GameObject& object);
    // Marks the object and its children to be destroyed at the end of the frame.
    void destroy(GameObject& object);

    // --- the objects' and components' side
    void on_activation_changed(GameObject& object, bool now_active);
    void on_enabled_changed(Component& c, bool enabled);
    // --- the scene loader's: a component made for `object`, its references named
    void register_component(GameObject& object, std::unique_ptr<Component> c, const TypeInfo& type);

    // --- the frame loop's
    // The components of loaded scenes: every one, and those with each per-frame hook.
    enum HookList { all_components, fixed_hook, update_hook, late_hook, hook_lists };
    // Runs `fn` on each enabled component of `list` on an active object; one that throws is
    // reported (as `what`) and the rest go on.
    template <class F>
    void for_each_live(HookList list, F&& fn, std::string_view what);
    // start() of components enabled since the last call.
    void run_starts() {
        if (!start_queue_.empty()) run_start_queue();
    }
    // Destroys what was marked.
    void end_of_frame();
    // Unloads every scene (the engine's teardown).
    void unload_all();

  private:
    void run_start_queue();
    void make_live(Scene& scene);
    void unload(Scene& scene);
    void destroy_now(GameObject& object, bool unlink = true);
    void enable_component(Component& c);
    void disable_component(Component& c);
    // Off the hot loop: the exception being handled, reported for `c`.
    void report(Component& c, std::string_view what);

    Engine& engine_;
    std::unique_ptr<Scene> active_;
    std::unique_ptr<Scene> kept_;
    std::uint64_t active_serial_ = 0;
    // Entries of destroyed components are null until the list is compacted.
    struct LiveList {
        std::vector<Component*> items;
        std::size_t holes = 0;
    };
    LiveList lists_[hook_lists];
    std::vector<Component*> start_queue_;
    std::vector<ObjectRef> destroy_queue_;
};

template <class F>
void LiveScenes::for_each_live(HookList list, F&& fn, std::string_view what) {
    // Index loop: hooks may add components (appended, reached this pass) or destroy (nulled).
    auto& items = lists_[list].items;
    for (std::size_t i = 0; i < items.size(); ++i) {
        Component* c = items[i];
        if (!c || !c->is_active_and_enabled() || c->object_->dead_) continue;
        try {
            fn(*c);
        } catch (...) {
            report(*c, what);
        }
    }
}

}  // namespace snow
