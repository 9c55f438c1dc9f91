// open_window for a build with the desktop backend: the game in its SDL2 window. Built into
// the desktop backend's module (snowhaul-window.so, app/window_module.cpp opens it) and into
// the desktop tests.
#include <optional>
#include <stdexcept>

#include "app/window.h"
#include "platform/desktop/desktop_backend.h"
#include "platform/sandbox/overlays.h"

namespace {

class DesktopWindow final : public Window {
  public:
    DesktopWindow(const WindowOptions& options, snow::Log& log)
        : desktop_(desktop_options(options), log) {
        desktop_.memory_mb = options.memory_mb;
    }

    snow::Backend& backend() override { return desktop_; }
    void attach(snow::sandbox::AdNetwork* ads, snow::sandbox::ConsentService* consent) override {
        ads_.reset();
        consent_.reset();
        if (ads) ads_.emplace(*ads);
        if (consent) consent_.emplace(*consent);
        desktop_.attach({ads_ ? &*ads_ : nullptr, consent_ ? &*consent_ : nullptr});
    }
    void set_on_away(std::function<void(bool away)> on_away) override {
        desktop_.on_away = std::move(on_away);
    }
    void poll(snow::Engine& engine, double dt) override { desktop_.poll(engine, dt); }
    void present(snow::Engine& engine, double wall) override { desktop_.present(engine, wall); }
    bool screenshot(snow::Engine& engine, double wall, const std::filesystem::path& file) override {
        return desktop_.screenshot(engine, wall, file);
    }
    void show_error(const std::string& message) override { desktop_.show_error(message); }
    bool closed() const override { return desktop_.closed(); }
    std::string failure() const override { return desktop_.failure(); }

  private:
    static snow::desktop::DesktopOptions desktop_options(const WindowOptions& options) {
        snow::desktop::DesktopOptions o;
        o.width = options.width;
        o.height = options.height;
        o.vsync = options.vsync;
        o.render_scale = options.render_scale;
        return o;
    }

    // What the sandbox's services publish for the desktop to draw (outlive the backend).
    std::optional<snow::sandbox::AdNetworkOverlay> ads_;
    std::optional<snow::sandbox::ConsentFormOverlay> consent_;
    snow::desktop::DesktopBackend desktop_;
};

std::unique_ptr<Window> open_desktop_window(const WindowOptions& options, snow::Log& log,
                                            std::string* error) {
    try {
        return std::make_unique<DesktopWindow>(options, log);
    } catch (const std::exception& e) {
        *error = std::string(e.what()) + " (--headless plays without a window)";
        return nullptr;
    }
}

}  // namespace

std::unique_ptr<Window> open_window(const WindowOptions& options, snow::Log& log,
                                    std::string* error) {
    return open_desktop_window(options, log, error);
}

// Not open_window itself: in the module that name is the game binary's, which opens the module.
const OpenWindow snowhaul_open_window = open_desktop_window;
