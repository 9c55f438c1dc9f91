/*
 * Turns a piece of text into one object of the loaded scenes, or into null with a reason in
 * `*why`. find_object tries the forms in a fixed order: a tag prefix, then a field reference, then
 * a path or plain name. Field references go through find_single_component, and the tag search
 * reuses the field lookup to find the current level's root. Objects are gathered afresh through
 * all_objects on each lookup, so the results are plain pointers into the live scenes, and `why`
 * must be a valid pointer whenever a lookup can fail.
 */
#include "app/lookup.h"

#include <charconv>

#include "frontend/mainscen7.h"
#include "platform/core/schema.h"

using snow::Component;
using snow::Engine;
using snow::GameObject;

// Destroyed objects still listed by their scene are left out, but inactive ones are kept; a caller
// that wants active objects tests for that itself, as by_tag does.
std::vector<GameObject*> all_objects(Engine& engine) {
    std::vector<GameObject*> out;
    for (snow::Scene* s : engine.loaded_scenes())
        for (GameObject* o : s->objects_in_order())
            if (!o->destroyed()) out.push_back(o);
    return out;
}

// Components on inactive objects count too, so a second copy on a switched-off object makes the
// type ambiguous.
Component* find_single_component(Engine& engine, std::string_view type, std::string* why) {
    std::vector<Component*> found;
    for (GameObject* o : all_objects(engine))
        for (auto& c : o->components())
            if (c->type_name() == type) found.push_back(c.get());
    if (found.size() == 1) return found[0];
    if (found.empty()) {
        *why = "no live " + std::string(type);
    } else {
        *why = std::to_string(found.size()) + " live " + std::string(type) + " components (on";
        for (auto* c : found)
            *why += " " + c->game_object().path();
        *why += ")";
    }
    return nullptr;
}

namespace {

std::string list_candidates(const std::vector<GameObject*>& objs) {
    std::string out;
    std::size_t n = 0;
    for (auto* o : objs) {
        // Twelve paths are written; a thirteenth becomes ", ..." and ends the list.
        if (n++ == 12) {
            out += ", ...";
            break;
        }
        out += (out.empty() ? "" : ", ") + o->path();
    }
    return out;
}

// `spec` must contain a dot: find_object checks for one and by_tag builds it in.
GameObject* object_field(Engine& engine, std::string_view spec, std::string* why) {
    // TYPE.FIELD or TYPE.FIELD[N]
    auto dot = spec.find('.');
    std::string_view type = spec.substr(0, dot);
    std::string_view rest = spec.substr(dot + 1);
    std::optional<std::size_t> index;
    if (auto br = rest.find('['); br != std::string_view::npos) {
        if (rest.back() != ']') {
            *why = "bad index in \"" + std::string(spec) + "\"";
            return nullptr;
        }
        std::size_t n = 0;
        // For `Levels[3]`, `rest` has 9 characters and the bracket is at 6, so 9 - 6 - 2 = 1
        // character is taken: "3". An empty `[]` gives no digits and fails below.
        auto num = rest.substr(br + 1, rest.size() - br - 2);
        auto r = std::from_chars(num.data(), num.data() + num.size(), n);
        // The end pointer is tested too, since from_chars stops at the first non-digit and would
        // take `3x` as 3.
        if (r.ec != std::errc() || r.ptr != num.data() + num.size()) {
            *why = "bad index in \"" + std::string(spec) + "\"";
            return nullptr;
        }
        index = n;
        rest = rest.substr(0, br);
    }
    Component* c = find_single_component(engine, type, why);
    if (!c) return nullptr;
    const snow::FieldInfo* f = c->type().field(rest);
    if (!f) {
        *why = std::string(type) + " has no field \"" + std::string(rest) + "\"";
        return nullptr;
    }
    void* addr = f->address(*c);
    // An index must be given exactly when the field is a list; this also makes `*index` valid in
    // the list cases below.
    auto need_index = [&](bool list) {
        if (list != index.has_value()) {
            *why = std::string(spec) + (list ? ": a list needs [N]" : ": not a list");
            return false;
        }
        return true;
    };
    auto missing = [&] {
        *why = std::string(spec) + " refers to nothing";
        return nullptr;
    };
    switch (f->kind) {
        case snow::FieldKind::object: {
            if (!need_index(false)) return nullptr;
            auto* o = static_cast<snow::ObjectRef*>(addr)->get();
            return o ? o : missing();
        }
        case snow::FieldKind::object_list: {
            if (!need_index(true)) return nullptr;
            auto* list = static_cast<snow::ObjectList*>(addr);
            if (*index >= list->size()) {
                *why = std::string(spec) + ": the list has " + std::to_string(list->size()) +
                       " entries";
                return nullptr;
            }
            auto* o = list->items[*index].get();
            return o ? o : missing();
        }
        case snow::FieldKind::component:
        case snow::FieldKind::component_list: {
            bool list = f->kind == snow::FieldKind::component_list;
            if (!need_index(list)) return nullptr;
            auto targets = f->read_components(*c);
            // A single component is read as a list too, and its target is entry 0.
            std::size_t i = list ? *index : 0;
            if (i >= targets.size()) {
                *why = std::string(spec) + ": the list has " + std::to_string(targets.size()) +
                       " entries";
                return nullptr;
            }
            return targets[i] ? &targets[i]->game_object() : missing();
        }
        default:
            *why = std::string(spec) + " is not a reference to an object";
            return nullptr;
    }
}

GameObject* by_tag(Engine& engine, std::string_view tag) {
    // The current level's own content comes first, so a tag used by every level finds the
    // zone of the level being played.
    std::string why;
    // Failure here is not reported: without the type, its one component or a level root, the
    // search goes on to all objects.
    if (engine.types().find("gammanger7")) {
        std::string spec = "gammanger7.Levels[" + std::to_string(mainscen7::Levelno) + "]";
        if (GameObject* root = object_field(engine, spec, &why)) {
            for (GameObject* o : all_objects(engine)) {
                if (!o->active_in_hierarchy() || o->tag() != tag) continue;
                // Starts at the object itself, so the level's root can match as well as anything
                // below it.
                for (GameObject* p = o; p; p = p->parent())
                    if (p == root) return o;
            }
        }
    }
    for (GameObject* o : all_objects(engine))
        if (o->active_in_hierarchy() && o->tag() == tag) return o;
    return nullptr;
}

}  // namespace

GameObject* find_object(Engine& engine, std::string_view name, std::string* why) {
    if (name.starts_with("tag:")) {
        auto tag = name.substr(4);
        if (GameObject* o = by_tag(engine, tag)) return o;
        *why = "no active object tagged \"" + std::string(tag) + "\"";
        return nullptr;
    }
    // A slash rules this form out, and so does an unknown type before the dot, so object names
    // with dots can still be found below. Once the type is known, a failed field lookup is final.
    if (auto dot = name.find('.'); dot != std::string_view::npos &&
                                   name.find('/') == std::string_view::npos &&
                                   engine.types().find(name.substr(0, dot)))
        return object_field(engine, name, why);

    auto objs = all_objects(engine);
    std::vector<GameObject*> matches;
    if (name.find('/') != std::string_view::npos) {
        for (auto* o : objs)
            if (o->path() == name) matches.push_back(o);
    } else {
        for (auto* o : objs)
            if (o->name() == name) matches.push_back(o);
    }
    if (matches.size() == 1) return matches[0];
    if (matches.size() > 1) {
        *why = "\"" + std::string(name) + "\" is ambiguous: " + list_candidates(matches);
        return nullptr;
    }
    // Unknown: offer the objects whose name shares the last part.
    std::string last(
        name.substr(name.rfind('/') == std::string_view::npos ? 0 : name.rfind('/') + 1));
    // Either name may contain the other: asking for `Truck2` offers `Truck`, and the reverse.
    std::vector<GameObject*> near;
    for (auto* o : objs)
        if (o->name().find(last) != std::string::npos || last.find(o->name()) != std::string::npos)
            near.push_back(o);
    *why = "no object \"" + std::string(name) + "\"";
    if (!near.empty()) *why += "; candidates: " + list_candidates(near);
    return nullptr;
}
