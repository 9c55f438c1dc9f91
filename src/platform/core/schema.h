// One description per component type of its fields and bound operations. The scene loader,
// button bindings, delayed calls by name and the scenario runner all work from it.
//
//     void mainscen7::describe(Schema<mainscen7>& s) {
//         s.field("menupnl", &mainscen7::menupnl);
//         s.op("levels", &mainscen7::levels);
//     }
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "platform/core/component.h"
#include "platform/core/handle.h"
#include "platform/core/math.h"

namespace snow {

enum class FieldKind {
    boolean,
    int32,
    float32,
    string,
    vec3,
    color,
    string_list,
    float_list,
    int_list,
    object,
    object_list,
    component,
    component_list,
    bindings,    // a button's click bindings
    structured,  // a value with its own JSON form (an animation clip), read by the type
};

// The parsed form of a structured field, made by the loader (on any thread).
struct StructuredValue {
    virtual ~StructuredValue() = default;
};
const char* to_string(FieldKind kind);

struct TypeInfo;

struct FieldInfo {
    std::string name;
    std::string qualified;  // "Type.field", what a MissingReference names
    FieldKind kind;
    // For component references: the referenced type (checked with `accepts`).
    std::string target_type;
    std::function<bool(const Component&)> accepts;
    std::function<void*(Component&)> address;
    // Component references and lists: stores `targets` (each accepted, or null) in the field.
    std::function<void(Component&, const std::vector<Component*>& targets, const char* name)>
        assign_components;
    // Component references and lists: the current targets (null where unset or gone).
    std::function<std::vector<Component*>(Component&)> read_components;
    // Structured fields: JSON to value (null, with the sub-path and the problem, when the JSON
    // is wrong), and value into a component.
    std::function<std::shared_ptr<const StructuredValue>(const nlohmann::json&, std::string* path,
                                                         std::string* error)>
        parse_structured;
    std::function<void(Component&, const StructuredValue&)> assign_structured;
};

struct OpInfo {
    std::string name;
    bool takes_int = false;
    std::function<void(Component&, std::int32_t)> call;
};

struct TypeInfo {
    std::string name;
    std::function<std::unique_ptr<Component>()> make;
    std::vector<FieldInfo> fields;
    std::vector<OpInfo> ops;
    std::function<void()> reset_statics;  // run when an engine starts and stops
    // What a component of a scene being prefetched (Engine::prefetch_scene) makes ahead, on a
    // worker thread, from its plain fields alone (no engine, no log, no other component): a
    // component holding them is passed, and the player's data directory. Optional.
    std::function<void(const Component&, const std::filesystem::path& data_dir)> prepare;
    // Which per-frame hooks the type has, so the frame loop visits only those components.
    bool has_fixed_update = true;
    bool has_update = true;
    bool has_late_update = true;

    const FieldInfo* field(std::string_view n) const;
    const OpInfo* op(std::string_view n) const;
    std::uint32_t op_index(std::string_view n) const;  // ops.size() when unknown
};

template <class F>
struct FieldKindOf;
template <>
struct FieldKindOf<bool> {
    static constexpr FieldKind value = FieldKind::boolean;
};
template <>
struct FieldKindOf<std::int32_t> {
    static constexpr FieldKind value = FieldKind::int32;
};
template <>
struct FieldKindOf<float> {
    static constexpr FieldKind value = FieldKind::float32;
};
template <>
struct FieldKindOf<std::string> {
    static constexpr FieldKind value = FieldKind::string;
};
template <>
struct FieldKindOf<Vec3> {
    static constexpr FieldKind value = FieldKind::vec3;
};
template <>
struct FieldKindOf<Color> {
    static constexpr FieldKind value = FieldKind::color;
};
template <>
struct FieldKindOf<ValueList<std::string>> {
    static constexpr FieldKind value = FieldKind::string_list;
};
template <>
struct FieldKindOf<ValueList<float>> {
    static constexpr FieldKind value = FieldKind::float_list;
};
template <>
struct FieldKindOf<ValueList<std::int32_t>> {
    static constexpr FieldKind value = FieldKind::int_list;
};
template <>
struct FieldKindOf<ObjectRef> {
    static constexpr FieldKind value = FieldKind::object;
};
template <>
struct FieldKindOf<ObjectList> {
    static constexpr FieldKind value = FieldKind::object_list;
};
template <class T>
struct FieldKindOf<Ref<T>> {
    static constexpr FieldKind value = FieldKind::component;
};
template <class T>
struct FieldKindOf<ComponentList<T>> {
    static constexpr FieldKind value = FieldKind::component_list;
};

template <class T>
class Schema {
  public:
    explicit Schema(TypeInfo& info) : info_(info) {}

    template <class F>
    Schema& field(std::string name, F T::*member) {
        FieldInfo f;
        f.qualified = info_.name + "." + name;
        f.name = std::move(name);
        f.kind = FieldKindOf<F>::value;
        f.address = [member](Component& c) -> void* { return &(static_cast<T&>(c).*member); };
        if constexpr (requires(F v) { v.get(); } && FieldKindOf<F>::value == FieldKind::component) {
            using Target = std::remove_pointer_t<decltype(std::declval<F>().get())>;
            f.target_type = component_type_name<Target>();
            f.accepts = [](const Component& c) { return dynamic_cast<const Target*>(&c); };
            f.assign_components = [member](Component& c, const std::vector<Component*>& targets,
                                           const char* name) {
                auto* target = targets.empty() ? nullptr : static_cast<Target*>(targets[0]);
                static_cast<T&>(c).*member = F(target, name);
            };
            f.read_components = [member](Component& c) {
                return std::vector<Component*>{(static_cast<T&>(c).*member).get()};
            };
        }
        if constexpr (FieldKindOf<F>::value == FieldKind::component_list) {
            using Target = std::remove_pointer_t<decltype(std::declval<F>().items[0].get())>;
            f.target_type = component_type_name<Target>();
            f.accepts = [](const Component& c) { return dynamic_cast<const Target*>(&c); };
            f.assign_components = [member](Component& c, const std::vector<Component*>& targets,
                                           const char* name) {
                auto& list = static_cast<T&>(c).*member;
                list.items.clear();
                for (auto* t : targets)
                    list.items.emplace_back(static_cast<Target*>(t), name);
                list.name_ = name;
            };
            f.read_components = [member](Component& c) {
                std::vector<Component*> out;
                for (auto& r : (static_cast<T&>(c).*member).items)
                    out.push_back(r.get());
                return out;
            };
        }
        info_.fields.push_back(std::move(f));
        return *this;
    }
    // A field whose JSON form the type reads itself: `parse` fills `out` or sets `path` (within
    // the value, e.g. "/tracks/0") and `error`.
    template <class V>
    Schema& structured(std::string name, V T::*member,
                       bool (*parse)(const nlohmann::json&, V& out, std::string& path,
                                     std::string& error)) {
        struct Holder : StructuredValue {
            V value;
        };
        FieldInfo f;
        f.qualified = info_.name + "." + name;
        f.name = std::move(name);
        f.kind = FieldKind::structured;
        f.address = [member](Component& c) -> void* { return &(static_cast<T&>(c).*member); };
        f.parse_structured = [parse](const nlohmann::json& j, std::string* path,
                                     std::string* error) -> std::shared_ptr<const StructuredValue> {
            auto h = std::make_shared<Holder>();
            if (!parse(j, h->value, *path, *error)) return nullptr;
            return h;
        };
        f.assign_structured = [member](Component& c, const StructuredValue& v) {
            static_cast<T&>(c).*member = static_cast<const Holder&>(v).value;
        };
        info_.fields.push_back(std::move(f));
        return *this;
    }
    // A field of a kind the loader handles itself (button bindings).
    Schema& custom(std::string name, FieldKind kind, std::function<void*(Component&)> address) {
        FieldInfo f;
        f.qualified = info_.name + "." + name;
        f.name = std::move(name);
        f.kind = kind;
        f.address = std::move(address);
        info_.fields.push_back(std::move(f));
        return *this;
    }
    Schema& op(std::string name, void (T::*fn)()) {
        info_.ops.push_back({std::move(name), false,
                             [fn](Component& c, std::int32_t) { (static_cast<T&>(c).*fn)(); }});
        return *this;
    }
    Schema& op(std::string name, void (T::*fn)(std::int32_t)) {
        info_.ops.push_back({std::move(name), true,
                             [fn](Component& c, std::int32_t v) { (static_cast<T&>(c).*fn)(v); }});
        return *this;
    }
    // Operations with a result (ready queries) are callable by name; the result is dropped.
    template <class R>
    Schema& op(std::string name, R (T::*fn)()) {
        info_.ops.push_back({std::move(name), false, [fn](Component& c, std::int32_t) {
                                 (void)(static_cast<T&>(c).*fn)();
                             }});
        return *this;
    }
    // An operation of a part the component holds (a member object of it), bound under the
    // component's name for it, so that the component needs no forwarder of its own.
    template <class P, class R>
    Schema& op(std::string name, P T::*part, R (P::*fn)()) {
        info_.ops.push_back({std::move(name), false, [part, fn](Component& c, std::int32_t) {
                                 (void)((static_cast<T&>(c).*part).*fn)();
                             }});
        return *this;
    }
    // An operation made from the component by a callable (one of a table of names that differ
    // in an argument: a slot, a position).
    template <class F>
    requires(!std::is_member_function_pointer_v<F> &&
             std::is_invocable_v<const F&, T&>) Schema& op(std::string name, F fn) {
        info_.ops.push_back(
            {std::move(name), false,
             [fn = std::move(fn)](Component& c, std::int32_t) { fn(static_cast<T&>(c)); }});
        return *this;
    }
    // Work a prefetched scene's component can do ahead from its fields (TypeInfo::prepare).
    Schema& prepare(void (*fn)(const T&, const std::filesystem::path& data_dir)) {
        info_.prepare = [fn](const Component& c, const std::filesystem::path& dir) {
            fn(static_cast<const T&>(c), dir);
        };
        return *this;
    }
    // Game statics (singletons, the selected level) go back to their start values here.
    Schema& statics(void (*reset)()) {
        info_.reset_statics = reset;
        return *this;
    }

  private:
    TypeInfo& info_;
};

// Every component type the game knows, by name.
class ComponentTypes {
  public:
    template <class T>
    TypeInfo& add() {
        static_assert(
            requires { T::type_name; }, "a component type names itself (type_name)");
        auto info = std::make_unique<TypeInfo>();
        info->name = component_type_name<T>();
        info->make = [] { return std::make_unique<T>(); };
        // A type that does not override a hook names the base's own member.
        info->has_fixed_update = !std::is_same_v<decltype(&T::fixed_update), void (Component::*)()>;
        info->has_update = !std::is_same_v<decltype(&T::update), void (Component::*)()>;
        info->has_late_update = !std::is_same_v<decltype(&T::late_update), void (Component::*)()>;
        Schema<T> schema(*info);
        T::describe(schema);
        auto& ref = *info;
        by_type_[std::type_index(typeid(T))] = &ref;
        types_[info->name] = std::move(info);
        return ref;
    }
    const TypeInfo* find(std::string_view name) const;
    template <class T>
    const TypeInfo* of() const {
        auto it = by_type_.find(std::type_index(typeid(T)));
        return it == by_type_.end() ? nullptr : it->second;
    }
    std::vector<std::string> names() const;
    void reset_statics() const;

    // How a press of the button on an object runs (the scene layer's Button sets it), for the
    // presses a tape plays back; false when the object has no button to press.
    std::function<bool(GameObject&)> press_button;

  private:
    std::map<std::string, std::unique_ptr<TypeInfo>, std::less<>> types_;
    std::map<std::type_index, const TypeInfo*> by_type_;
};

}  // namespace snow
