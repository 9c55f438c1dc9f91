// build.json: BuildSettings::parse either returns a build the engine can use as it is (scenes
// in a non-empty list of plain, distinct names; a UI reference of two sizes above 0 that a
// float holds) or throws a one-line std::runtime_error naming the file. Any other exception is
// a bug: Session::open reports only that kind as bad game data.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/core/engine.h"

namespace {

[[noreturn]] void broken(const char* what, std::string_view detail = {}) {
    const std::string shown(detail);
    std::fprintf(stderr, "fuzz_build: %s: %s\n", what, shown.c_str());
    std::abort();
}

bool usable_size(float v) {
    return std::isfinite(v) && v > 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::filesystem::path where = "data/build.json";
    try {
        const auto build = snow::BuildSettings::parse(text, where);
        if (build.scenes.empty()) broken("no scenes");
        std::set<std::string> seen;
        for (const auto& name : build.scenes) {
            if (name.empty() || name.find_first_of("/\\") != std::string::npos ||
                name.starts_with("."))
                broken("a scene name that is not a plain name", name);
            if (!seen.insert(name).second) broken("a scene twice", name);
            if (build.index_of(name) < 0) broken("a scene not found by name", name);
        }
        if (!usable_size(build.ui_reference.x) || !usable_size(build.ui_reference.y))
            broken("a UI reference that cannot be used");
        if (build.scene_dir != std::filesystem::path("data/scenes"))
            broken("scenes looked for elsewhere", build.scene_dir.string());
    } catch (const std::runtime_error& e) {
        // One line, naming the file first: it is printed as it is.
        const std::string_view what = e.what();
        if (!what.starts_with("build.json: ")) broken("error without file", what);
        if (what.find('\n') != std::string_view::npos) broken("error over two lines", what);
    }
    return 0;
}
