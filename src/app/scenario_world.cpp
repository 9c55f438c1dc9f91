/*
 * Turns the names and component types in a script step into live engine objects and remembers
 * them. A lookup first drops what was cached for another scene, then tries the cached reference,
 * and searches the engine only if that is missing or dead. A failed search throws a ScriptFailure
 * with the finder's reason.
 */
#include "app/scenario_world.h"

#include <sstream>

#include "app/lookup.h"
#include "app/session.h"
#include "platform/physics/vehicle.h"

std::string fmt(double d) {
    std::ostringstream s;
    s.precision(9);
    s << d;
    return s.str();
}

ScriptWorld::ScriptWorld(Session& session) : s_(session), e_(session.engine()) {}

snow::GameObject& ScriptWorld::object(const std::string& name) {
    forget_on_scene_change();
    const bool tag = name.starts_with("tag:");
    // A dot anywhere picks the per-command cache: "Cab" goes to objects_, "Cab.target" to
    // command_objects_. A "tag:" name skips both, for reading and writing.
    auto& found = name.find('.') == std::string::npos ? objects_ : command_objects_;
    if (!tag) {
        if (auto it = found.find(name); it != found.end())
            if (snow::GameObject* o = it->second.get()) return *o;
    }
    std::string why;
    snow::GameObject* o = find_object(e_, name, &why);
    if (!o) fail(why);
    if (!tag) found[name] = snow::ObjectRef(o);
    return *o;
}

snow::Component& ScriptWorld::single(const std::string& type) {
    forget_on_scene_change();
    if (auto it = singles_.find(type); it != singles_.end())
        if (snow::Component* c = it->second.get_base()) return *c;
    std::string why;
    snow::Component* c = find_single_component(e_, type, &why);
    if (!c) fail(why);
    singles_[type] = snow::ComponentRefBase(c);
    return *c;
}

snow::CarController& ScriptWorld::truck() {
    return static_cast<snow::CarController&>(single("CarController"));
}

void ScriptWorld::forget_on_scene_change() {
    if (e_.active_scene() == cached_scene_) return;
    cached_scene_ = e_.active_scene();
    objects_.clear();
    command_objects_.clear();
    singles_.clear();
}
