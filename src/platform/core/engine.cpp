#include "platform/core/engine.h"

#include <algorithm>
#include <chrono>
#include <initializer_list>

#include "platform/core/prefs.h"
#include "platform/core/scene_data.h"
#include "platform/core/schema.h"
#include "platform/core/trace.h"

namespace snow {

namespace {
// More than this many physics steps in one frame would only make a slow frame slower.
constexpr int max_fixed_steps = 8;

std::string describe_error(std::exception_ptr error) {
    try {
        std::rethrow_exception(std::move(error));
    } catch (const MissingReference& e) {
        return "missing reference " + e.field;
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown exception";
    }
}
}  // namespace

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

Engine::Engine(EngineConfig config)
    : types_(config.types),
      backend_(config.backend),
      log_(config.log),
      prefs_(config.prefs),
      trace_(config.trace),
      ads_(config.ads.sdk),
      consent_(config.consent.sdk),
      analytics_(config.analytics),
      replay_check_(config.replay_check.sdk),
      wall_clock_(std::move(config.wall_clock)),
      game_version_(std::move(config.game_version)),
      scheduler_(*this),
      kept_(std::make_unique<Scene>("DontDestroyOnLoad", -1)),
      scenes_(*this, std::move(config.build), config.background_loads, config.prefetch_scenes) {
    types_->reset_statics();
    for (MainThreadClient* sdk :
         {config.ads.client, config.consent.client, config.replay_check.client})
        if (sdk) sdk->attach(main_thread_);
    if (trace_) {
        prefs_->on_write = [this](std::string_view key, const PrefValue& v) {
            if (auto* i = std::get_if<std::int32_t>(&v))
                trace_->event("pref", {{"key", key}, {"type", "int"}, {"value", *i}});
            else
                trace_->event("pref",
                              {{"key", key}, {"type", "float"}, {"value", std::get<float>(v)}});
        };
    }
}

Engine::~Engine() {
    scenes_.wait();
    if (active_) unload(*active_);
    unload(*kept_);
    active_.reset();
    prefs_->on_write = nullptr;
    prefs_->flush_and_wait();
    types_->reset_statics();
}

double Engine::wall_time() const {
    return wall_clock_ ? wall_clock_() : time_.unscaled_time;
}

TraceStamp Engine::stamp() const {
    return {stamp_frame_.load(std::memory_order_relaxed),
            stamp_time_.load(std::memory_order_relaxed), wall_clock_ ? wall_clock_() : 0.0};
}

void Engine::start() {
    scenes_.load_first();
}

// ---------------------------------------------------------------- frame

void Engine::frame(double real_dt) {
    if (background_ || quit_) return;
    if (!(real_dt >= 0)) real_dt = 0;
    frame_start_clock_ = clock();
    if (tape_.playing()) tape_.frame_start(real_dt);
    if (background_ || quit_) return;  // the tape's own events took the app away
    in_frame_ = true;
    struct Leave {
        bool& in;
        ~Leave() { in = false; }
    } leave{in_frame_};
    ++time_.frame_count;
    time_.unscaled_delta_time = real_dt;
    time_.unscaled_time += real_dt;
    time_.delta_time = real_dt * time_.time_scale;
    // Compensated sum: hours of 1/60 s steps would otherwise drift by microseconds and move
    // a wake-up to the following frame.
    double y = time_.delta_time - time_carry_;
    double t = time_.time + y;
    time_carry_ = (t - time_.time) - y;
    time_.time = t;
    scheduler_.set_now(time_.time);
    stamp_frame_.store(time_.frame_count, std::memory_order_relaxed);
    stamp_time_.store(time_.time, std::memory_order_relaxed);

    scenes_.apply_pending();
    if (!scenes_.error().empty()) return;  // the game has ended

    main_thread_.drain([this](MainThreadQueue::Job& job) {
        try {
            job();
        } catch (...) {
            log_->error("[engine] main-thread job: " + describe_error(std::current_exception()));
        }
    });

    run_starts();

    if (tape_.recording() || tape_.playing()) tape_.before_steps();
    fixed_accumulator_ += time_.delta_time;
    int steps = 0;
    while (fixed_accumulator_ >= time_.fixed_delta_time - 1e-9 && steps < max_fixed_steps) {
        fixed_accumulator_ -= time_.fixed_delta_time;
        ++steps;
        for_each_live(
            fixed_hook, [](Component& c) { c.fixed_update(); }, "fixed_update");
        if (physics_) physics_->step(time_.fixed_delta_time);
    }
    if (steps == max_fixed_steps) fixed_accumulator_ = 0;

    for_each_live(
        update_hook, [](Component& c) { c.update(); }, "update");
    scheduler_.run_due();
    for_each_live(
        late_hook, [](Component& c) { c.late_update(); }, "late_update");
    cameras_.before_render();
    backend_->render(*this);
    end_of_frame();
    if (tape_.playing()) tape_.frame_end();
}

template <class F>
void Engine::for_each_live(HookList list, F&& fn, std::string_view what) {
    // Index loop: hooks may add components (appended, reached this pass) or destroy (nulled).
    auto& items = lists_[list].items;
    for (std::size_t i = 0; i < items.size(); ++i) {
        Component* c = items[i];
        if (!c || !c->is_active_and_enabled() || c->object_->dead_) continue;
        try {
            fn(*c);
        } catch (...) {
            report(*c, what, std::current_exception());
        }
    }
}

void Engine::run_starts() {
    if (start_queue_.empty()) return;
    std::vector<Component*> queue;
    queue.swap(start_queue_);
    for (Component* c : queue) {
        if (!c) continue;  // destroyed before its start
        c->start_queued_ = false;
        if (c->started_ || !c->is_active_and_enabled()) continue;
        c->started_ = true;
        call(*c, "start", [c] { c->start(); });
    }
}

void Engine::end_of_frame() {
    if (!destroy_queue_.empty()) {
        auto queue = std::move(destroy_queue_);
        destroy_queue_.clear();
        for (const ObjectRef& ref : queue)
            if (GameObject* o = ref.get()) destroy_now(*o);
    }
    // Drop the holes destroyed components left once they are a good part of a list.
    for (int l = 0; l < hook_lists; ++l) {
        LiveList& list = lists_[l];
        if (list.holes <= 64 || list.holes * 4 <= list.items.size()) continue;
        std::erase(list.items, nullptr);
        list.holes = 0;
        for (std::size_t i = 0; i < list.items.size(); ++i)
            list.items[i]->list_index_[l] = i;
    }
    prefs_->tick(wall_time());
}

ClockState Engine::clock() const {
    return {time_.time, time_carry_, fixed_accumulator_, time_.time_scale, time_.unscaled_time};
}

void Engine::restore_clock(const ClockState& c) {
    time_.time = c.time;
    time_carry_ = c.carry;
    fixed_accumulator_ = c.accumulator;
    time_.time_scale = c.time_scale;
    time_.unscaled_time = c.unscaled_time;
    scheduler_.set_now(time_.time);
}

// ---------------------------------------------------------------- app state

void Engine::set_time_scale(double scale) {
    if (!(scale >= 0)) scale = 0;
    time_.time_scale = scale;
    if (trace_) trace_->event("timescale", {{"value", scale}});
}

void Engine::set_background(bool background) {
    if (background == background_) return;
    if (!tape_.admit_app_event(background ? TapeEvent::Kind::background
                                          : TapeEvent::Kind::foreground))
        return;
    apply_background(background);
}

void Engine::apply_background(bool background) {
    if (background == background_) return;
    if (trace_) trace_->event("app", {{"value", background ? "background" : "foreground"}});
    if (background) {
        for_each_live(
            all_components, [](Component& c) { c.on_application_pause(true); },
            "on_application_pause");
        background_ = true;
        prefs_->flush();
    } else {
        background_ = false;
        for_each_live(
            all_components, [](Component& c) { c.on_application_pause(false); },
            "on_application_pause");
    }
}

void Engine::quit() {
    if (quit_) return;
    quit_ = true;
    if (trace_) trace_->event("quit");
    prefs_->flush_and_wait();
}

void Engine::set_target_frame_rate(int fps) {
    target_frame_rate_ = fps;
    if (trace_) trace_->event("framerate", {{"value", fps}});
}

void Engine::set_listener_volume(float volume) {
    listener_volume_ = volume;
    if (trace_) trace_->event("volume", {{"value", volume}});
}

void Engine::set_channel_volume(std::string_view channel, float volume) {
    if (channel.empty()) return;
    volume = std::clamp(volume, 0.0f, 1.0f);
    auto it = channel_volumes_.find(channel);
    if (it != channel_volumes_.end() && it->second == volume) return;
    channel_volumes_.insert_or_assign(std::string(channel), volume);
    if (trace_) trace_->event("channel_volume", {{"name", channel}, {"value", volume}});
}

float Engine::channel_volume(std::string_view channel) const {
    auto it = channel_volumes_.find(channel);
    return it == channel_volumes_.end() ? 1.0f : it->second;
}

void Engine::set_focus(bool focused) {
    if (focused == focused_) return;
    if (!tape_.admit_app_event(focused ? TapeEvent::Kind::focus_back : TapeEvent::Kind::focus_lost))
        return;
    apply_focus(focused);
}

void Engine::apply_focus(bool focused) {
    if (focused == focused_) return;
    focused_ = focused;
    if (trace_) trace_->event("focus", {{"value", focused}});
    for_each_live(
        all_components, [focused](Component& c) { c.on_application_focus(focused); },
        "on_application_focus");
}

void Engine::open_url(std::string_view url) {
    if (trace_) trace_->event("url", {{"value", url}});
    if (!url.starts_with("https://")) {
        log_->error("[engine] refused to open \"" + std::string(url) +
                    "\": not an https:// address");
        return;
    }
    backend_->open_url(std::string(url));
}

std::int32_t Engine::system_memory_mb() const {
    return backend_->system_memory_mb();
}

// ---------------------------------------------------------------- game code calls

void Engine::report(Component& c, std::string_view what, std::exception_ptr error) {
    std::string scene = c.object_->scene() ? c.object_->scene()->name() : "?";
    log_->error("[engine] " + std::string(c.type_name()) + " on " + scene + ":" +
                c.object_->path() + ", " + std::string(what) + ": " +
                describe_error(std::move(error)));
}

void Engine::on_sequence(Component& owner, std::string_view name, const char* state) {
    if (trace_)
        trace_->event("seq", {{"comp", owner.type_name()},
                              {"obj", owner.object_->path()},
                              {"name", name},
                              {"state", state}});
}

void Engine::on_invoke(Component& owner, std::uint32_t op) {
    const OpInfo& info = owner.type().ops[op];
    if (trace_)
        trace_->event(
            "invoke",
            {{"comp", owner.type_name()}, {"obj", owner.object_->path()}, {"name", info.name}});
    // The label is built only when the call fails: this path runs for every delayed call.
    try {
        info.call(owner, 0);
    } catch (...) {
        report(owner, "delayed call " + info.name, std::current_exception());
    }
}

void Engine::on_step_error(Component& owner, std::string_view name, std::exception_ptr error) {
    report(owner, "sequence " + std::string(name), error);
    if (trace_)
        trace_->event("seq", {{"comp", owner.type_name()},
                              {"obj", owner.object_->path()},
                              {"name", name},
                              {"state", "failed"}});
}

void Engine::trace_active(const GameObject& object, bool value) {
    if (trace_) trace_->event("active", {{"obj", object.path()}, {"value", value}});
}

// ---------------------------------------------------------------- activation

void Engine::on_activation_changed(GameObject& object, bool now_active) {
    auto& comps = object.components_;
    if (now_active) {
        for (std::size_t i = 0; i < comps.size(); ++i) {
            Component* c = comps[i].get();
            if (!object.active_in_hierarchy_) return;  // a hook switched it off again
            if (!c->awoken_) {
                c->awoken_ = true;
                call(*c, "awake", [c] { c->awake(); });
            }
            if (c->enabled_ && !c->enabled_hooks_ && object.active_in_hierarchy_)
                enable_component(*c);
        }
    } else {
        for (std::size_t i = 0; i < comps.size(); ++i) {
            Component* c = comps[i].get();
            if (c->enabled_hooks_) disable_component(*c);
            scheduler_.drop_sequences(*c);
        }
    }
}

void Engine::on_enabled_changed(Component& c, bool enabled) {
    GameObject& o = *c.object_;
    if (!o.live_ || o.dead_ || !o.active_in_hierarchy_) return;
    if (enabled && !c.enabled_hooks_)
        enable_component(c);
    else if (!enabled && c.enabled_hooks_)
        disable_component(c);
}

void Engine::enable_component(Component& c) {
    c.enabled_hooks_ = true;
    if (!c.started_ && !c.start_queued_) {
        c.start_queued_ = true;
        start_queue_.push_back(&c);
    }
    call(c, "on_enable", [&c] { c.on_enable(); });
}

void Engine::disable_component(Component& c) {
    c.enabled_hooks_ = false;
    call(c, "on_disable", [&c] { c.on_disable(); });
}

// ---------------------------------------------------------------- objects

GameObject& Engine::create_object(Scene& scene, std::string name, GameObject* parent) {
    auto obj = std::make_unique<GameObject>(*this, &scene, std::move(name));
    GameObject& o = *obj;
    o.slot_ = registry_.add(&o, &o.generation_);
    scene.objects_.push_back(std::move(obj));
    if (parent) {
        o.parent_ = parent;
        parent->children_.push_back(&o);
    } else {
        scene.roots_.push_back(&o);
    }
    bool scene_live = (&scene == active_.get() || &scene == kept_.get());
    if (scene_live) {
        o.live_ = true;
        o.propagate_activation();
    }
    return o;
}

void Engine::register_component(GameObject& object, std::unique_ptr<Component> c,
                                const TypeInfo& type) {
    c->object_ = &object;
    c->type_ = &type;
    c->slot_ = registry_.add(c.get(), &c->generation_);
    const bool in_list[hook_lists] = {true, type.has_fixed_update, type.has_update,
                                      type.has_late_update};
    for (int l = 0; l < hook_lists; ++l) {
        if (!in_list[l]) continue;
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

Component& Engine::add_component(GameObject& object, const TypeInfo& type) {
    register_component(object, type.make(), type);
    Component& c = *object.components_.back();
    if (object.live_ && object.active_in_hierarchy_ && !object.dead_) {
        c.awoken_ = true;
        call(c, "awake", [&c] { c.awake(); });
        if (c.enabled_ && object.active_in_hierarchy_) enable_component(c);
    }
    return c;
}

void Engine::keep_across_loads(GameObject& object) {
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

void Engine::destroy(GameObject& object) {
    if (object.destroy_marked_) return;
    object.destroy_marked_ = true;
    destroy_queue_.emplace_back(&object);
}

void Engine::destroy_now(GameObject& object, bool unlink) {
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
            if (c->awoken_) call(*c, "on_destroy", [&c] { c->on_destroy(); });
            scheduler_.drop_all(*c);
            if (c->start_queued_)
                std::replace(start_queue_.begin(), start_queue_.end(), c.get(),
                             static_cast<Component*>(nullptr));
            const TypeInfo& t = c->type();
            const bool in_list[hook_lists] = {true, t.has_fixed_update, t.has_update,
                                              t.has_late_update};
            for (int l = 0; l < hook_lists; ++l) {
                if (!in_list[l]) continue;
                lists_[l].items[c->list_index_[l]] = nullptr;
                ++lists_[l].holes;
            }
            registry_.remove_component(c->slot_);
        }
        registry_.remove_object(o->slot_);
    }
    if (!unlink) return;
    Scene* scene = object.scene_;
    if (object.parent_)
        std::erase(object.parent_->children_, &object);
    else if (scene)
        std::erase(scene->roots_, &object);
    if (scene)
        std::erase_if(scene->objects_,
                      [](const std::unique_ptr<GameObject>& p) { return p->dead_; });
}

void Engine::activate_scene(std::unique_ptr<Scene> scene) {
    replace_active_scene(std::move(scene));
}

void Engine::replace_active_scene(std::unique_ptr<Scene> scene) {
    if (active_) unload(*active_);
    active_ = std::move(scene);
    ++active_serial_;
    if (trace_)
        trace_->event("scene", {{"name", active_->name()}, {"index", active_->build_index()}});
    prefs_->flush();
    make_live(*active_);
}

void Engine::make_live(Scene& scene) {
    for (auto& o : scene.objects_)
        o->live_ = true;
    auto roots = scene.roots_;
    for (GameObject* root : roots)
        root->propagate_activation();
}

void Engine::unload(Scene& scene) {
    // Tear every root down first and free the objects together: unlinking one root at a time
    // would cost the scene's size for each of them.
    auto roots = scene.roots_;
    for (GameObject* root : roots)
        destroy_now(*root, false);
    scene.roots_.clear();
    scene.objects_.clear();
}

std::vector<Scene*> Engine::loaded_scenes() const {
    std::vector<Scene*> out;
    if (active_) out.push_back(active_.get());
    out.push_back(kept_.get());
    return out;
}

}  // namespace snow
