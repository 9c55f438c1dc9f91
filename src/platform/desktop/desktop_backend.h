// The desktop backend: the game in a window. It owns the window, the 3D renderer, the UI
// layer, the driver's controls and the sound, and draws the overlays that services publish
// over the game (platform/sdk/overlay.h: banners, full-screen ads, the consent form), without
// knowing the services.
//
// The loop that drives the engine calls poll() before each frame slot and present() after
// it, also while the app is in the background (a full-screen ad covers the game then, and
// the window keeps drawing it).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/engine.h"

namespace snow {
class Log;
namespace overlay {
class Source;
}
}  // namespace snow

namespace snow::desktop {

struct DesktopOptions {
    int width = 1280;
    int height = 720;
    bool vsync = true;
    float render_scale = 0;  // of the window's resolution for the 3D view; 0: automatic
    // The UI's font, by its fontconfig name.
    std::string font = "DejaVu Sans:bold";
};

class DesktopBackend final : public Backend {
  public:
    // Throws std::runtime_error when no window can be opened (no display, no OpenGL 3.3).
    DesktopBackend(const DesktopOptions& options, Log& log);
    ~DesktopBackend() override;
    DesktopBackend(const DesktopBackend&) = delete;
    DesktopBackend& operator=(const DesktopBackend&) = delete;

    // ---- Backend
    // Starts the desktop's URL opener (SDL_OpenURL: xdg-open) with the address as its one
    // argument, no shell; the engine lets only https:// addresses through.
    void open_url(const std::string& url) override;
    std::int32_t system_memory_mb() const override;
    void sound(const AudioSource& source, std::string_view clip, SoundCue cue) override;
    std::optional<std::int32_t> memory_mb;  // else the machine's

    // The services whose overlays show over the engine's scenes; any may be null.
    void attach(std::vector<overlay::Source*> overlays);
    // Window minimised or hidden (true) and back (false): the app's background. A window that
    // only loses the input is no background: the engine hears it (Engine::set_focus).
    std::function<void(bool away)> on_away;

    // Before a frame slot: window and input events. The window's close button quits.
    void poll(Engine& engine, double dt);
    // After it: draws everything and shows it. `wall` is the device's clock.
    void present(Engine& engine, double wall);
    // Draws the current state and writes it as a PNG (read before the swap); false when the
    // file cannot be written.
    bool screenshot(Engine& engine, double wall, const std::filesystem::path& file);

    // A message box over the window, there until the player closes it (the game has ended
    // on an error).
    void show_error(const std::string& message);
    // The window's close button (or Ctrl-C, which SDL turns into it) was pressed.
    bool closed() const { return closed_; }

    // Why the 3D view cannot be drawn (the renderer could not start); empty while it can.
    const std::string& failure() const;

    // Frame time of the last present() (ms), for F3 and benchmarks.
    double last_frame_ms() const { return last_frame_ms_; }

  private:
    struct Impl;
    void draw(Engine& engine, double wall);

    std::unique_ptr<Impl> impl_;
    double last_frame_ms_ = 0;
    bool closed_ = false;
};

}  // namespace snow::desktop
