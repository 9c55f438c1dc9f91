/*
 * Reads the build's settings and turns scenes asked for by name or build order into live object
 * trees. Requests made while running are only recorded, or parsed on a worker; apply_pending later
 * builds the objects and swaps the active scene, the named request first and the background ones
 * after it. Both routes share one parse step, whose results sit in cache_ under cache_mutex_. The
 * first failure is kept in error_ and makes the engine quit.
 */
#include "platform/core/scene_loader.h"

#include <chrono>
#include <exception>
#include <limits>
#include <mutex>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "platform/core/binding.h"
#include "platform/core/engine.h"
#include "platform/core/files.h"
#include "platform/core/log.h"
#include "platform/core/prefs.h"
#include "platform/core/scene_data.h"
#include "platform/core/schema.h"
#include "platform/core/trace.h"

namespace snow {

using nlohmann::json;

// ---------------------------------------------------------------- build settings

namespace {
// Both ends are accepted: 100 and 10000 pass, 99.5 does not.
constexpr int min_ui_reference = 100;
constexpr int max_ui_reference = 10000;
}  // namespace

BuildSettings BuildSettings::load(const std::filesystem::path& build_json) {
    // The game's own file, but read as carefully as the player's: a pipe or a device in its
    // place must not hang the start-up.
    constexpr std::size_t max_size = std::size_t{1} << 20;
    // The cap is 1,048,576 bytes. Any state other than read ends in an exception carrying the
    // file's name and its error.
    const FileText file = read_regular_file(build_json, max_size);
    if (file.state != FileText::State::read)
        throw std::runtime_error(build_json.filename().string() + ": " + file.error);
    return parse(file.text, build_json);
}

// Opens no file: build_json gives only the name for error lines and the folder whose "scenes"
// subfolder holds the scene files, so data/build.json leads to data/scenes.
BuildSettings BuildSettings::parse(std::string_view text, const std::filesystem::path& build_json) {
    std::string file = build_json.filename().string();
    // Must come before json::parse, since its purpose is to keep deeply nested text away from the
    // parser.
    check_json_depth(text, file);
    json j;
    try {
        j = json::parse(text);
    } catch (const json::parse_error& e) {
        // parse_error derives from json::exception, so it has to be caught first for the byte
        // position to be reported.
        throw std::runtime_error(file + ": not valid JSON (byte " + std::to_string(e.byte) + ")");
    } catch (const json::exception& e) {
        throw std::runtime_error(file + ": not valid JSON (" + e.what() + ")");
    }
    // Keys and names are quoted from the file: one_line keeps a newline in one on the line.
    auto fail = [&](const std::string& where, const std::string& what) {
        return std::runtime_error(file + ": " + one_line(where + ": " + what));
    };
    if (!j.is_object()) throw fail("", "expected an object");
    BuildSettings b;
    b.scene_dir = build_json.parent_path() / "scenes";
    for (auto& [key, value] : j.items()) {
        if (key == "scenes") {
            if (!value.is_array() || value.empty())
                throw fail("/scenes", "expected a non-empty list of scene names");
            for (std::size_t i = 0; i < value.size(); ++i) {
                if (!value[i].is_string() || value[i].get<std::string>().empty())
                    throw fail("/scenes/" + std::to_string(i), "expected a scene name");
                auto name = value[i].get<std::string>();
                // The name is later joined to scene_dir with ".json" added. A slash, a backslash
                // or a leading dot, as in "../other", could make that path leave the folder.
                if (name.find_first_of("/\\") != std::string::npos || name.starts_with("."))
                    throw fail("/scenes/" + std::to_string(i), "a scene name is a plain name");
                // Loads by name look up their build index here, so a name must stand for one
                // position only.
                if (b.index_of(name) >= 0)
                    throw fail("/scenes/" + std::to_string(i), "scene \"" + name + "\" twice");
                b.scenes.push_back(name);
            }
        } else if (key == "ui_reference") {
            // A screen's size in pixels: a size near 0 or past any screen scales the UI away.
            auto size = [](const json& v) {
                // The type test comes first because get<double> throws on a value that is not a
                // number.
                return v.is_number() && v.get<double>() >= min_ui_reference &&
                       v.get<double>() <= max_ui_reference;
            };
            if (!value.is_array() || value.size() != 2 || !size(value[0]) || !size(value[1]))
                throw fail("/ui_reference", "expected [width, height], each from " +
                                                std::to_string(min_ui_reference) + " to " +
                                                std::to_string(max_ui_reference) + " pixels");
            b.ui_reference = {value[0].get<float>(), value[1].get<float>()};
        } else if (key == "settings") {
            if (!value.is_object()) throw fail("/settings", "expected an object");
            for (auto& [k, v] : value.items()) {
                if (!v.is_string()) throw fail("/settings/" + k, "expected a string");
                b.settings[k] = v.get<std::string>();
            }
        } else if (key == "game" || key == "version") {
            // informational
        } else {
            // Unknown keys are refused, so a misspelt "setings" stops the start-up instead of
            // being ignored.
            throw fail("/" + key, "unknown field");
        }
    }
    // Reached without scenes only when the key is absent; an empty list was refused in the loop.
    if (b.scenes.empty()) throw fail("/scenes", "missing");
    return b;
}

// Gives the position in build order, or -1 for a name that is not listed.
int BuildSettings::index_of(std::string_view scene) const {
    for (std::size_t i = 0; i < scenes.size(); ++i)
        if (scenes[i] == scene) return static_cast<int>(i);
    return -1;
}

// The fallback serves only for an absent key; a key set to an empty string returns that empty
// string.
std::string BuildSettings::setting(std::string_view key, std::string_view fallback) const {
    auto it = settings.find(key);
    return it == settings.end() ? std::string(fallback) : it->second;
}

// ---------------------------------------------------------------- requests

SceneLoader::SceneLoader(Engine& engine, BuildSettings build, BackgroundLoads background_loads,
                         bool prefetch)
    : engine_(engine),
      build_(std::move(build)),
      background_loads_(background_loads),
      prefetch_(prefetch) {}

// Workers use this object's members through their captured this, so they must finish before those
// members are destroyed.
SceneLoader::~SceneLoader() {
    wait();
}

// Blocks until the running workers are done but applies nothing: finished background loads stay
// queued for apply_pending.
void SceneLoader::wait() {
    for (auto& p : prefetches_)
        p.wait();
    for (auto& a : async_loads_)
        if (a.data.valid()) a.data.wait();
}

// Takes the same route as later loads, so a first scene that cannot be read or built ends in
// failed(). An empty build list is only logged.
void SceneLoader::load_first() {
    if (build_.scenes.empty()) {
        engine_.log().error("[scene] the build lists no scenes");
        return;
    }
    // The first scene is there before the first frame, as on a device at launch; its
    // components start with that frame.
    if (Trace* trace = engine_.trace()) trace->event("load", {{"name", build_.scenes.front()}});
    pending_ = build_.scenes.front();
    apply_pending();
}

// Records the request for the next apply_pending. A second call before then replaces the first:
// asking for A and then B loads B. An unknown name fails at once and leaves an earlier request in
// place.
void SceneLoader::load(std::string_view name) {
    if (Trace* trace = engine_.trace()) trace->event("load", {{"name", name}});
    if (build_.index_of(name) < 0) {
        failed("cannot load \"" + std::string(name) + "\": not in the build");
        return;
    }
    pending_ = std::string(name);
}

void SceneLoader::load_next_async() {
    const Scene* active = engine_.active_scene();
    // With no active scene the count starts at 0. In a build of four, index 2 asks for 3, while 3
    // asks for 4, which is past the end: that is logged and the game goes on.
    int index = active ? active->build_index() + 1 : 0;
    if (Trace* trace = engine_.trace()) trace->event("load", {{"index", index}, {"async", true}});
    if (index < 0 || index >= static_cast<int>(build_.scenes.size())) {
        engine_.log().error("[scene] no scene after \"" +
                            (active ? active->name() : std::string()) + "\" in the build order");
        return;
    }
    std::string name = build_.scenes[static_cast<std::size_t>(index)];
    // The asking scene's serial goes along so that apply_pending can tell whether it is still
    // active. The worker gets its own copy of the name, as this local is gone before it may run.
    async_loads_.push_back({name, index, engine_.live_scenes().active_serial(),
                            active ? active->name() : std::string(),
                            std::async(std::launch::async, [this, name] { return parse(name); })});
}

// Runs on the main thread and on workers alike. Failures come back as text in SceneParse::error
// instead of being thrown, so every asker waiting for the same parse gets the same answer.
SceneLoader::SceneParse SceneLoader::parse(std::string_view name) {
    // The first to ask parses; one that asks meanwhile (a load finding its prefetch under way)
    // waits for that parse.
    std::shared_future<SceneParse> parsed;
    std::promise<SceneParse> parsing;
    {
        // Looking up and inserting under one lock means two askers cannot both find the scene
        // missing. The file is read after the lock is released, so parses of other scenes are not
        // held up.
        std::lock_guard lock(cache_mutex_);
        if (auto it = cache_.find(name); it != cache_.end())
            parsed = it->second;
        else
            cache_.emplace(std::string(name), parsing.get_future().share());
    }
    if (parsed.valid()) return parsed.get();
    SceneParse out;
    try {
        out.data =
            load_scene_file(build_.scene_dir / (std::string(name) + ".json"), engine_.types());
    } catch (const std::exception& e) {
        // Nothing may escape here: the promise would be destroyed without a value, and waiting
        // askers would get a broken-promise error in place of the cause.
        out.error = e.what();
    } catch (...) {
        out.error = std::string(name) + ".json: could not be loaded";
    }
    // A failure is not kept, so a later request reads the file again. The entry goes before
    // set_value, so an asker woken by the failure does not find it in the cache on retrying. Those
    // already waiting hold the future themselves and still receive the error.
    if (!out.data) {
        std::lock_guard lock(cache_mutex_);
        cache_.erase(cache_.find(name));
    }
    parsing.set_value(out);
    return out;
}

// The throwing form of parse, for callers that handle failure as an exception.
std::shared_ptr<const SceneData> SceneLoader::data(std::string_view name) {
    SceneParse parsed = parse(name);
    if (!parsed.data) throw std::runtime_error(parsed.error);
    // A member of a local is not moved by a plain return, hence the explicit move.
    return std::move(parsed.data);
}

// Stores an already fulfilled future, so later parses of this name return the given data without
// reading a file. It replaces an existing entry, but askers already waiting on the old one still
// get the old result.
void SceneLoader::use_data(std::string_view name, std::shared_ptr<const SceneData> data) {
    std::promise<SceneParse> parsed;
    parsed.set_value({std::move(data), {}});
    std::lock_guard lock(cache_mutex_);
    cache_.insert_or_assign(std::string(name), parsed.get_future().share());
}

// Only a hint: when prefetching is off, the name is not in the build, or the scene is already
// cached or being parsed, nothing happens and nothing is reported. The name and the data directory
// are captured by value before the worker starts.
void SceneLoader::prefetch(std::string_view name) {
    if (!prefetch_ || build_.index_of(name) < 0) return;
    {
        std::lock_guard lock(cache_mutex_);
        if (cache_.contains(name)) return;
    }
    // A zero wait only polls. Finished entries alone are removed, because destroying an unfinished
    // std::async future would block the caller until its worker ended.
    std::erase_if(prefetches_, [](const std::future<void>& p) {
        return p.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    });
    // The data directory is where the preference store keeps its file.
    prefetches_.push_back(
        std::async(std::launch::async,
                   [this, name = std::string(name), dir = engine_.prefs().file().parent_path()] {
                       // A failed parse is reported by the load, as it would have been without
                       // the prefetch; so is a failure to prepare, which the load meets again.
                       const SceneParse parsed = parse(name);
                       if (!parsed.data) return;
                       try {
                           prepare_components(*parsed.data, dir);
                       } catch (...) {
                       }
                   }));
}

// The request by name goes first, so if it changes the active scene, background loads asked for by
// the previous one are dropped below.
void SceneLoader::apply_pending() {
    if (pending_) {
        std::string name = std::move(*pending_);
        // A moved-from optional still counts as set. It is cleared before building, so that a load
        // requested by the landing scene is not wiped out afterwards.
        pending_.reset();
        try {
            auto scene = data(name);
            // instantiate finishes before replace_active is called, so a scene that fails to build
            // leaves the current one in place.
            engine_.live_scenes().replace_active(instantiate(*scene, build_.index_of(name)));
        } catch (const std::exception& e) {
            failed(e.what());
        }
    }
    // Loads that a landing scene asks for (in its awake, say) wait for the next boundary.
    std::vector<AsyncLoad> loads;
    // Working on a local list also keeps the loop's references valid when a landing scene adds to
    // async_loads_.
    loads.swap(async_loads_);
    std::vector<AsyncLoad> waiting;
    for (AsyncLoad& load : loads) {
        if (!error_.empty()) break;  // the game has ended
        // With next_frame the load lands at this boundary however slow the worker is; otherwise an
        // unfinished one is put back and polled again next time.
        if (background_loads_ == BackgroundLoads::next_frame) {
            load.data.wait();
        } else if (load.data.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
            waiting.push_back(std::move(load));
            continue;
        }
        // Also applies between background loads: if one scene asked twice and the first landing
        // changed the serial, the second is dropped. A dropped load's parse error goes unreported,
        // while data parsed successfully stays cached.
        if (load.asked_by != engine_.live_scenes().active_serial()) {
            const Scene* active = engine_.active_scene();
            engine_.log().info("[scene] dropped the background load of \"" + load.name +
                               "\" that \"" + load.asked_by_name + "\" asked for: \"" +
                               (active ? active->name() : std::string()) +
                               "\" is the active scene now");
            continue;
        }
        const SceneParse parsed = load.data.get();
        if (!parsed.data) {
            failed(parsed.error);
            continue;
        }
        try {
            engine_.live_scenes().replace_active(instantiate(*parsed.data, load.index));
        } catch (const std::exception& e) {
            failed(e.what());
        }
    }
    // New requests go behind those still waiting, which keeps the order in which they were asked
    // for.
    for (AsyncLoad& load : async_loads_)
        waiting.push_back(std::move(load));
    async_loads_ = std::move(waiting);
}

// Logs every failure, but only the first is kept as the reason the game ended and triggers the
// quit.
void SceneLoader::failed(const std::string& why) {
    engine_.log().error("[scene] " + why);
    if (!error_.empty()) return;
    error_ = why;
    engine_.quit();
}

// ---------------------------------------------------------------- building

namespace {

// The objects and components of a scene being built, in scene-data order, for its references.
struct Built {
    // Both are borrowed from instantiate and must outlive this struct.
    const std::vector<GameObject*>& objects;
    const std::vector<std::vector<Component*>>& components;

    GameObject* object_at(ObjectLink l) const {
        return l.object >= 0 ? objects[static_cast<std::size_t>(l.object)] : nullptr;
    }
    // A link {2, 1} gives components[2][1]. Only a negative object means null; other indexes are
    // used unchecked and rely on the parser's validation.
    Component* component_at(ComponentLink l) const {
        if (l.object < 0) return nullptr;
        const auto& on = components[static_cast<std::size_t>(l.object)];
        return on[static_cast<std::size_t>(l.component)];
    }
};

std::vector<ButtonBinding> button_bindings(const std::vector<BindingData>& data, const Built& built,
                                           const char* name) {
    std::vector<ButtonBinding> out;
    out.reserve(data.size());
    for (const BindingData& b : data) {
        ButtonBinding binding;
        // The cast goes by number, so both Kind enums must keep their values in step.
        binding.kind = static_cast<ButtonBinding::Kind>(b.kind);
        binding.op = b.op;
        binding.arg = b.arg;
        // Only the reference that the kind uses is filled; the other stays at its default.
        if (b.kind == BindingData::Kind::call)
            binding.target = ComponentRefBase(built.component_at(b.target), name);
        else
            binding.object = ObjectRef(built.object_at(b.object), name);
        out.push_back(binding);
    }
    return out;
}

// One field of a component as the scene data gives it; references point into `built`.
void assign_field(Component& c, const FieldInfo& field, const FieldValue& value,
                  const Built& built) {
    if (is_plain(field.kind)) {
        store_plain_field(c, field, value);
        return;
    }
    // The address is untyped, so the casts below are right only while the value's alternative
    // matches the field's declared kind.
    void* addr = field.address(c);
    const char* name = field.qualified.c_str();
    std::visit(
        [&](const auto& v) {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, ObjectLink>) {
                *static_cast<ObjectRef*>(addr) = ObjectRef(built.object_at(v), name);
            } else if constexpr (std::is_same_v<V, std::vector<ObjectLink>>) {
                auto* list = static_cast<ObjectList*>(addr);
                // The scene's list replaces whatever the component's constructor put there.
                list->items.clear();
                for (auto l : v)
                    list->items.emplace_back(built.object_at(l), name);
                list->name_ = name;
            } else if constexpr (std::is_same_v<V, ComponentLink>) {
                // A single reference travels as a list of one, holding a null pointer when the
                // link is null.
                field.assign_components(c, {built.component_at(v)}, name);
            } else if constexpr (std::is_same_v<V, std::vector<ComponentLink>>) {
                std::vector<Component*> targets;
                targets.reserve(v.size());
                // Null links keep their place, so list positions match the scene file.
                for (auto l : v)
                    targets.push_back(built.component_at(l));
                field.assign_components(c, targets, name);
            } else if constexpr (std::is_same_v<V, std::vector<BindingData>>) {
                *static_cast<std::vector<ButtonBinding>*>(addr) = button_bindings(v, built, name);
            }
        },
        value);
}

}  // namespace

// Builds in passes: objects, parent links, components, then field values. The scene is not made
// active here; the caller owns it and hands it to replace_active.
std::unique_ptr<Scene> SceneLoader::instantiate(const SceneData& data, int build_index) {
    auto scene = std::make_unique<Scene>(data.name, build_index);
    scene->data_checksum_ = data.checksum;
    std::vector<GameObject*> objs;
    objs.reserve(data.objects.size());
    for (const ObjectData& od : data.objects) {
        auto obj = std::make_unique<GameObject>(engine_, scene.get(), od.name);
        GameObject& o = *obj;
        o.slot_ = engine_.registry_.add(&o, &o.generation_);
        o.tag_ = od.tag;
        o.active_self_ = od.active;
        o.local_position_ = od.position;
        o.local_rotation_ = od.rotation;
        o.local_scale_ = od.scale;
        o.shape = od.shape;
        o.rect = od.rect;
        // The raw pointer stays good after the move below, since moving a unique_ptr does not move
        // the object it owns.
        objs.push_back(&o);
        scene->objects_.push_back(std::move(obj));
    }
    // A separate pass, because a parent may come later in the list than its child. Parents -1, 0,
    // 0 make object 0 a root with children 1 and 2, in that order.
    for (std::size_t i = 0; i < data.objects.size(); ++i) {
        int p = data.objects[i].parent;
        if (p >= 0) {
            objs[i]->parent_ = objs[static_cast<std::size_t>(p)];
            objs[static_cast<std::size_t>(p)]->children_.push_back(objs[i]);
        } else {
            scene->roots_.push_back(objs[i]);
        }
    }
    std::vector<std::vector<Component*>> comps(data.objects.size());
    for (std::size_t i = 0; i < data.objects.size(); ++i) {
        for (const ComponentData& cd : data.objects[i].components) {
            engine_.live_scenes().register_component(*objs[i], cd.type->make(), *cd.type);
            // Relies on register_component having appended the new component to the object's list.
            Component* c = objs[i]->components_.back().get();
            c->enabled_ = cd.enabled;
            // Keeps comps[i][k] paired with components[k] of object i in the data, which both
            // ComponentLink indexes and the field pass below depend on.
            comps[i].push_back(c);
        }
    }
    // Fields last, so that references can point anywhere in the scene.
    const Built built{objs, comps};
    for (std::size_t i = 0; i < data.objects.size(); ++i) {
        const auto& cds = data.objects[i].components;
        for (std::size_t k = 0; k < cds.size(); ++k)
            for (const auto& [field, value] : cds[k].values)
                assign_field(*comps[i][k], *field, value, built);
    }
    return scene;
}

}  // namespace snow
