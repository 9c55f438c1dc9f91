// The game's window as a run sees it: the engine's backend, and the work around each frame
// slot. The game binary is built with one of two sources for open_window: app/window_module.cpp,
// which opens the desktop backend's module (app/window_desktop.cpp and the backend, built as
// snowhaul-window.so) at the first window, or, in a build without SDL (SNOWHAUL_DESKTOP=OFF),
// app/window_none.cpp, which has no window. The rest of the app and the benchmarks link
// neither; the desktop tests link app/window_desktop.cpp itself.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace snow {
class Backend;
class Engine;
class Log;
namespace sandbox {
class AdNetwork;
class ConsentService;
}  // namespace sandbox
}  // namespace snow

struct WindowOptions {
    int width = 1280;
    int height = 720;
    bool vsync = true;
    std::optional<std::int32_t> memory_mb;  // the device's memory, else the machine's
    float render_scale = 0;                 // see --render-scale; 0: automatic
};

class Window {
  public:
    virtual ~Window() = default;
    virtual snow::Backend& backend() = 0;
    // What the game's screen shows besides the engine's scenes; either may be null.
    virtual void attach(snow::sandbox::AdNetwork* ads, snow::sandbox::ConsentService* consent) = 0;
    // Window minimised or out of focus (true) and back (false): the app's background.
    virtual void set_on_away(std::function<void(bool away)> on_away) = 0;
    // Before a frame slot: window and input events. The window's close button quits.
    virtual void poll(snow::Engine& engine, double dt) = 0;
    // After it: draws everything and shows it. `wall` is the device's clock.
    virtual void present(snow::Engine& engine, double wall) = 0;
    // Draws the current state and writes it as a PNG; false when the file cannot be written.
    virtual bool screenshot(snow::Engine& engine, double wall,
                            const std::filesystem::path& file) = 0;
    // A message box over the window, there until the player closes it.
    virtual void show_error(const std::string& message) = 0;
    // The window's close button (or Ctrl-C) was pressed.
    virtual bool closed() const = 0;
    // Why the window cannot show the game (its renderer could not start); empty while it can.
    virtual std::string failure() const = 0;
};

// The window, or null with the reason in `error` (no display, no OpenGL 3.3, or a build
// without a desktop backend).
std::unique_ptr<Window> open_window(const WindowOptions& options, snow::Log& log,
                                    std::string* error);
using OpenWindow = decltype(&open_window);
inline constexpr const char* no_window_in_build =
    "this build has no window (--headless plays without a window)";

// The desktop backend module's entry: its open_window (app/window_desktop.cpp).
extern "C" const OpenWindow snowhaul_open_window;
inline constexpr const char* window_module_name = "snowhaul-window.so";
