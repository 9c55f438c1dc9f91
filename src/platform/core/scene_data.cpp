/*
 * Turns the text of a scene file into a checked SceneData, or throws a SceneError that names the
 * file and, once the JSON is read, the path of the bad value. Text passes a nesting check, then
 * the JSON reader, then Parser::run, which goes over the objects twice: first for ids and
 * component types, then for their contents, so a reference may point forward in the file.
 * ValueReader handles values that stand alone and Parser adds those that refer to other objects.
 * The functions at the end reuse the plain half to fill single components, which is how
 * prepare_components gives a type's prepare step its settings without building the scene.
 */
#include "platform/core/scene_data.h"

#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <set>

#include <nlohmann/json.hpp>

#include "platform/core/checksum.h"
#include "platform/core/component.h"
#include "platform/core/files.h"
#include "platform/core/log.h"
#include "platform/core/schema.h"

namespace snow {

using nlohmann::json;

// Counts brackets over the raw text, so the limit holds before any JSON tree is built. Brackets
// are counted but not matched by kind; malformed text can pass here and is refused later by
// json::parse in parse_scene.
void check_json_depth(std::string_view text, std::string_view file) {
    int depth = 0;
    bool in_string = false;
    bool escape = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (in_string) {
            // The character after a backslash is skipped whatever it is, so \" leaves the string
            // open, while in \\" the second backslash is used up and the quote closes it. Without
            // this, brackets inside strings would be counted.
            if (escape)
                escape = false;
            else if (c == '\\')
                escape = true;
            else if (c == '"')
                in_string = false;
            continue;
        }
        if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            // The count is raised before the comparison, so exactly max_json_depth levels pass and
            // the bracket that opens one more throws, with its zero-based byte offset.
            if (++depth > max_json_depth)
                throw SceneError(std::string(file) + ": byte " + std::to_string(i) +
                                 ": nested deeper than " + std::to_string(max_json_depth) +
                                 " levels");
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
}

namespace {

// Supplies the "found" half of expect()'s messages. Whole and fractional numbers share one
// wording, so 1.5 in an integer field reads "expected an integer, found a number".
std::string json_type(const json& j) {
    if (j.is_null()) return "null";
    if (j.is_boolean()) return "a boolean";
    if (j.is_number()) return "a number";
    if (j.is_string()) return "a string";
    if (j.is_array()) return "a list";
    return "an object";
}

// Reads plain values (no references); errors name `file_` and the JSON path.
class ValueReader {
  public:
    explicit ValueReader(std::string_view file) : file_(file) {}
    FieldValue plain(const json& j, const std::string& path, const FieldInfo& f) const;

    // The document root has an empty path, shown as "/". Being [[noreturn]], this can end a
    // function that returns a value, as component_link() and plain() do, and code after a call may
    // rely on the tested condition.
    [[noreturn]] void fail(const std::string& path, const std::string& what) const {
        throw SceneError(file_ + ": " + one_line((path.empty() ? "/" : path) + ": " + what));
    }
    // `wanted` is a plain character pointer, so the message text is put together only on failure
    // and a passing check builds no string for it.
    void expect(bool ok, const std::string& path, const json& j, const char* wanted) const {
        if (!ok) fail(path, std::string("expected ") + wanted + ", found " + json_type(j));
    }

    // A number that fits a float, or nothing.
    static std::optional<float> as_float(const json& j) {
        // The range is tested on the double, because converting a double beyond the float range is
        // undefined behaviour. 1e39 gives nothing, since the largest float is about 3.4e38; the
        // integer 3 is accepted and becomes 3.0f.
        if (!j.is_number()) return std::nullopt;
        const double d = j.get<double>();
        if (!std::isfinite(d) || std::fabs(d) > std::numeric_limits<float>::max())
            return std::nullopt;
        return static_cast<float>(d);
    }
    // Tells the two failures of as_float() apart: a value that is not a number gets the type
    // message, a number too large for a float gets the range message.
    float number(const json& j, const std::string& path) const {
        expect(j.is_number(), path, j, "a number");
        const std::optional<float> f = as_float(j);
        if (!f) fail(path, "number out of range");
        return *f;
    }
    std::int32_t integer(const json& j, const std::string& path) const {
        // The JSON library stores non-negative integers as unsigned, and these must be compared as
        // unsigned. Read as int64, 18446744073709551615 would turn into -1 and pass the range
        // check below.
        if (j.is_number_unsigned()) {
            auto u = j.get<std::uint64_t>();
            if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))
                fail(path, "integer out of the 32-bit range");
            return static_cast<std::int32_t>(u);
        }
        // What gets this far as an integer is negative. Numbers written with a fraction or
        // exponent are floats to the library, so 2.0 is refused here just like 2.5.
        expect(j.is_number_integer(), path, j, "an integer");
        auto v = j.get<std::int64_t>();
        if (v < std::numeric_limits<std::int32_t>::min() ||
            v > std::numeric_limits<std::int32_t>::max())
            fail(path, "integer out of the 32-bit range");
        return static_cast<std::int32_t>(v);
    }
    // Because null gives an empty string and no error, callers that need text must test for it
    // themselves, as scene() does for the scene's name and index() for the id.
    std::string string(const json& j, const std::string& path) const {
        if (j.is_null()) return {};  // an absent string reads as empty
        expect(j.is_string(), path, j, "a string");
        return j.get<std::string>();
    }
    // Element `i` of the list `j` at `path` as a number; the element's path is spelled out
    // only for an error.
    float element(const json& j, std::size_t i, const std::string& path) const {
        const json& e = j[i];
        if (e.is_number()) {
            double d = e.get<double>();
            if (std::isfinite(d) && std::fabs(d) <= std::numeric_limits<float>::max())
                return static_cast<float>(d);
        }
        // Reached only when the test above failed. number() repeats it and throws with the right
        // message, so the element's path is built just for the error.
        return number(e, path + "/" + std::to_string(i));
    }
    Vec3 vec3(const json& j, const std::string& path) const {
        // The size is checked before any element is read, so the indexing stays in bounds. Braced
        // initialisers are evaluated left to right, so of several bad elements the first one is
        // reported.
        expect(j.is_array() && j.size() == 3, path, j, "an [x, y, z] list");
        return {element(j, 0, path), element(j, 1, path), element(j, 2, path)};
    }
    Vec2 vec2(const json& j, const std::string& path) const {
        expect(j.is_array() && j.size() == 2, path, j, "an [x, y] list");
        return {element(j, 0, path), element(j, 1, path)};
    }
    Color color(const json& j, const std::string& path) const;
    // The result's element type is whatever `one` returns, so the same loop serves strings,
    // integers and links. Null elements are passed to `one` like the others and keep their
    // position: in a list of object links, null becomes a link with index -1.
    template <class One>
    auto list(const json& j, const std::string& path, const FieldInfo& f, One&& one) const {
        std::vector<std::decay_t<decltype(one(j, path))>> out;
        if (j.is_null()) return out;  // an absent list is an empty one
        expect(j.is_array(), path, j, to_string(f.kind));
        out.reserve(j.size());
        for (std::size_t i = 0; i < j.size(); ++i)
            out.push_back(one(j[i], path + "/" + std::to_string(i)));
        return out;
    }
    // The same for a list of numbers, which may be long (a scatter's placements are tens of
    // thousands): an element's path is made only for its error.
    std::vector<float> numbers(const json& j, const std::string& path, const FieldInfo& f) const {
        std::vector<float> out;
        if (j.is_null()) return out;
        expect(j.is_array(), path, j, to_string(f.kind));
        out.reserve(j.size());
        for (std::size_t i = 0; i < j.size(); ++i) {
            // number() is called only for a value as_float() refused, so there it throws and adds
            // nothing to the list.
            const std::optional<float> v = as_float(j[i]);
            out.push_back(v ? *v : number(j[i], path + "/" + std::to_string(i)));
        }
        return out;
    }

  protected:
    std::string file_;
};

// Serves one file and one call of run(). The id and type tables start empty and index() adds to
// them, so a second run over the same objects would report their ids as duplicates. Methods that
// resolve references need those tables filled first.
class Parser : public ValueReader {
  public:
    Parser(std::string_view file, const ComponentTypes& types) : ValueReader(file), types_(types) {}

    std::shared_ptr<const SceneData> run(const json& root);

  private:
    // The sections of a scene file, in the order run() reads them: the top level (returns the
    // objects list), the objects' ids and component types (so references can point anywhere
    // in the file), then each object with its shape, rect and components, and last the
    // hierarchy.
    const json& scene(const json& root, SceneData& data) const;
    void index(const json& objects);
    ObjectData object(const json& objects, std::size_t i);
    Shape shape(const json& s, const std::string& sp) const;
    UiRect rect(const json& r, const std::string& rp) const;
    ComponentData component(const json& c, const TypeInfo& t, const std::string& cp);
    void check_forest(const SceneData& data) const;

    // Gives the object's position in the file's list, or -1 for null, which means no object.
    // Callers that cannot do without a target must refuse null beforehand, because they use the
    // result as an index.
    int object_index(const json& j, const std::string& path) const {
        if (j.is_null()) return -1;
        expect(j.is_string(), path, j, "an object id");
        auto it = ids_.find(j.get<std::string>());
        if (it == ids_.end()) fail(path, "no object \"" + j.get<std::string>() + "\"");
        return it->second;
    }
    ComponentLink component_link(const json& j, const std::string& path, const FieldInfo& f);
    std::vector<BindingData> bindings(const json& j, const std::string& path);
    FieldValue value(const json& j, const std::string& path, const FieldInfo& f);
    // FieldInfo::accepts() is asked about a component instance, not a type, so one instance per
    // type is made on first use and kept for later links. These instances serve as samples and do
    // not enter the scene data.
    Component& prototype(const TypeInfo& t) {
        auto& p = prototypes_[&t];
        if (!p) p = t.make();
        return *p;
    }

    const ComponentTypes& types_;
    // Maps an id to the object's position in the file; the positions stored in links and parents
    // are these same numbers.
    std::map<std::string, int, std::less<>> ids_;
    std::vector<const json*> object_json_;
    // Entry [i][k] is the type of component k of object i, in file order. The same pair of
    // positions makes up a ComponentLink, so neither level may be reordered or have gaps.
    std::vector<std::vector<const TypeInfo*>> object_types_;
    std::map<const TypeInfo*, std::unique_ptr<Component>> prototypes_;
};

// Accepts a hex string or a list of three or four numbers; alpha is 1 when left out. Hex pairs are
// divided by 255, so "#ff8000" gives 1, about 0.502, 0 and 1. List numbers are taken as they are,
// without scaling or clamping.
Color ValueReader::color(const json& j, const std::string& path) const {
    if (j.is_string()) {
        std::string s = j.get<std::string>();
        // Reads the two digits at `at` and `at + 1`, in either letter case: "80" is 8 * 16 + 0 =
        // 128. It does not check the length itself; the test below must run before the first call.
        auto hex = [&](std::size_t at) {
            int v = 0;
            for (std::size_t k = at; k < at + 2; ++k) {
                char c = s[k];
                int d = (c >= '0' && c <= '9')   ? c - '0'
                        : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                        : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                                 : -1;
                if (d < 0) fail(path, "bad colour \"" + s + "\"");
                v = v * 16 + d;
            }
            return static_cast<float>(v) / 255.0f;
        };
        // Only lengths 7 and 9 pass, which is what keeps hex(5), and hex(7) for the longer form,
        // inside the string.
        if ((s.size() != 7 && s.size() != 9) || s[0] != '#')
            fail(path, "bad colour \"" + s + "\" (expected #rrggbb or #rrggbbaa)");
        return {hex(1), hex(3), hex(5), s.size() == 9 ? hex(7) : 1.0f};
    }
    expect(j.is_array() && (j.size() == 3 || j.size() == 4), path, j, "a colour");
    Color c{element(j, 0, path), element(j, 1, path), element(j, 2, path),
            j.size() == 4 ? element(j, 3, path) : 1.0f};
    return c;
}

// The file names just an object; the component is the first one in file order that the field
// accepts. If object 4 has two components and only the second is accepted, the link is {4, 1}.
// Adding or moving components in a file can therefore change what a link points at.
ComponentLink Parser::component_link(const json& j, const std::string& path, const FieldInfo& f) {
    int obj = object_index(j, path);
    if (obj < 0) return {};
    const auto& types = object_types_[static_cast<std::size_t>(obj)];
    // Component positions come from the table index() filled, so this works even when the target
    // object has not been read yet.
    for (std::size_t k = 0; k < types.size(); ++k)
        if (f.accepts(prototype(*types[k]))) return {obj, static_cast<int>(k)};
    fail(path, "object \"" + j.get<std::string>() + "\" has no " + f.target_type);
}

// A binding either switches an object on or off, or calls an operation on a component. Names are
// resolved to positions here, so a misspelt type, operation or object fails the load. Unlike
// list(), this refuses null in place of the list.
std::vector<BindingData> Parser::bindings(const json& j, const std::string& path) {
    expect(j.is_array(), path, j, "a list of bindings");
    std::vector<BindingData> out;
    for (std::size_t i = 0; i < j.size(); ++i) {
        std::string p = path + "/" + std::to_string(i);
        const json& b = j[i];
        expect(b.is_object(), p, b, "a binding object");
        BindingData d;
        if (b.contains("activate") || b.contains("deactivate")) {
            // With both keys present `on` is true, and the loop below then rejects "deactivate" as
            // an unknown field, so a binding cannot hold two actions.
            bool on = b.contains("activate");
            for (auto& [k, v] : b.items())
                if (k != (on ? "activate" : "deactivate")) fail(p + "/" + k, "unknown field");
            d.kind = on ? BindingData::Kind::activate : BindingData::Kind::deactivate;
            const json& target = b.at(on ? "activate" : "deactivate");
            // Must come before object_index(), which would accept null and return -1, leaving a
            // binding without a target.
            if (target.is_null()) fail(p, "a binding needs an object");
            d.object.object = object_index(target, p + (on ? "/activate" : "/deactivate"));
            out.push_back(d);
            continue;
        }
        if (!b.contains("call")) fail(p, "expected \"call\", \"activate\" or \"deactivate\"");
        for (auto& [k, v] : b.items())
            if (k != "call" && k != "on" && k != "arg") fail(p + "/" + k, "unknown field");
        std::string call = string(b.at("call"), p + "/call");
        // The split is at the first dot, so "A.b.c" means operation "b.c" of type "A". An empty
        // part on either side is not checked for here; it goes to the lookups below like any other
        // name.
        auto dot = call.find('.');
        if (dot == std::string::npos) fail(p + "/call", "expected \"Type.operation\"");
        const TypeInfo* type = types_.find(call.substr(0, dot));
        if (!type) fail(p + "/call", "unknown component type \"" + call.substr(0, dot) + "\"");
        std::string opname = call.substr(dot + 1);
        const OpInfo* op = type->op(opname);
        if (!op) fail(p + "/call", type->name + " has no operation \"" + opname + "\"");
        d.kind = BindingData::Kind::call;
        d.op = type->op_index(opname);
        // The argument must be present exactly when the operation takes one. A superfluous "arg"
        // is an error too, so it cannot be dropped unnoticed.
        if (op->takes_int) {
            if (!b.contains("arg")) fail(p, type->name + "." + opname + " takes an int \"arg\"");
            d.arg = integer(b.at("arg"), p + "/arg");
        } else if (b.contains("arg")) {
            fail(p + "/arg", type->name + "." + opname + " takes no argument");
        }
        // Null is refused together with a missing key, because the index from object_index() is
        // used to look up the object's types below and must not be -1.
        if (!b.contains("on") || b.at("on").is_null()) fail(p, "a call binding needs \"on\"");
        int obj = object_index(b.at("on"), p + "/on");
        const auto& types = object_types_[static_cast<std::size_t>(obj)];
        int found = -1;
        // The type must be the very one named in "call", compared by its TypeInfo address;
        // component_link() instead goes by what a field accepts. If the object has several
        // components of that type, the first is taken.
        for (std::size_t k = 0; k < types.size(); ++k)
            if (types[k] == type) {
                found = static_cast<int>(k);
                break;
            }
        if (found < 0)
            fail(p + "/on",
                 "object \"" + b.at("on").get<std::string>() + "\" has no " + type->name);
        d.target = {obj, found};
        out.push_back(d);
    }
    return out;
}

// Converts by the field's declared kind, not by what the JSON happens to hold. Kinds that refer to
// objects or components fall to the default case and fail, since this class has no table of ids.
FieldValue ValueReader::plain(const json& j, const std::string& path, const FieldInfo& f) const {
    switch (f.kind) {
        case FieldKind::boolean:
            expect(j.is_boolean(), path, j, "a boolean");
            return j.get<bool>();
        case FieldKind::int32:
            return integer(j, path);
        case FieldKind::float32:
            return number(j, path);
        case FieldKind::string:
            return string(j, path);
        case FieldKind::vec3:
            return vec3(j, path);
        case FieldKind::color:
            return color(j, path);
        case FieldKind::string_list:
            return list(j, path, f,
                        [&](const json& e, const std::string& p) { return string(e, p); });
        case FieldKind::float_list:
            return numbers(j, path, f);
        case FieldKind::int_list:
            return list(j, path, f,
                        [&](const json& e, const std::string& p) { return integer(e, p); });
        case FieldKind::structured: {
            std::string sub;
            std::string error;
            // The structured parser reports its place relative to this value. `sub` is appended to
            // the field's path, so the message points inside the value and not just at the field.
            auto v = f.parse_structured(j, &sub, &error);
            if (!v) fail(path + sub, error);
            return v;
        }
        default:
            fail(path, std::string("a field of references (") + to_string(f.kind) + ")");
    }
}

// Takes the reference kinds itself and hands the others to plain(). A new reference kind needs a
// case here and one in is_plain().
FieldValue Parser::value(const json& j, const std::string& path, const FieldInfo& f) {
    switch (f.kind) {
        case FieldKind::object:
            return ObjectLink{object_index(j, path)};
        case FieldKind::object_list:
            return list(j, path, f, [&](const json& e, const std::string& p) {
                return ObjectLink{object_index(e, p)};
            });
        case FieldKind::component:
            return component_link(j, path, f);
        case FieldKind::component_list:
            return list(j, path, f, [&](const json& e, const std::string& p) {
                return component_link(e, p, f);
            });
        case FieldKind::bindings:
            return bindings(j, path);
        default:
            return plain(j, path, f);
    }
}

std::shared_ptr<const SceneData> Parser::run(const json& root) {
    auto data = std::make_shared<SceneData>();
    const json& objects = scene(root, *data);
    // Must finish for the whole list before the first object() call: object 0 may name object 10
    // as its parent or bind to one of its components, and both the id and the types are looked up
    // then.
    index(objects);
    data->objects.reserve(objects.size());
    for (std::size_t i = 0; i < objects.size(); ++i)
        data->objects.push_back(object(objects, i));
    // Parents may point forward, so cycles can be looked for only once the last object has been
    // read.
    check_forest(*data);
    return data;
}

// The returned reference points into `root`, which must stay alive while the objects are read.
// Unknown keys are refused before missing ones are looked for, so a misspelt "objects" is reported
// under the name it has in the file.
const json& Parser::scene(const json& root, SceneData& data) const {
    expect(root.is_object(), "", root, "an object");
    for (auto& [k, v] : root.items())
        if (k != "scene" && k != "objects") fail("/" + k, "unknown field");
    if (!root.contains("scene")) fail("", "missing \"scene\" (the scene's name)");
    data.name = string(root.at("scene"), "/scene");
    if (data.name.empty()) fail("/scene", "the scene needs a name");
    if (!root.contains("objects")) fail("", "missing \"objects\"");
    const json& objects = root.at("objects");
    expect(objects.is_array(), "/objects", objects, "a list of objects");
    return objects;
}

// Besides filling the tables, this checks what object() later takes for granted: that entries are
// objects with a name, that "components" is a list, and that each component has a known type.
void Parser::index(const json& objects) {
    for (std::size_t i = 0; i < objects.size(); ++i) {
        std::string p = "/objects/" + std::to_string(i);
        const json& o = objects[i];
        expect(o.is_object(), p, o, "an object");
        if (!o.contains("name")) fail(p, "missing \"name\"");
        std::string name = string(o.at("name"), p + "/name");
        // The name serves as the id when no "id" key is present, so objects may share a name if
        // their ids differ. An "id" that is there but empty or null does not fall back to the
        // name; it is refused.
        std::string id = o.contains("id") ? string(o.at("id"), p + "/id") : name;
        if (id.empty()) fail(p, "an object needs a name or an id");
        // Explicit ids and names used as ids share one table, so an id can also clash with another
        // object's name. The error points at whichever key supplied the id.
        if (!ids_.emplace(id, static_cast<int>(i)).second)
            fail(p + (o.contains("id") ? "/id" : "/name"), "duplicate id \"" + id + "\"");
        object_json_.push_back(&o);
        std::vector<const TypeInfo*> types;
        if (o.contains("components")) {
            const json& cs = o.at("components");
            expect(cs.is_array(), p + "/components", cs, "a list of components");
            for (std::size_t k = 0; k < cs.size(); ++k) {
                std::string cp = p + "/components/" + std::to_string(k);
                expect(cs[k].is_object(), cp, cs[k], "a component object");
                if (!cs[k].contains("type")) fail(cp, "missing \"type\"");
                std::string tn = string(cs[k].at("type"), cp + "/type");
                const TypeInfo* t = types_.find(tn);
                if (!t) fail(cp + "/type", "unknown component type \"" + tn + "\"");
                types.push_back(t);
            }
        }
        // Added even when the object has no components; skipping it would shift the entries of the
        // objects that follow.
        object_types_.push_back(std::move(types));
    }
}

ObjectData Parser::object(const json& objects, std::size_t i) {
    // The fields are found in one pass over the object and read in a fixed order, so the
    // problem reported first does not depend on the order of the file's keys.
    enum Key {
        id,
        name,
        tag,
        active,
        parent,
        position,
        rotation,
        scale,
        // The trailing underscore here and on the next one keeps these enumerators from hiding the
        // member functions shape() and rect(), which are called below.
        shape_,
        rect_,
        // Must stay last: the array of found fields is sized components + 1, which is 11 slots,
        // one per key.
        components
    };
    static const std::map<std::string, Key, std::less<>> object_keys = {{"id", id},
                                                                        {"name", name},
                                                                        {"tag", tag},
                                                                        {"active", active},
                                                                        {"parent", parent},
                                                                        {"position", position},
                                                                        {"rotation", rotation},
                                                                        {"scale", scale},
                                                                        {"shape", shape_},
                                                                        {"rect", rect_},
                                                                        {"components", components}};
    std::string p = "/objects/" + std::to_string(i);
    const json& o = objects[i];
    // The empty braces set the slots to null, and null is how an absent key is recognised below.
    // The pointers refer into the parsed JSON; nothing is copied.
    std::array<const json*, components + 1> field{};
    for (auto it = o.begin(); it != o.end(); ++it) {
        auto known = object_keys.find(it.key());
        if (known == object_keys.end()) fail(p + "/" + it.key(), "unknown field");
        field[known->second] = &*it;
    }
    ObjectData od;
    // Dereferenced without a test because index() has already refused objects without a name. The
    // id on the next line follows the same rule as there, so it matches the key in the id table.
    od.name = string(*field[name], p + "/name");
    od.id = field[id] ? string(*field[id], p + "/id") : od.name;
    if (field[tag]) od.tag = string(*field[tag], p + "/tag");
    if (const json* a = field[active]) {
        expect(a->is_boolean(), p + "/active", *a, "a boolean");
        od.active = a->get<bool>();
    }
    // A null parent gives -1, which check_forest() takes as the top of a hierarchy.
    if (field[parent]) od.parent = object_index(*field[parent], p + "/parent");
    if (field[position]) od.position = vec3(*field[position], p + "/position");
    // The file holds three Euler angles, while the object keeps the quaternion made from them.
    if (field[rotation]) od.rotation = Quat::euler(vec3(*field[rotation], p + "/rotation"));
    if (field[scale]) od.scale = vec3(*field[scale], p + "/scale");
    if (field[shape_]) od.shape = shape(*field[shape_], p + "/shape");
    if (field[rect_]) od.rect = rect(*field[rect_], p + "/rect");
    if (const json* cs = field[components]) {
        od.components.reserve(cs->size());
        // Component k here is component k in index(), so its type is taken from the table and not
        // looked up by name again.
        for (std::size_t k = 0; k < cs->size(); ++k)
            od.components.push_back(
                component((*cs)[k], *object_types_[i][k], p + "/components/" + std::to_string(k)));
    }
    return od;
}

// Keys that are absent leave the Shape's initial values in place, so a shape may give just a kind,
// or just a colour.
Shape Parser::shape(const json& s, const std::string& sp) const {
    expect(s.is_object(), sp, s, "a shape object");
    Shape shape;
    for (auto& [k, v] : s.items()) {
        if (k == "kind") {
            static const std::map<std::string, Shape::Kind, std::less<>> kinds = {
                {"none", Shape::Kind::none},         {"box", Shape::Kind::box},
                {"cylinder", Shape::Kind::cylinder}, {"sphere", Shape::Kind::sphere},
                {"plane", Shape::Kind::plane},       {"terrain", Shape::Kind::terrain}};
            auto it = kinds.find(string(v, sp + "/kind"));
            if (it == kinds.end()) fail(sp + "/kind", "unknown shape \"" + v.dump() + "\"");
            shape.kind = it->second;
        } else if (k == "size") {
            shape.size = vec3(v, sp + "/size");
        } else if (k == "color") {
            shape.color = color(v, sp + "/color");
        } else {
            fail(sp + "/" + k, "unknown field");
        }
    }
    return shape;
}

UiRect Parser::rect(const json& r, const std::string& rp) const {
    expect(r.is_object(), rp, r, "a rect object");
    UiRect rect;
    // The JSON library iterates keys in sorted order, so "anchor" comes before "anchor_max" and
    // "anchor_min", wherever they stand in the file. "anchor" sets both corners and a specific key
    // then overrides its own: anchor [0, 0] with anchor_max [1, 1] gives corners [0, 0] and [1,
    // 1].
    for (auto& [k, v] : r.items()) {
        if (k == "anchor_min")
            rect.anchor_min = vec2(v, rp + "/" + k);
        else if (k == "anchor_max")
            rect.anchor_max = vec2(v, rp + "/" + k);
        else if (k == "offset_min")
            rect.offset_min = vec2(v, rp + "/" + k);
        else if (k == "offset_max")
            rect.offset_max = vec2(v, rp + "/" + k);
        else if (k == "anchor")
            rect.anchor_min = rect.anchor_max = vec2(v, rp + "/" + k);
        else
            fail(rp + "/" + k, "unknown field");
    }
    return rect;
}

// Records just the fields the file mentions; one left out gets no entry. The result keeps pointers
// to the type and field descriptions, so these must outlive the scene data.
ComponentData Parser::component(const json& c, const TypeInfo& t, const std::string& cp) {
    ComponentData cd;
    cd.type = &t;
    for (auto& [key, v] : c.items()) {
        if (key == "type") continue;
        // Handled before the field lookup because it belongs to the component entry as such; a
        // type's own field called "enabled" could not be reached from a file.
        if (key == "enabled") {
            expect(v.is_boolean(), cp + "/enabled", v, "a boolean");
            cd.enabled = v.get<bool>();
            continue;
        }
        const FieldInfo* f = t.field(key);
        if (!f) fail(cp + "/" + key, t.name + " has no field \"" + key + "\"");
        cd.values.emplace_back(f, value(v, cp + "/" + key, *f));
    }
    return cd;
}

// The hierarchy must be a forest. Each object is walked over once (a long chain of parents
// must not cost its length squared): 1 while on the current walk, 2 once known to reach a root.
void Parser::check_forest(const SceneData& data) const {
    // With parents 0 to 1 to 2 to none, the first walk marks all three and runs off the top, then
    // they become 2, and the walks from 1 and 2 stop at once. With 0 to 1 to 0, the walk comes
    // back to an object marked 1, which is a cycle; so does an object that is its own parent.
    std::vector<char> state(data.objects.size(), 0);
    auto parent_of = [&](int o) { return data.objects[static_cast<std::size_t>(o)].parent; };
    for (std::size_t i = 0; i < data.objects.size(); ++i) {
        int o = static_cast<int>(i);
        for (; o >= 0 && state[static_cast<std::size_t>(o)] == 0; o = parent_of(o))
            state[static_cast<std::size_t>(o)] = 1;
        // No 1 is left over from an earlier walk, since each walk either throws or turns its marks
        // into 2. Meeting a 1 therefore means this walk has met itself. The path in the error
        // names the object the walk started from.
        if (o >= 0 && state[static_cast<std::size_t>(o)] == 1)
            fail("/objects/" + std::to_string(i) + "/parent", "the parents form a cycle");
        for (o = static_cast<int>(i); o >= 0 && state[static_cast<std::size_t>(o)] == 1;
             o = parent_of(o))
            state[static_cast<std::size_t>(o)] = 2;
    }
}

}  // namespace

// The kinds listed here must match those Parser::value() resolves itself. Others count as plain by
// default, so a reference kind missing from this list would be sent to store_plain_field().
bool is_plain(FieldKind kind) {
    switch (kind) {
        case FieldKind::object:
        case FieldKind::object_list:
        case FieldKind::component:
        case FieldKind::component_list:
        case FieldKind::bindings:
            return false;
        default:
            return true;
    }
}

// `j` is the field's value itself, not the object around it. `where` takes the place of the file
// name in errors, and reference kinds throw because no scene is at hand to resolve them.
FieldValue read_plain_field(const json& j, const FieldInfo& f, std::string_view where) {
    return ValueReader(where).plain(j, "/" + f.name, f);
}

// The address is untyped and the cast follows the type held in `value`, so the value must have
// been read for this same field; a mismatch would write the wrong type into the component. Links
// and bindings match no branch and leave the component unchanged.
void store_plain_field(Component& c, const FieldInfo& f, const FieldValue& value) {
    void* addr = f.address(c);
    const char* name = f.qualified.c_str();
    std::visit(
        [&](const auto& v) {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, std::vector<std::string>> ||
                          std::is_same_v<V, std::vector<float>> ||
                          std::is_same_v<V, std::vector<std::int32_t>>) {
                auto* list = static_cast<ValueList<typename V::value_type>*>(addr);
                list->items = v;
                list->name_ = name;
            } else if constexpr (std::is_same_v<V, bool> || std::is_same_v<V, std::int32_t> ||
                                 std::is_same_v<V, float> || std::is_same_v<V, std::string> ||
                                 std::is_same_v<V, Vec3> || std::is_same_v<V, Color>) {
                *static_cast<V*>(addr) = v;
            } else if constexpr (std::is_same_v<V, std::shared_ptr<const StructuredValue>>) {
                // The pointer is followed without a test; plain() keeps this valid by failing when
                // the structured parser returns nothing.
                f.assign_structured(c, *v);
            }
        },
        value);
}

std::shared_ptr<const SceneData> parse_scene(std::string_view text, std::string_view file,
                                             const ComponentTypes& types) {
    check_json_depth(text, file);
    json root;
    // parse_error derives from json::exception, so its handler has to come first or the byte
    // position would be lost. Both are turned into SceneError, which leaves callers one type to
    // catch for a bad scene.
    try {
        root = json::parse(text);
    } catch (const json::parse_error& e) {
        throw SceneError(std::string(file) + ": not valid JSON at byte " + std::to_string(e.byte));
    } catch (const json::exception& e) {
        // A number past the double range (1e999) comes as out_of_range, not as a parse error.
        throw SceneError(std::string(file) + ": not valid JSON (" +
                         (e.id == 406 ? std::string("a number out of range")
                                      : "reader error " + std::to_string(e.id)) +
                         ")");
    }
    return Parser(file, types).run(root);
}

std::shared_ptr<const SceneData> load_scene_file(const std::filesystem::path& path,
                                                 const ComponentTypes& types) {
    // A pipe or a device in a scene's place must not hang the load.
    constexpr std::size_t max_size = std::size_t{64} << 20;
    // The limit is 64 * 1048576 = 67108864 bytes. Failures are reported with the file's name
    // alone, without its directory.
    const FileText file = read_regular_file(path, max_size);
    const std::string name = path.filename().string();
    if (file.state != FileText::State::read) throw SceneError(name + ": " + file.error);
    // Casting away const is allowed because run() created the object as non-const, and nobody else
    // holds it yet. The checksum covers the raw text, so a change in white space alters it too; a
    // scene from parse_scene() alone does not get one set here.
    auto data = std::const_pointer_cast<SceneData>(parse_scene(file.text, name, types));
    // Replays name the scene data they were made on (docs/replays.md).
    data->checksum = checksum64(file.text);
    return data;
}

// Runs each type's prepare step on a temporary component filled from the scene data. Inactive
// objects and disabled components are included, and a type used several times is prepared once per
// component, since their values may differ.
void prepare_components(const SceneData& data, const std::filesystem::path& data_dir) {
    for (const ObjectData& od : data.objects)
        for (const ComponentData& cd : od.components) {
            if (!cd.type->prepare) continue;
            auto c = cd.type->make();
            // Reference fields are left as make() set them, because the objects they point to do
            // not exist yet; a prepare step must not depend on them. The component is destroyed
            // after its turn, so results kept only inside it are lost.
            for (const auto& [field, value] : cd.values)
                if (is_plain(field->kind)) store_plain_field(*c, *field, value);
            cd.type->prepare(*c, data_dir);
        }
}

}  // namespace snow
