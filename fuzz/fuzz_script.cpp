// Scenario scripts: parse_script either returns commands or throws a ScriptError that starts
// with "FILE:LINE: ". JSON given to `set` must stay within the scene loader's nesting limit:
// the runner hands it to the same readers.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/game_types.h"
#include "app/scenario.h"
#include "platform/core/engine.h"
#include "platform/core/scene_data.h"
#include "platform/core/schema.h"

namespace {

// Feeds arbitrary bytes to parse_script and aborts the process when the outcome breaks the
// parser's contract, so that the failing input is reported as a crash. The entry point counts the
// input's lines, parses them against one shared set of component types and build settings, then
// checks either the returned commands or the text of the thrown ScriptError. A script refused with
// a well-formed message is a normal result.
constexpr std::string_view file_name = "fuzz.scn";

[[noreturn]] void broken(const char* what, std::string_view detail = {}) {
    // The view need not end in a null byte, so its length goes to fprintf as the precision.
    std::fprintf(stderr, "fuzz_script: %s: %.*s\n", what, static_cast<int>(detail.size()),
                 detail.data());
    std::abort();
}

const snow::ComponentTypes& types() {
    // Filled on the first input and reused by later ones, so the registration runs once per
    // process.
    static const snow::ComponentTypes all = [] {
        snow::ComponentTypes t;
        register_all_types(t);
        return t;
    }();
    return all;
}

// The scenes of data/build.json; the parser checks scene names against them.
const snow::BuildSettings& build() {
    static const snow::BuildSettings settings = [] {
        snow::BuildSettings b;
        b.scenes = {"splash", "mainscen7", "GamePlaySnow"};
        return b;
    }();
    return settings;
}

// Iterative: a value nested too deep is what this looks for.
int json_depth(const nlohmann::json& root) {
    int deepest = 0;
    std::vector<std::pair<const nlohmann::json*, int>> todo{{&root, 1}};
    while (!todo.empty()) {
        const auto [j, depth] = todo.back();
        todo.pop_back();
        // Scalars add no level: 5 gives 0, [] gives 1 and {"a":[1]} gives 2.
        if (!j->is_structured()) continue;
        deepest = std::max(deepest, depth);
        for (const auto& child : *j)
            todo.emplace_back(&child, depth + 1);
    }
    return deepest;
}

bool has_line_prefix(std::string_view what, std::size_t lines) {
    const std::string prefix = std::string(file_name) + ":";
    if (!what.starts_with(prefix)) return false;
    what.remove_prefix(prefix.size());
    std::size_t line = 0, digits = 0;
    // Ten digits cannot overflow a 64-bit size_t; an eleventh stays unread and fails the ": " test
    // below.
    while (digits < what.size() && what[digits] >= '0' && what[digits] <= '9' && digits < 10)
        line = line * 10 + static_cast<std::size_t>(what[digits++] - '0');
    return digits > 0 && line >= 1 && line <= lines && what.substr(digits).starts_with(": ");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // The last line may lack a newline, hence the 1: "a\nb" has two lines, empty input has one.
    const auto lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
    try {
        const Script script = parse_script(text, std::string(file_name), types(), build());
        for (const auto& c : script.commands) {
            if (c.line < 1 || static_cast<std::size_t>(c.line) > lines) broken("bad line number");
            if (c.verb.empty()) broken("command without a verb");
            if (json_depth(c.value) > snow::max_json_depth)
                broken("set took JSON nested deeper than the scene loader allows");
        }
    } catch (const ScriptError& e) {
        // Other exception types are not caught here, so they end the run as a crash too.
        const std::string_view what = e.what();
        if (!has_line_prefix(what, lines)) broken("error without FILE:LINE", what);
    }
    return 0;
}
