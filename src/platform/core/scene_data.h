// Scene files (data/scenes/*.json) parsed and validated into plain data. Parsing touches no
// engine state, so the asynchronous load runs it on a worker thread; building the objects
// from validated data cannot fail.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "platform/core/math.h"
#include "platform/core/object.h"

namespace snow {

class ComponentTypes;
struct StructuredValue;
struct TypeInfo;
struct FieldInfo;
enum class FieldKind;

// One line: "<file>: <json path>: <what>".
class SceneError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct ObjectLink {
    int object = -1;  // index into SceneData::objects, -1 for null
};
struct ComponentLink {
    int object = -1;     // -1 for null
    int component = -1;  // index into that object's components
};
struct BindingData {
    enum class Kind { call, activate, deactivate };
    Kind kind = Kind::call;
    ComponentLink target;  // call
    ObjectLink object;     // activate / deactivate
    std::uint32_t op = 0;
    std::int32_t arg = 0;
};

using FieldValue =
    std::variant<bool, std::int32_t, float, std::string, Vec3, Color, std::vector<std::string>,
                 std::vector<float>, std::vector<std::int32_t>, ObjectLink, std::vector<ObjectLink>,
                 ComponentLink, std::vector<ComponentLink>, std::vector<BindingData>,
                 std::shared_ptr<const StructuredValue>>;

struct ComponentData {
    const TypeInfo* type = nullptr;
    bool enabled = true;
    std::vector<std::pair<const FieldInfo*, FieldValue>> values;
};

struct ObjectData {
    std::string id;
    std::string name;
    std::string tag;
    bool active = true;
    int parent = -1;
    Vec3 position{};
    Quat rotation{};
    Vec3 scale{1, 1, 1};
    Shape shape;
    std::optional<UiRect> rect;
    std::vector<ComponentData> components;
};

struct SceneData {
    std::string name;
    std::vector<ObjectData> objects;  // file order; siblings keep it
    std::uint64_t checksum = 0;       // of the file's bytes (core/checksum.h), 0 for a text
};

// Nesting deeper than this is refused before parsing (no stack overflow on hostile input).
constexpr int max_json_depth = 64;
// Throws SceneError naming the place when `text` nests deeper than max_json_depth.
void check_json_depth(std::string_view text, std::string_view file);

class Component;

// Fields that hold plain values (no references, no bindings).
bool is_plain(FieldKind kind);
// A value for a plain field from JSON (the runner's `set`); throws SceneError naming `where`.
FieldValue read_plain_field(const nlohmann::json& j, const FieldInfo& f, std::string_view where);
void store_plain_field(Component& c, const FieldInfo& f, const FieldValue& value);

// `file` is the name used in error lines (the file name, not a full path).
std::shared_ptr<const SceneData> parse_scene(std::string_view text, std::string_view file,
                                             const ComponentTypes& types);
std::shared_ptr<const SceneData> load_scene_file(const std::filesystem::path& path,
                                                 const ComponentTypes& types);
// The components' own work ahead (TypeInfo::prepare: the ground's heights), each from a
// component holding its plain fields as the scene file gives them; `data_dir` is the player's.
void prepare_components(const SceneData& data, const std::filesystem::path& data_dir);

}  // namespace snow
