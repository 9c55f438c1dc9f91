// Weak handles: the only way one object or component refers to another. A handle is a slot
// index plus the generation the slot had when the handle was made; a destroyed target bumps the
// generation, so a stale handle is detected instead of followed. Following an unset or stale
// handle throws MissingReference, which the engine catches wherever it calls game code.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace snow {

class GameObject;
class Component;
class Registry;

// `what` names the field (e.g. "gammanger7.gameplybtn" or "levellock[3]").
class MissingReference : public std::runtime_error {
  public:
    explicit MissingReference(std::string what)
        : std::runtime_error("missing reference: " + what), field(std::move(what)) {}
    std::string field;
};

// The slots of one kind of target. Slot 0 is never used, so a zero handle is unset; a freed
// slot bumps its generation, so the handles made for what it held no longer find anything.
// Debug builds check that only a held slot is freed.
template <class T>
class HandlePool {
  public:
    HandlePool() : slots_(1) {}
    std::uint32_t add(T* target, std::uint32_t* generation) {
        std::uint32_t index;
        if (!free_.empty()) {
            index = free_.back();
            free_.pop_back();
        } else {
            index = static_cast<std::uint32_t>(slots_.size());
            slots_.emplace_back();
        }
        slots_[index].target = target;
        *generation = slots_[index].generation;
        return index;
    }
    void remove(std::uint32_t index) {
        assert(index > 0 && index < slots_.size() && slots_[index].target);
        Slot& s = slots_[index];
        s.target = nullptr;
        ++s.generation;
        free_.push_back(index);
    }
    T* get(std::uint32_t index, std::uint32_t generation) const {
        if (index >= slots_.size()) return nullptr;
        const Slot& s = slots_[index];
        return s.generation == generation ? s.target : nullptr;
    }
    std::size_t live() const { return slots_.size() - 1 - free_.size(); }

  private:
    struct Slot {
        T* target = nullptr;
        std::uint32_t generation = 1;
    };
    std::vector<Slot> slots_;
    std::vector<std::uint32_t> free_;
};

// The engine's pools: one for objects, one for components.
class Registry {
  public:
    std::uint32_t add(GameObject* object, std::uint32_t* generation) {
        return objects_.add(object, generation);
    }
    std::uint32_t add(Component* component, std::uint32_t* generation) {
        return components_.add(component, generation);
    }
    void remove_object(std::uint32_t index) { objects_.remove(index); }
    void remove_component(std::uint32_t index) { components_.remove(index); }
    GameObject* object(std::uint32_t index, std::uint32_t generation) const {
        return objects_.get(index, generation);
    }
    Component* component(std::uint32_t index, std::uint32_t generation) const {
        return components_.get(index, generation);
    }
    std::size_t live_objects() const { return objects_.live(); }

  private:
    HandlePool<GameObject> objects_;
    HandlePool<Component> components_;
};

// What every handle holds: the pools, the slot and its generation, and the field it was bound
// from (`name`, for error messages).
class Handle {
  public:
    bool is_set() const { return index_ != 0; }
    const char* name() const { return name_ ? name_ : "?"; }
    void set_name(const char* name) { name_ = name; }

  protected:
    Handle() = default;
    Handle(const Registry* registry, std::uint32_t index, std::uint32_t generation,
           const char* name)
        : registry_(registry), index_(index), generation_(generation), name_(name) {}
    [[noreturn]] void missing() const;
    bool same_target(const Handle& other) const {
        return registry_ == other.registry_ && index_ == other.index_ &&
               generation_ == other.generation_;
    }

    const Registry* registry_ = nullptr;
    std::uint32_t index_ = 0;
    std::uint32_t generation_ = 0;
    const char* name_ = nullptr;
};

// A handle to a scene object.
class ObjectRef : public Handle {
  public:
    ObjectRef() = default;
    explicit ObjectRef(const GameObject* object, const char* name = nullptr);

    GameObject* get() const { return registry_ ? registry_->object(index_, generation_) : nullptr; }
    // Throws MissingReference when unset or destroyed.
    GameObject& operator*() const {
        if (GameObject* o = get()) return *o;
        missing();
    }
    GameObject* operator->() const { return &**this; }
    explicit operator bool() const { return get() != nullptr; }
    friend bool operator==(const ObjectRef& a, const ObjectRef& b) { return a.same_target(b); }
};

// A handle to a component, of any type; Ref<T> below names the type.
class ComponentRefBase : public Handle {
  public:
    ComponentRefBase() = default;
    explicit ComponentRefBase(const Component* component, const char* name = nullptr);
    Component* get_base() const {
        return registry_ ? registry_->component(index_, generation_) : nullptr;
    }
    Component& deref_base() const {
        if (Component* c = get_base()) return *c;
        missing();
    }
    explicit operator bool() const { return get_base() != nullptr; }
    friend bool operator==(const ComponentRefBase& a, const ComponentRefBase& b) {
        return a.same_target(b);
    }
};

// A handle to a component of type T (the binder checks the type once, when it is made).
template <class T>
class Ref : public ComponentRefBase {
  public:
    Ref() = default;
    explicit Ref(const T* component, const char* name = nullptr)
        : ComponentRefBase(component, name) {}
    T* get() const { return static_cast<T*>(get_base()); }
    T& operator*() const { return static_cast<T&>(deref_base()); }
    T* operator->() const { return &**this; }
};

// A list field of handles; at() past the end throws MissingReference like an unset entry.
template <class H>
class RefList {
  public:
    std::vector<H> items;
    const char* name_ = nullptr;

    std::size_t size() const { return items.size(); }
    const H& at(std::size_t i) const;
    const H& at(std::int64_t i) const;
    const H& at(int i) const { return at(static_cast<std::int64_t>(i)); }
    auto begin() const { return items.begin(); }
    auto end() const { return items.end(); }
};

[[noreturn]] void throw_missing_entry(const char* list, std::int64_t index);

template <class H>
const H& RefList<H>::at(std::size_t i) const {
    if (i >= items.size()) throw_missing_entry(name_, static_cast<std::int64_t>(i));
    return items[i];
}
template <class H>
const H& RefList<H>::at(std::int64_t i) const {
    if (i < 0 || static_cast<std::size_t>(i) >= items.size()) throw_missing_entry(name_, i);
    return items[static_cast<std::size_t>(i)];
}

using ObjectList = RefList<ObjectRef>;
template <class T>
using ComponentList = RefList<Ref<T>>;

// A list of plain values whose at() past the end throws MissingReference (string lists,
// per-level tables), so that a scene shorter than the code expects is logged, not UB.
template <class T>
class ValueList {
  public:
    std::vector<T> items;
    const char* name_ = nullptr;
    std::size_t size() const { return items.size(); }
    const T& at(std::int64_t i) const {
        if (i < 0 || static_cast<std::size_t>(i) >= items.size()) throw_missing_entry(name_, i);
        return items[static_cast<std::size_t>(i)];
    }
    auto begin() const { return items.begin(); }
    auto end() const { return items.end(); }
};

}  // namespace snow
