/*
 * Carries live objects and components through their lifecycle and keeps the lists the frame loop
 * walks. Components are registered into per-hook lists first; awake and on_enable run once their
 * object is live and active, and start waits in a queue for run_start_queue. Destruction by game
 * code is only marked, then carried out in end_of_frame, while replacing a scene tears the old one
 * down at once. Hooks can re-enter almost any of this, so flags are set before the hook they
 * guard, and the loops that run hooks walk copies or indexes.
 */
#include "platform/core/live_scenes.h"

#include <algorithm>

#include "platform/core/engine.h"
#include "platform/core/prefs.h"
#include "platform/core/schema.h"
#include "platform/core/trace.h"

namespace snow {

// Depth first with an explicit stack. Roots and children are pushed last to first, so the first
// sibling is popped first: a root A with children B and C pushes C then B, and comes out as A, B,
// C.
std::vector<GameObject*> Scene::objects_in_order() const {
    std::vector<GameObject*> out;
    out.reserve(objects_.size());
    std::vector<GameObject*> stack(roots_.rbegin(), roots_.rend());
    while (!stack.empty()) {
        GameObject* o = stack.back();
        stack.pop_back();
        out.push_back(o);
        for (auto it = o->children().rbegin(); it != o->children().rend(); ++it)
            stack.push_back(*it);
    }
    return out;
}

LiveScenes::LiveScenes(Engine& engine)
    : engine_(engine), kept_(std::make_unique<Scene>("DontDestroyOnLoad", -1)) {}

LiveScenes::~LiveScenes() = default;

// The active scene's teardown hooks still find it through active() and can still reach the kept
// objects, because those go second. The kept scene is emptied but stays allocated.
void LiveScenes::unload_all() {
    if (active_) unload(*active_);
    unload(*kept_);
    active_.reset();
}

// Call it only from inside a catch block, as for_each_live does: std::current_exception() is null
// elsewhere.
void LiveScenes::report(Component& c, std::string_view what) {
    engine_.report(c, what, std::current_exception());
}

// `scene` must not be null. The old scene's teardown hooks run while it is still the active one;
// the new scene is in place and counted before make_live, so its awake hooks already see it as
// active.
void LiveScenes::replace_active(std::unique_ptr<Scene> scene) {
    if (active_) unload(*active_);
    active_ = std::move(scene);
    ++active_serial_;
    if (Trace* trace = engine_.trace())
        trace->event("scene", {{"name", active_->name()}, {"index", active_->build_index()}});
    engine_.prefs().flush();
    make_live(*active_);
}

void LiveScenes::make_live(Scene& scene) {
    // Every object is marked live before the first hook runs, since an awake that enables a
    // component on a later object would otherwise be ignored by on_enabled_changed.
    for (auto& o : scene.objects_)
        o->live_ = true;
    // A copy, because awake may add a root or move one away with keep_across_loads while the loop
    // runs.
    auto roots = scene.roots_;
    for (GameObject* root : roots)
        root->propagate_activation();
}

void LiveScenes::unload(Scene& scene) {
    // Tear every root down first and free the objects together: unlinking one root at a time
    // would cost the scene's size for each of them.
    auto roots = scene.roots_;
    for (GameObject* root : roots)
        destroy_now(*root, false);
    scene.roots_.clear();
    scene.objects_.clear();
}

std::vector<Scene*> LiveScenes::loaded() const {
    std::vector<Scene*> out;
    if (active_) out.push_back(active_.get());
    out.push_back(kept_.get());
    return out;
}

GameObject& LiveScenes::create_object(Scene& scene, std::string name, GameObject* parent) {
    auto obj = std::make_unique<GameObject>(engine_, &scene, std::move(name));
    GameObject& o = *obj;
    o.slot_ = engine_.registry_.add(&o, &o.generation_);
    scene.objects_.push_back(std::move(obj));
    if (parent) {
        o.parent_ = parent;
        parent->children_.push_back(&o);
    } else {
        scene.roots_.push_back(&o);
    }
    // A scene still being built is neither of these; its objects stay without hooks until
    // make_live.
    bool scene_live = (&scene == active_.get() || &scene == kept_.get());
    if (scene_live) {
        o.live_ = true;
        o.propagate_activation();
    }
    return o;
}

void LiveScenes::register_component(GameObject& object, std::unique_ptr<Component> c,
                                    const TypeInfo& type) {
    c->object_ = &object;
    c->type_ = &type;
    c->slot_ = engine_.registry_.add(c.get(), &c->generation_);
    // In the order of the HookList enum, which indexes it; destroy_now builds the same table and
    // must match.
    const bool in_list[hook_lists] = {true, type.has_fixed_update, type.has_update,
                                      type.has_late_update};
    for (int l = 0; l < hook_lists; ++l) {
        if (!in_list[l]) continue;
        // The component remembers its place in each list, so destroy_now can clear the entry
        // without a search.
        c->list_index_[l] = lists_[l].items.size();
        lists_[l].items.push_back(c.get());
    }
    // Every reference knows its field's name from the start, so one the scene leaves unset
    // is reported by name too.
    for (const FieldInfo& f : type.fields) {
        const char* name = f.qualified.c_str();
        switch (f.kind) {
            case FieldKind::object:
                static_cast<ObjectRef*>(f.address(*c))->set_name(name);
                break;
            case FieldKind::object_list:
                static_cast<ObjectList*>(f.address(*c))->name_ = name;
                break;
            case FieldKind::string_list:
                static_cast<ValueList<std::string>*>(f.address(*c))->name_ = name;
                break;
            case FieldKind::float_list:
                static_cast<ValueList<float>*>(f.address(*c))->name_ = name;
                break;
            case FieldKind::int_list:
                static_cast<ValueList<std::int32_t>*>(f.address(*c))->name_ = name;
                break;
            case FieldKind::component:
            case FieldKind::component_list:
                f.assign_components(*c, {}, name);
                break;
            default:
                break;
        }
    }
    object.components_.push_back(std::move(c));
}

Component& LiveScenes::add_component(GameObject& object, const TypeInfo& type) {
    register_component(object, type.make(), type);
    Component& c = *object.components_.back();
    if (object.live_ && object.active_in_hierarchy_ && !object.dead_) {
        c.awoken_ = true;
        engine_.call(c, "awake", [&c] { c.awake(); });
        // Activity is checked again because awake may have switched the object off.
        if (c.enabled_ && object.active_in_hierarchy_) enable_component(c);
    }
    return c;
}

// The whole tree moves, so a parent and its children stay in one scene. Only ownership changes
// hands: the objects keep their addresses and no hook runs.
void LiveScenes::keep_across_loads(GameObject& object) {
    GameObject& root = object.root();
    Scene* from = root.scene_;
    if (from == kept_.get() || !from) return;
    std::vector<GameObject*> moving;
    std::vector<GameObject*> stack{&root};
    while (!stack.empty()) {
        GameObject* o = stack.back();
        stack.pop_back();
        moving.push_back(o);
        for (auto* c : o->children_)
            stack.push_back(c);
    }
    for (GameObject* o : moving) {
        auto it = std::find_if(from->objects_.begin(), from->objects_.end(),
                               [o](const auto& p) { return p.get() == o; });
        kept_->objects_.push_back(std::move(*it));
        from->objects_.erase(it);
        o->scene_ = kept_.get();
    }
    std::erase(from->roots_, &root);
    kept_->roots_.push_back(&root);
}

void LiveScenes::destroy(GameObject& object) {
    if (object.destroy_marked_) return;
    object.destroy_marked_ = true;
    // Queued as a reference rather than a pointer: if the object goes earlier, for instance with a
    // marked parent, end_of_frame gets null and skips it.
    destroy_queue_.emplace_back(&object);
}

void LiveScenes::destroy_now(GameObject& object, bool unlink) {
    // Everything in the subtree stops taking hooks first, so teardown hooks that switch other
    // objects of the subtree do not wake them again.
    std::vector<GameObject*> subtree;
    std::vector<GameObject*> stack{&object};
    while (!stack.empty()) {
        GameObject* o = stack.back();
        stack.pop_back();
        subtree.push_back(o);
        for (auto* c : o->children_)
            stack.push_back(c);
    }
    // Taken before any hook runs, because the loop below clears the flags and an on_disable hook
    // may change them for objects further on.
    std::vector<bool> was_active;
    was_active.reserve(subtree.size());
    for (GameObject* o : subtree)
        was_active.push_back(o->active_in_hierarchy_);
    for (std::size_t i = 0; i < subtree.size(); ++i) {
        GameObject* o = subtree[i];
        for (auto& c : o->components_) {
            if (was_active[i] && c->enabled_hooks_) disable_component(*c);
        }
        o->dead_ = true;
        o->active_in_hierarchy_ = false;
    }
    for (GameObject* o : subtree) {
        for (auto& c : o->components_) {
            // A component that never awoke, such as one on an object that was never active, gets
            // no on_destroy.
            if (c->awoken_) engine_.call(*c, "on_destroy", [&c] { c->on_destroy(); });
            engine_.scheduler().drop_all(*c);
            if (c->start_queued_)
                std::replace(start_queue_.begin(), start_queue_.end(), c.get(),
                             static_cast<Component*>(nullptr));
            const TypeInfo& t = c->type();
            const bool in_list[hook_lists] = {true, t.has_fixed_update, t.has_update,
                                              t.has_late_update};
            for (int l = 0; l < hook_lists; ++l) {
                if (!in_list[l]) continue;
                // Nulled, not erased: a for_each_live pass may be walking this list by index, and
                // the other components' list_index_ must stay right.
                lists_[l].items[c->list_index_[l]] = nullptr;
                ++lists_[l].holes;
            }
            engine_.registry_.remove_component(c->slot_);
        }
        engine_.registry_.remove_object(o->slot_);
    }
    if (!unlink) return;
    Scene* scene = object.scene_;
    if (object.parent_)
        std::erase(object.parent_->children_, &object);
    else if (scene)
        std::erase(scene->roots_, &object);
    // Frees the whole subtree in one pass, `object` included, so it must not be touched after
    // this.
    if (scene)
        std::erase_if(scene->objects_,
                      [](const std::unique_ptr<GameObject>& p) { return p->dead_; });
}

void LiveScenes::on_activation_changed(GameObject& object, bool now_active) {
    auto& comps = object.components_;
    if (now_active) {
        // By index, and with the size read each time, since a hook may add components to this same
        // object.
        for (std::size_t i = 0; i < comps.size(); ++i) {
            Component* c = comps[i].get();
            if (!object.active_in_hierarchy_) return;  // a hook switched it off again
            if (!c->awoken_) {
                c->awoken_ = true;
                engine_.call(*c, "awake", [c] { c->awake(); });
            }
            // The enabled_hooks_ test avoids a second on_enable when awake has already caused the
            // first.
            if (c->enabled_ && !c->enabled_hooks_ && object.active_in_hierarchy_)
                enable_component(*c);
        }
    } else {
        for (std::size_t i = 0; i < comps.size(); ++i) {
            Component* c = comps[i].get();
            if (c->enabled_hooks_) disable_component(*c);
            // Sequences end with the object's activation even for disabled components; disabling
            // one component through on_enabled_changed does not drop them here.
            engine_.scheduler().drop_sequences(*c);
        }
    }
}

void LiveScenes::on_enabled_changed(Component& c, bool enabled) {
    GameObject& o = *c.object_;
    // Otherwise no hook runs now; on_activation_changed reads enabled_ when the object becomes
    // active.
    if (!o.live_ || o.dead_ || !o.active_in_hierarchy_) return;
    if (enabled && !c.enabled_hooks_)
        enable_component(c);
    else if (!enabled && c.enabled_hooks_)
        disable_component(c);
}

void LiveScenes::enable_component(Component& c) {
    c.enabled_hooks_ = true;
    // Switching off and on again before the start leaves a single queue entry, and a started
    // component is never queued again.
    if (!c.started_ && !c.start_queued_) {
        c.start_queued_ = true;
        start_queue_.push_back(&c);
    }
    engine_.call(c, "on_enable", [&c] { c.on_enable(); });
}

void LiveScenes::disable_component(Component& c) {
    c.enabled_hooks_ = false;
    engine_.call(c, "on_disable", [&c] { c.on_disable(); });
}

void LiveScenes::run_start_queue() {
    std::vector<Component*> queue;
    // Components enabled by a start() land in the emptied member queue and wait for the next call.
    queue.swap(start_queue_);
    for (Component* c : queue) {
        if (!c) continue;  // destroyed before its start
        c->start_queued_ = false;
        // One skipped while inactive keeps started_ false, so enabling it later queues it again.
        if (c->started_ || !c->is_active_and_enabled()) continue;
        c->started_ = true;
        engine_.call(*c, "start", [c] { c->start(); });
    }
}

void LiveScenes::end_of_frame() {
    if (!destroy_queue_.empty()) {
        // Objects marked by teardown hooks go into the emptied member queue and are destroyed at
        // the next end of frame.
        auto queue = std::move(destroy_queue_);
        destroy_queue_.clear();
        for (const ObjectRef& ref : queue)
            if (GameObject* o = ref.get()) destroy_now(*o);
    }
    // Drop the holes destroyed components left once they are a good part of a list.
    for (int l = 0; l < hook_lists; ++l) {
        LiveList& list = lists_[l];
        // Compacts past 64 holes that make up more than a quarter of the list: 100 holes in 399
        // entries are dropped, in 400 they stay. Entries shift, so this must not run during a
        // for_each_live pass.
        if (list.holes <= 64 || list.holes * 4 <= list.items.size()) continue;
        std::erase(list.items, nullptr);
        list.holes = 0;
        for (std::size_t i = 0; i < list.items.size(); ++i)
            list.items[i]->list_index_[l] = i;
    }
}

}  // namespace snow
