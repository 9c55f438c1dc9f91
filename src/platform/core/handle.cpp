/*
 * Builds handles from live targets by copying their registry, slot and generation, and throws the
 * MissingReference that an unset or stale handle, or a bad list index, leads to.
 */
#include "platform/core/handle.h"

#include "platform/core/component.h"
#include "platform/core/object.h"

namespace snow {

void Handle::missing() const {
    throw MissingReference(name());
}

// A null object gives a null registry and slot 0, an unset handle.
ObjectRef::ObjectRef(const GameObject* object, const char* name)
    : Handle(object ? &object->registry() : nullptr, object ? object->slot() : 0,
             object ? object->generation() : 0, name) {}

ComponentRefBase::ComponentRefBase(const Component* component, const char* name)
    : Handle(component ? &component->registry() : nullptr, component ? component->slot() : 0,
             component ? component->generation() : 0, name) {}

void throw_missing_entry(const char* list, std::int64_t index) {
    throw MissingReference(std::string(list ? list : "?") + "[" + std::to_string(index) + "]");
}

}  // namespace snow
