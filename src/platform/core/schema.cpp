/*
 * Words field kinds as phrases and finds component types, their fields and their operations by
 * name.
 */
#include "platform/core/schema.h"

namespace snow {

const char* to_string(FieldKind kind) {
    switch (kind) {
        case FieldKind::boolean:
            return "a boolean";
        case FieldKind::int32:
            return "a 32-bit integer";
        case FieldKind::float32:
            return "a number";
        case FieldKind::string:
            return "a string";
        case FieldKind::vec3:
            return "an [x, y, z] array";
        case FieldKind::color:
            return "a colour (\"#rrggbb[aa]\" or [r, g, b, a])";
        case FieldKind::string_list:
            return "a list of strings";
        case FieldKind::float_list:
            return "a list of numbers";
        case FieldKind::int_list:
            return "a list of integers";
        case FieldKind::object:
            return "an object id";
        case FieldKind::object_list:
            return "a list of object ids";
        // Same words as FieldKind::object, so the text alone does not tell the two kinds apart.
        case FieldKind::component:
            return "an object id";
        case FieldKind::component_list:
            return "a list of object ids";
        case FieldKind::bindings:
            return "a list of bindings";
        case FieldKind::structured:
            return "a structured value";
    }
    // Reached only by a value that matches no enumerator, such as one cast from an integer.
    return "?";
}

const FieldInfo* TypeInfo::field(std::string_view n) const {
    // Schema appends without checking for duplicates; of two fields with one name, the first
    // declared wins.
    for (auto& f : fields)
        if (f.name == n) return &f;
    return nullptr;
}

const OpInfo* TypeInfo::op(std::string_view n) const {
    // An unknown name gives ops.size(), which fails the bound check: with 3 operations, 3 < 3 is
    // false and the result is null.
    auto i = op_index(n);
    return i < ops.size() ? &ops[i] : nullptr;
}

std::uint32_t TypeInfo::op_index(std::string_view n) const {
    for (std::uint32_t i = 0; i < ops.size(); ++i)
        if (ops[i].name == n) return i;
    // One past the last index, so compare with ops.size() before indexing.
    return static_cast<std::uint32_t>(ops.size());
}

const TypeInfo* ComponentTypes::find(std::string_view name) const {
    auto it = types_.find(name);
    // The map holds each TypeInfo by unique_ptr, so adding other types leaves this pointer valid.
    return it == types_.end() ? nullptr : it->second.get();
}

std::vector<std::string> ComponentTypes::names() const {
    std::vector<std::string> out;
    // Map order: sorted by name, not by registration.
    for (auto& [name, info] : types_)
        out.push_back(name);
    return out;
}

void ComponentTypes::reset_statics() const {
    // The hook is empty unless the type called Schema::statics, and calling an empty std::function
    // throws.
    for (auto& [name, info] : types_)
        if (info->reset_statics) info->reset_statics();
}

}  // namespace snow
