/*
 * Opens an SDL window with a GL context, presents frames and reads them back as pixels or a PNG.
 * Construction runs in a fixed order: look for a display, start SDL, check the chosen driver, set
 * the GL attributes, create the window, then its context. A step that fails undoes the earlier
 * ones and throws, so a constructed object holds both handles. Reading back uses the current GL
 * context, which the constructor makes this window's.
 */
#include "platform/desktop/window.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <stdexcept>
#include <string>

#include <stb_image_write.h>

namespace snow::desktop {

namespace {

// A variable set to an empty string counts as unset.
bool set(const char* variable) {
    const char* value = SDL_getenv(variable);
    return value && *value;
}

// SDL falls back on drivers that show nothing (offscreen, dummy) when no display answers: a
// game nobody can see would run on for ever. Those are used only when asked for by name.
void check_display_is_there() {
    if (!set("SDL_VIDEODRIVER") && !set("DISPLAY") && !set("WAYLAND_DISPLAY"))
        throw std::runtime_error("no display: neither DISPLAY nor WAYLAND_DISPLAY is set");
}

void check_driver_shows_something() {
    // The driver is known only once the video subsystem has started, so this runs after
    // SDL_InitSubSystem.
    const char* driver = SDL_GetCurrentVideoDriver();
    const std::string name = driver ? driver : "";
    if (name != "offscreen" && name != "dummy") return;
    const char* asked = SDL_getenv("SDL_VIDEODRIVER");
    // Case is ignored: SDL_VIDEODRIVER=Dummy still counts as asking for "dummy".
    if (asked && SDL_strcasecmp(asked, name.c_str()) == 0) return;
    // The throw leaves the constructor, so ~Window will not run and the subsystems must be shut
    // down here.
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER);
    throw std::runtime_error("no display: SDL found none (only its " + name +
                             " driver, which shows nothing; SDL_VIDEODRIVER=" + name +
                             " asks for it)");
}

}  // namespace

Window::Window(const Options& options) {
    check_display_is_there();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER) != 0)
        throw std::runtime_error(std::string("no display: ") + SDL_GetError());
    check_driver_shows_something();
    // SDL applies these attributes when the window and context are created, so they must come
    // before SDL_CreateWindow.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    window_ = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED,
                               SDL_WINDOWPOS_CENTERED, options.width, options.height,
                               SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!window_) {
        // The message is copied first, because the cleanup calls may replace SDL's error text.
        std::string why = SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER);
        throw std::runtime_error("cannot open a window: " + why);
    }
    context_ = SDL_GL_CreateContext(window_);
    if (!context_) {
        std::string why = SDL_GetError();
        SDL_DestroyWindow(window_);
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER);
        throw std::runtime_error("no OpenGL 3.3 core context: " + why);
    }
    SDL_GL_MakeCurrent(window_, context_);
    // Software GLX under a virtual display has no swap control; that is fine.
    if (SDL_GL_SetSwapInterval(options.vsync ? 1 : 0) != 0 && options.vsync)
        SDL_GL_SetSwapInterval(0);
}

Window::~Window() {
    // The context goes before the window it was created for, and the subsystems last.
    if (context_) SDL_GL_DeleteContext(context_);
    if (window_) SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER);
}

void Window::drawable_size(int* width, int* height) const {
    SDL_GL_GetDrawableSize(window_, width, height);
}

void Window::set_vsync(bool on) {
    if (SDL_GL_SetSwapInterval(on ? 1 : 0) != 0 && on) SDL_GL_SetSwapInterval(0);
}

void Window::toggle_fullscreen() {
    fullscreen_ = !fullscreen_;
    SDL_SetWindowFullscreen(window_, fullscreen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
}

void Window::swap() {
    SDL_GL_SwapWindow(window_);
}

std::vector<std::uint8_t> Window::read_pixels(int* width, int* height) const {
    drawable_size(width, height);
    const int w = *width, h = *height;
    std::vector<std::uint8_t> rows(static_cast<std::size_t>(w) * h * 3);
    if (w <= 0 || h <= 0) return rows;
    glReadBuffer(GL_BACK);
    // Rows are packed without padding. At width 1281 a row is 3843 bytes; GL's default alignment
    // of 4 would make it 3844 and write past the vector.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGB, GL_UNSIGNED_BYTE, rows.data());
    // GL's rows go up from the bottom.
    const std::size_t stride = static_cast<std::size_t>(w) * 3;
    // Swaps rows from the outside in: with h = 5, rows 0 and 4, then 1 and 3, while row 2 stays.
    // Stopping at h / 2 keeps the pairs from being swapped back.
    for (int y = 0; y < h / 2; ++y)
        std::swap_ranges(rows.begin() + static_cast<std::ptrdiff_t>(y * stride),
                         rows.begin() + static_cast<std::ptrdiff_t>((y + 1) * stride),
                         rows.begin() + static_cast<std::ptrdiff_t>((h - 1 - y) * stride));
    return rows;
}

bool Window::save_png(const std::filesystem::path& file) const {
    int w = 0, h = 0;
    auto rows = read_pixels(&w, &h);
    if (w <= 0 || h <= 0) return false;
    return stbi_write_png(file.c_str(), w, h, 3, rows.data(), w * 3) != 0;
}

}  // namespace snow::desktop
