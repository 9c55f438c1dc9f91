// open_window for the game binary built with the desktop backend: the backend is a module of
// its own (snowhaul-window.so), opened at the first window. A headless run, a replay's proof
// and the checking process never open it, and so never load SDL, OpenGL, ImGui and the
// libraries they bring. The module finds the engine in this binary, which exports it.
#include <dlfcn.h>

#include <filesystem>
#include <mutex>
#include <system_error>
#include <vector>

#include "app/build_config.h"
#include "app/window.h"

namespace fs = std::filesystem;

namespace {

// Beside the binary (the build tree), then where `cmake --install` put it, seen from the
// installed binary (a prefix moved or a DESTDIR) and at the configured path.
std::vector<fs::path> module_places() {
    std::vector<fs::path> places;
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        places.push_back(exe.parent_path() / window_module_name);
        places.push_back(
            (exe.parent_path() / build_config::modules_from_binary / window_module_name)
                .lexically_normal());
    }
    places.push_back(fs::path(build_config::installed_modules) / window_module_name);
    return places;
}

struct Module {
    OpenWindow open = nullptr;
    std::string error;
};

Module load_module() {
    Module m;
    std::string tried;
    for (const fs::path& place : module_places()) {
        if (!fs::exists(place)) {
            tried += (tried.empty() ? "" : ", ") + place.string();
            continue;
        }
        // Kept open to the process's end: the backend's code and its libraries' threads run
        // until then.
        void* handle = dlopen(place.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            const char* why = dlerror();
            m.error = "the window module " + place.string() +
                      " cannot be loaded: " + (why ? why : "unknown error");
            return m;
        }
        const void* entry = dlsym(handle, "snowhaul_open_window");
        if (!entry) {
            m.error = "the window module " + place.string() + " has no entry";
            return m;
        }
        m.open = *static_cast<const OpenWindow*>(entry);
        return m;
    }
    m.error = "no window module (" + std::string(window_module_name) + ") in " + tried;
    return m;
}

}  // namespace

std::unique_ptr<Window> open_window(const WindowOptions& options, snow::Log& log,
                                    std::string* error) {
    static std::once_flag once;
    static Module module;
    std::call_once(once, [] { module = load_module(); });
    if (!module.open) {
        *error = module.error + " (--headless plays without a window)";
        return nullptr;
    }
    return module.open(options, log, error);
}
