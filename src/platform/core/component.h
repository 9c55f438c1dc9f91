// The base of every scene component. Hooks run only while the component is enabled and its
// object active in the hierarchy, except awake (see below).
#pragma once

#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <typeinfo>

#include "platform/core/handle.h"
#include "platform/core/object.h"
#include "platform/core/sequence.h"

namespace snow {

class BoxCollider;
class Engine;
struct TypeInfo;
template <class T>
class Schema;

class Component {
  public:
    Component() = default;
    virtual ~Component();
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;

    // Once, the first time the object is active in the hierarchy (also for a disabled
    // component), before any on_enable of the same activation.
    virtual void awake() {}
    // Each time the component becomes enabled on an active object.
    virtual void on_enable() {}
    // Once, before the first update after the component was first enabled.
    virtual void start() {}
    // Every fixed physics step, before the step's trigger contacts.
    virtual void fixed_update() {}
    // Every frame, after physics.
    virtual void update() {}
    // Every frame, after the due sequences and delayed calls.
    virtual void late_update() {}
    // Each time the component stops being enabled on an active object.
    virtual void on_disable() {}
    // When the object is destroyed or its scene unloaded, if awake ran.
    virtual void on_destroy() {}
    // When the body this component's object owns enters a trigger zone.
    virtual void on_trigger_enter(BoxCollider& /*zone*/) {}
    // true when the app goes to the background, false when it returns.
    virtual void on_application_pause(bool /*paused*/) {}
    // false when the app's window loses the input while it stays on screen, true when it has
    // it again (the app is not in the background; see Engine::set_focus).
    virtual void on_application_focus(bool /*focused*/) {}

    GameObject& game_object() const { return *object_; }
    Engine& engine() const { return object_->engine(); }
    const TypeInfo& type() const { return *type_; }
    std::string_view type_name() const;

    bool enabled() const { return enabled_; }
    void set_enabled(bool enabled);
    bool is_active_and_enabled() const { return enabled_ && object_->active_in_hierarchy(); }

    // Timed sequences: runs `s` on this component up to its first wait. The name shows in the
    // trace and in error lines.
    void start_sequence(const char* name, Sequence s);
    // Delayed call of one of this component's bound operations, by name, after `seconds` of
    // scaled game time. An unknown name is logged and ignored.
    void invoke(std::string_view operation, double seconds);
    // A float delay waits what its decimal value says (see decimal_seconds).
    void invoke(std::string_view operation, float seconds) {
        invoke(operation, decimal_seconds(seconds));
    }
    template <std::integral I>
    void invoke(std::string_view operation, I seconds) {
        invoke(operation, static_cast<double>(seconds));
    }
    void cancel_invoke(std::string_view operation);
    bool is_invoking(std::string_view operation) const;
    // When the earliest run of this component's sequence `name` that is still going started
    // (game time), or nothing when none is.
    std::optional<double> sequence_started(std::string_view name) const;

    std::uint32_t slot() const { return slot_; }
    std::uint32_t generation() const { return generation_; }
    const Registry& registry() const;

  protected:
    // Every set_enabled call, before it takes effect (for traces of enable calls).
    virtual void enable_requested(bool /*enabled*/) {}

  private:
    friend class Engine;
    friend class LiveScenes;
    friend class GameObject;
    friend class Scheduler;
    friend class SceneLoader;

    GameObject* object_ = nullptr;
    const TypeInfo* type_ = nullptr;
    bool enabled_ = true;
    bool awoken_ = false;
    bool started_ = false;
    bool start_queued_ = false;
    bool enabled_hooks_ = false;  // on_enable ran without a matching on_disable
    std::uint32_t first_task_ = 0;
    std::size_t list_index_[4] = {0, 0, 0, 0};  // in the engine's hook lists
    std::uint32_t slot_ = 0;
    std::uint32_t generation_ = 0;
};

// A component type may name itself with `static constexpr const char* type_name`; the engine
// uses it in messages ("<path>: no Animation").
template <class T>
const char* component_type_name() {
    if constexpr (requires { T::type_name; })
        return T::type_name;
    else
        return typeid(T).name();
}

}  // namespace snow
