// The desktop backend: the game in a window. It owns the window, the 3D renderer, the UI
// layer, the driver's controls and the sound, and draws what the sandbox ad network and the
// consent service put on the device's screen (banners, full-screen ads, the consent form).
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

#include "platform/core/engine.h"

namespace snow {
class Log;
namespace sandbox {
class AdNetwork;
class ConsentService;
}  // namespace sandbox
}  // namespace snow

namespace snow::desktop {

struct DesktopOptions {
    int width = 1280;
    int height = 720;
    bool vsync = true;
    // Full-screen ads get a close button after this long (device seconds).
    double close_button_after = 2;
};

class DesktopBackend final : public Backend {
public:
    // Throws std::runtime_error when no window can be opened (no display, no OpenGL 3.3).
    DesktopBackend(const DesktopOptions& options, Log& log);
    ~DesktopBackend() override;
    DesktopBackend(const DesktopBackend&) = delete;
    DesktopBackend& operator=(const DesktopBackend&) = delete;

    // ---- Backend
    // Starts the desktop's URL opener with the address as its one argument (no shell).
    void open_url(const std::string& url) override;
    std::int32_t system_memory_mb() const override;
    void sound(const AudioSource& source, std::string_view clip, SoundCue cue) override;
    std::optional<std::int32_t> memory_mb;  // else the machine's

    // What the game's screen shows besides the engine's scenes; either may be null.
    void attach(sandbox::AdNetwork* ads, sandbox::ConsentService* consent);
    // Window minimised or out of focus (true) and back (false): the app's background.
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
