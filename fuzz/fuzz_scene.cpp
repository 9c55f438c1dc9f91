// Scene files: parse_scene either returns data whose indices all point inside the scene, or
// throws a one-line SceneError. Anything else (another exception, a crash) is a bug.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <type_traits>
#include <variant>

#include "app/game_types.h"
#include "platform/core/scene_data.h"
#include "platform/core/schema.h"

namespace {

// Goes into parse_scene and is looked for again at the start of the error text, so both sides must
// use this one constant.
constexpr std::string_view file_name = "fuzz.json";

// Aborts instead of throwing, so the catch in the entry point can't swallow a failed check and the
// fuzzer records the input as a crash. The length goes in with %.*s because a string_view need not
// end in a null byte.
[[noreturn]] void broken(const char* what, std::string_view detail = {}) {
    std::fprintf(stderr, "fuzz_scene: %s: %.*s\n", what, static_cast<int>(detail.size()),
                 detail.data());
    std::abort();
}

const snow::ComponentTypes& types() {
    // Built on the first call and shared by every later input, so registration runs once per
    // process.
    static const snow::ComponentTypes all = [] {
        snow::ComponentTypes t;
        register_all_types(t);
        return t;
    }();
    return all;
}

// The instantiation step indexes with these without checking again.
void check_links(const snow::SceneData& scene) {
    // Signed on purpose: against an unsigned size, an index of -1 would convert to a huge number
    // and fail the test below.
    const auto objects = static_cast<int>(scene.objects.size());
    // -1 stands for no object. With 3 objects, -1 to 2 pass and 3 fails.
    auto object_ok = [&](int i) { return i >= -1 && i < objects; };
    auto link_ok = [&](const snow::ComponentLink& l) {
        // An empty link has -1 in both halves; object -1 with component 0 is refused. The object's
        // range is tested before its component list is fetched, as a bad index would read outside
        // the vector.
        if (l.object == -1) return l.component == -1;
        if (l.object < 0 || l.object >= objects) return false;
        const auto& cs = scene.objects[static_cast<std::size_t>(l.object)].components;
        return l.component >= 0 && l.component < static_cast<int>(cs.size());
    };
    for (const auto& o : scene.objects) {
        if (!object_ok(o.parent)) broken("parent out of range", o.name);
        for (const auto& c : o.components) {
            if (!c.type) broken("component without a type", o.name);
            for (const auto& [field, value] : c.values) {
                if (!field) broken("value without a field", o.name);
                // Value types without an index match no branch and pass unchecked; an empty list
                // passes too.
                std::visit(
                    [&](const auto& v) {
                        using V = std::decay_t<decltype(v)>;
                        if constexpr (std::is_same_v<V, snow::ObjectLink>) {
                            if (!object_ok(v.object)) broken("object link out of range");
                        } else if constexpr (std::is_same_v<V, std::vector<snow::ObjectLink>>) {
                            for (const auto& l : v)
                                if (!object_ok(l.object)) broken("object link out of range");
                        } else if constexpr (std::is_same_v<V, snow::ComponentLink>) {
                            if (!link_ok(v)) broken("component link out of range");
                        } else if constexpr (std::is_same_v<V, std::vector<snow::ComponentLink>>) {
                            for (const auto& l : v)
                                if (!link_ok(l)) broken("component link out of range");
                        } else if constexpr (std::is_same_v<V, std::vector<snow::BindingData>>) {
                            for (const auto& b : v) {
                                // Both helpers accept -1, but a binding must have a real target,
                                // hence the extra test for 0 or above. Only the member that kind
                                // selects is looked at.
                                const bool ok =
                                    b.kind == snow::BindingData::Kind::call
                                        ? b.target.object >= 0 && link_ok(b.target)
                                        : b.object.object >= 0 && object_ok(b.object.object);
                                if (!ok) broken("binding target out of range");
                            }
                        }
                    },
                    value);
            }
        }
    }
}

}  // namespace

// Accepted and refused scenes both return 0. An exception other than SceneError leaves this
// function uncaught, which ends the process and so counts as a finding.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        const auto scene = snow::parse_scene(text, file_name, types());
        if (!scene) broken("null scene");
        check_links(*scene);
    } catch (const snow::SceneError& e) {
        // One line, naming the file first: it goes into the log as it is.
        const std::string_view what = e.what();
        if (!what.starts_with(std::string(file_name) + ": ")) broken("error without file", what);
        if (what.find('\n') != std::string_view::npos) broken("error over two lines", what);
    }
    return 0;
}
