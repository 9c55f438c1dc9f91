// Weak handles: the only way one object or component refers to another. A handle is a slot
// index plus the generation the slot had when the handle was made; a destroyed target bumps the
// generation, so a stale handle is detected instead of followed. Following an unset or stale
// handle throws MissingReference, which the engine catches wherever it calls game code.
#pragma once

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

// Slot tables for objects and components. Slot 0 is never used, so a zero handle is unset.
class Registry {
  public:
    Registry();
    std::uint32_t add(GameObject* object, std::uint32_t* generation);
    std::uint32_t add(Component* component, std::uint32_t* generation);
    void remove_object(std::uint32_t index);
    void remove_component(std::uint32_t index);
    GameObject* object(std::uint32_t index, std::uint32_t generation) const {
        if (index >= objects_.size()) return nullptr;
        const auto& s = objects_[index];
        return s.generation == generation ? s.object : nullptr;
    }
    Component* component(std::uint32_t index, std::uint32_t generation) const {
        if (index >= components_.size()) return nullptr;
        const auto& s = components_[index];
        return s.generation == generation ? s.component : nullptr;
    }
    std::size_t live_objects() const { return objects_.size() - 1 - free_objects_.size(); }

  private:
    template <class T>
    struct Slot {
        T* object = nullptr;
        std::uint32_t generation = 1;
    };
    struct CompSlot {
        Component* component = nullptr;
        std::uint32_t generation = 1;
    };
    std::vector<Slot<GameObject>> objects_;
    std::vector<std::uint32_t> free_objects_;
    std::vector<CompSlot> components_;
    std::vector<std::uint32_t> free_components_;
};

// A handle to a scene object. `name` is the field it was bound from, for error messages.
class ObjectRef {
  public:
    ObjectRef() = default;
    explicit ObjectRef(const GameObject* object, const char* name = nullptr);

    GameObject* get() const { return registry_ ? registry_->object(index_, generation_) : nullptr; }
    // Throws MissingReference when unset or destroyed.
    GameObject& operator*() const;
    GameObject* operator->() const { return &**this; }
    explicit operator bool() const { return get() != nullptr; }
    bool is_set() const { return index_ != 0; }
    const char* name() const { return name_ ? name_ : "?"; }
    void set_name(const char* name) { name_ = name; }
    friend bool operator==(const ObjectRef& a, const ObjectRef& b) {
        return a.registry_ == b.registry_ && a.index_ == b.index_ && a.generation_ == b.generation_;
    }

  private:
    const Registry* registry_ = nullptr;
    std::uint32_t index_ = 0;
    std::uint32_t generation_ = 0;
    const char* name_ = nullptr;
};

class ComponentRefBase {
  public:
    ComponentRefBase() = default;
    explicit ComponentRefBase(const Component* component, const char* name = nullptr);
    Component* get_base() const {
        return registry_ ? registry_->component(index_, generation_) : nullptr;
    }
    Component& deref_base() const;
    explicit operator bool() const { return get_base() != nullptr; }
    bool is_set() const { return index_ != 0; }
    const char* name() const { return name_ ? name_ : "?"; }
    void set_name(const char* name) { name_ = name; }
    friend bool operator==(const ComponentRefBase& a, const ComponentRefBase& b) {
        return a.registry_ == b.registry_ && a.index_ == b.index_ && a.generation_ == b.generation_;
    }

  private:
    const Registry* registry_ = nullptr;
    std::uint32_t index_ = 0;
    std::uint32_t generation_ = 0;
    const char* name_ = nullptr;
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
