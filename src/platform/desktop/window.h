// The game's window: SDL2 with an OpenGL 3.3 core context, resizable and high-DPI aware; F11
// toggles fullscreen. Also reads back what was drawn, for screenshots.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace snow::desktop {

class Window {
  public:
    struct Options {
        int width = 1280;
        int height = 720;
        bool vsync = true;
        std::string title = "Snowhaul";
    };
    // Throws std::runtime_error (with SDL's reason) when there is no display or no GL 3.3.
    explicit Window(const Options& options);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    SDL_Window* sdl() const { return window_; }
    SDL_GLContext gl() const { return context_; }
    // The drawable size in pixels (larger than the window's size on a high-DPI screen).
    void drawable_size(int* width, int* height) const;
    void toggle_fullscreen();
    bool fullscreen() const { return fullscreen_; }
    // Swaps wait for the display's refresh (where the driver can; else they do not).
    void set_vsync(bool on);
    void swap();

    // The back buffer as RGB rows from the top, before the swap.
    std::vector<std::uint8_t> read_pixels(int* width, int* height) const;
    // Writes what read_pixels gives as a PNG; false when the file cannot be written.
    bool save_png(const std::filesystem::path& file) const;

  private:
    SDL_Window* window_ = nullptr;
    SDL_GLContext context_ = nullptr;
    bool fullscreen_ = false;
};

}  // namespace snow::desktop
