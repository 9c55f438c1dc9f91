/*
 * Passes a component's requests on to the engine: enable changes to the live scenes, sequences and
 * delayed calls to the scheduler. The engine is reached through the owning object, so these calls
 * need object_ set, and a constructor is too early for them. A sequence on an inactive object or
 * an unknown operation is logged and dropped, not thrown or kept for later.
 */
#include "platform/core/component.h"

#include "platform/core/engine.h"
#include "platform/core/schema.h"

namespace snow {

Component::~Component() = default;

std::string_view Component::type_name() const {
    if (!type_) return "?";
    return type_->name;
}

const Registry& Component::registry() const {
    return object_->registry();
}

void Component::set_enabled(bool enabled) {
    enable_requested(enabled);
    // A repeated value ends here: enable_requested() has seen it, but no change is reported.
    if (enabled_ == enabled) return;
    // Stored before the report, so code run by it reads the new state.
    enabled_ = enabled;
    object_->engine().live_scenes().on_enabled_changed(*this, enabled);
}

void Component::start_sequence(const char* name, Sequence s) {
    if (!object_->active_in_hierarchy()) {
        engine().log().error("[engine] " + std::string(type_name()) + " on " + object_->path() +
                             ": sequence " + name + " not started: the object is inactive");
        return;
    }
    engine().scheduler().start(*this, name, std::move(s));
}

void Component::invoke(std::string_view operation, double seconds) {
    auto idx = type_->op_index(operation);
    // An index past the end means the name is unknown.
    if (idx >= type_->ops.size()) {
        engine().log().error("[engine] " + std::string(type_name()) + " on " + object_->path() +
                             ": no operation " + std::string(operation) + " to call later");
        return;
    }
    engine().scheduler().invoke(*this, idx, type_->ops[idx].name.c_str(), seconds);
}

void Component::cancel_invoke(std::string_view operation) {
    engine().scheduler().cancel_invoke(*this, operation);
}

bool Component::is_invoking(std::string_view operation) const {
    return object_->engine().scheduler().is_invoking(*this, operation);
}

std::optional<double> Component::sequence_started(std::string_view name) const {
    return object_->engine().scheduler().sequence_started(*this, name);
}

}  // namespace snow
