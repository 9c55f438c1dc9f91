#include "platform/core/handle.h"

#include "platform/core/component.h"
#include "platform/core/object.h"

namespace snow {

Registry::Registry() {
    objects_.emplace_back();
    components_.emplace_back();
}

std::uint32_t Registry::add(GameObject* object, std::uint32_t* generation) {
    std::uint32_t index;
    if (!free_objects_.empty()) {
        index = free_objects_.back();
        free_objects_.pop_back();
    } else {
        index = static_cast<std::uint32_t>(objects_.size());
        objects_.emplace_back();
    }
    objects_[index].object = object;
    *generation = objects_[index].generation;
    return index;
}

std::uint32_t Registry::add(Component* component, std::uint32_t* generation) {
    std::uint32_t index;
    if (!free_components_.empty()) {
        index = free_components_.back();
        free_components_.pop_back();
    } else {
        index = static_cast<std::uint32_t>(components_.size());
        components_.emplace_back();
    }
    components_[index].component = component;
    *generation = components_[index].generation;
    return index;
}

void Registry::remove_object(std::uint32_t index) {
    auto& s = objects_[index];
    s.object = nullptr;
    ++s.generation;
    free_objects_.push_back(index);
}

void Registry::remove_component(std::uint32_t index) {
    auto& s = components_[index];
    s.component = nullptr;
    ++s.generation;
    free_components_.push_back(index);
}

ObjectRef::ObjectRef(const GameObject* object, const char* name) : name_(name) {
    if (object) {
        registry_ = &object->registry();
        index_ = object->slot();
        generation_ = object->generation();
    }
}

GameObject& ObjectRef::operator*() const {
    if (auto* o = get()) return *o;
    throw MissingReference(name());
}

ComponentRefBase::ComponentRefBase(const Component* component, const char* name) : name_(name) {
    if (component) {
        registry_ = &component->registry();
        index_ = component->slot();
        generation_ = component->generation();
    }
}

Component& ComponentRefBase::deref_base() const {
    if (auto* c = get_base()) return *c;
    throw MissingReference(name());
}

void throw_missing_entry(const char* list, std::int64_t index) {
    throw MissingReference(std::string(list ? list : "?") + "[" + std::to_string(index) + "]");
}

}  // namespace snow
