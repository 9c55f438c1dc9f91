#include "platform/desktop/desktop_backend.h"

#include <SDL.h>
#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>
#include <epoxy/gl.h>
#include <imgui.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <future>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/core/device.h"
#include "platform/core/log.h"
#include "platform/core/object.h"
#include "platform/core/prefs.h"
#include "platform/desktop/controls.h"
#include "platform/desktop/fonts.h"
#include "platform/desktop/mixer.h"
#include "platform/desktop/overlay_layer.h"
#include "platform/desktop/renderer.h"
#include "platform/desktop/ui_layer.h"
#include "platform/desktop/viewport.h"
#include "platform/desktop/window.h"
#include "platform/scene/icons.h"
#include "platform/scene/input.h"
#include "platform/scene/options.h"
#include "platform/scene/ui.h"

namespace snow::desktop {

namespace {

// Milliseconds since this process started (the kernel's start time, to its clock tick), or
// a negative number when the system does not say.
double ms_since_process_start() {
    FILE* f = std::fopen("/proc/self/stat", "r");
    if (!f) return -1;
    char buf[1024];
    const std::size_t n = std::fread(buf, 1, sizeof buf - 1, f);
    std::fclose(f);
    buf[n] = 0;
    // The command's name is in parentheses and may hold spaces: count fields after it.
    const char* p = std::strrchr(buf, ')');
    if (!p) return -1;
    unsigned long long start_ticks = 0;
    int field = 2;
    for (const char* q = p + 1; *q && field < 22; ++q)
        if (*q == ' ' && ++field == 22) start_ticks = std::strtoull(q + 1, nullptr, 10);
    timespec now{};
    if (field != 22 || clock_gettime(CLOCK_BOOTTIME, &now) != 0) return -1;
    const double hz = static_cast<double>(sysconf(_SC_CLK_TCK));
    return (static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9 -
            static_cast<double>(start_ticks) / hz) *
           1000.0;
}

}  // namespace

struct DesktopBackend::Impl {
    DesktopOptions options;
    Log& log;
    std::unique_ptr<Window> window;
    std::unique_ptr<Renderer> renderer;
    // The sounds are synthesised on a thread of their own while the window opens; nothing
    // plays before the menu, and a cue that comes earlier waits for them.
    std::future<std::unique_ptr<Mixer>> mixer_coming;
    std::unique_ptr<Mixer> mixer;
    Mixer* mixer_now(bool wait) {
        if (!mixer && mixer_coming.valid() &&
            (wait || mixer_coming.wait_for(std::chrono::seconds(0)) == std::future_status::ready)) {
            mixer = mixer_coming.get();
            std::string why;
            if (!mixer->open_device(&why)) log.info("[desktop] no sound: " + why);
        }
        return mixer.get();
    }
    UiLayer ui;
    Controls controls;
    ImFont* font = nullptr;
    OverlayLayer overlays;
    bool show_stats = false;
    bool away = false;
    bool imgui_ready = false;
    bool shown_first = false;
    bool vsync = false;  // the swap waits for the display
    double frame_ms_avg = 0;
    std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();

    Impl(const DesktopOptions& o, Log& l) : options(o), log(l) {}

    Viewport viewport(const Engine& engine) const {
        int w = 0, h = 0;
        window->drawable_size(&w, &h);
        return Viewport::fit(w, h, engine.build().ui_reference.x, engine.build().ui_reference.y);
    }
    // Asks the services what they show now (before input is routed and before drawing).
    void refresh_overlays(double wall) {
        int w = 0, h = 0;
        window->drawable_size(&w, &h);
        overlays.refresh(w, h, wall);
    }
    void draw_stats(const Engine& engine);
    // Events, as poll() hands them out.
    void window_event(Engine& engine, const SDL_WindowEvent& w, const SDL_Event& e,
                      const std::function<void(bool)>& on_away);
    void key_down(Engine& engine, const SDL_Event& e);
    // A key or a controller was used: the on-screen controls hide unless the player keeps
    // them (options::touch_controls).
    void use_keys(Engine& engine, InputKind kind);
    // Finger input: the on-screen controls show.
    void use_touch(Engine& engine);
    // The graphics options as last applied; the settings panel changes the preferences, and
    // the next frame applies what changed.
    struct Applied {
        int fullscreen = -1, render_scale = -1, shadows = -1, snow = -1, antialiasing = -1,
            vsync = -1, touch = -1;
    } applied;
    void apply_options(Engine& engine);
    void pointer(Engine& engine, const SDL_Event& e);
    double last_wall = 0;
};

DesktopBackend::DesktopBackend(const DesktopOptions& options, Log& log)
    : impl_(std::make_unique<Impl>(options, log)) {
    impl_->mixer_coming = std::async(std::launch::async, [] { return std::make_unique<Mixer>(); });
    // fontconfig reads its configuration and caches (tens of milliseconds) while the window
    // and its GL context are made.
    struct FoundFont {
        std::optional<std::filesystem::path> file, icons;
        std::string why, icons_why;
    };
    auto font_coming = std::async(std::launch::async, [name = options.font] {
        FoundFont f;
        f.file = find_font(name, &f.why);
        f.icons = find_font(icon_font, &f.icons_why, true);
        return f;
    });
    Window::Options wo;
    wo.width = options.width;
    wo.height = options.height;
    wo.vsync = options.vsync;
    impl_->window = std::make_unique<Window>(wo);
    impl_->vsync = SDL_GL_GetSwapInterval() != 0;
    impl_->renderer = std::make_unique<Renderer>();
    impl_->renderer->set_render_scale(options.render_scale);

    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;  // nothing of the UI is kept between runs
    FoundFont found = font_coming.get();
    std::string& why = found.why;
    if (const auto& file = found.file) {
        // Large, so that texts stay sharp when scaled up to their font size.
        impl_->font = io.Fonts->AddFontFromFileTTF(file->c_str(), 48.0f);
        if (!impl_->font) why = "Dear ImGui cannot read " + file->string();
    }
    if (!impl_->font) {
        log.error("[desktop] no font \"" + options.font + "\" (" + why +
                  "); texts use the small built-in one (install fonts-dejavu-core)");
        impl_->font = io.Fonts->AddFontDefault();
    }
    // The icons (platform/scene/icons.h) are merged into it: one font draws both.
    if (const auto& icons = found.icons) {
        // Only the table's icons: the whole set at this size made the atlas 64 MB.
        static const std::vector<ImWchar> icon_range = [] {
            std::vector<ImWchar> r;
            for (const IconGlyph& g : icon_glyphs())
                r.insert(r.end(), {static_cast<ImWchar>(g.code), static_cast<ImWchar>(g.code)});
            r.push_back(0);
            return r;
        }();
        ImFontConfig merge;
        merge.MergeMode = true;
        merge.GlyphMinAdvanceX = 48.0f;
        if (!io.Fonts->AddFontFromFileTTF(icons->c_str(), 48.0f, &merge, icon_range.data()))
            log.error("[desktop] Dear ImGui cannot read the icon font " + icons->string());
    } else {
        log.error("[desktop] no icon font (" + found.icons_why +
                  "); icons are not drawn (install fonts-materialdesignicons-webfont)");
    }
    ImGui::StyleColorsDark();
    if (!ImGui_ImplSDL2_InitForOpenGL(impl_->window->sdl(), impl_->window->gl())) {
        ImGui::DestroyContext();
        throw std::runtime_error("the UI cannot use the window");
    }
    if (!ImGui_ImplOpenGL3_Init("#version 330 core")) {
        ImGui_ImplSDL2_Shutdown();
        ImGui::DestroyContext();
        throw std::runtime_error("the UI cannot draw with this OpenGL");
    }
    impl_->imgui_ready = true;
}

DesktopBackend::~DesktopBackend() {
    if (impl_->mixer_coming.valid()) impl_->mixer_coming.get();  // never opened: just drop it
    impl_->mixer.reset();  // closes the device before the window goes
    if (impl_->imgui_ready) {
        ImGui_ImplOpenGL3_Shutdown();
        ImGui_ImplSDL2_Shutdown();
        ImGui::DestroyContext();
    }
    impl_->controls.release();
    impl_->renderer.reset();
    impl_->window.reset();
    SDL_Quit();
}

void DesktopBackend::attach(std::vector<overlay::Source*> overlays) {
    impl_->overlays.attach(std::move(overlays));
}

// ---------------------------------------------------------------- the outside world

void DesktopBackend::show_error(const std::string& message) {
    // Without a parent SDL tries the desktop's other dialog tools too (zenity), which answer
    // where its own X11 box cannot draw (no core fonts).
    for (SDL_Window* parent : {impl_->window->sdl(), static_cast<SDL_Window*>(nullptr)})
        if (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Snowhaul", message.c_str(), parent) ==
            0)
            return;
    impl_->log.error(std::string("[desktop] cannot show a message box: ") + SDL_GetError());
}

void DesktopBackend::open_url(const std::string& url) {
    // SDL starts the desktop's opener (xdg-open) with the address as its one argument, no
    // shell, and does not wait for it.
    if (SDL_OpenURL(url.c_str()) != 0)
        impl_->log.error("[desktop] cannot open " + url + ": " + SDL_GetError());
}

std::int32_t DesktopBackend::system_memory_mb() const {
    return memory_mb ? *memory_mb : os_memory_mb();
}

void DesktopBackend::sound(const AudioSource& source, std::string_view clip, SoundCue cue) {
    impl_->mixer_now(true)->cue(source, clip, cue);
}

// ---------------------------------------------------------------- events

void DesktopBackend::Impl::window_event(Engine& engine, const SDL_WindowEvent& w,
                                        const SDL_Event& e,
                                        const std::function<void(bool)>& on_away) {
    // Minimised or hidden is the app in the background, as a phone's home button; a window
    // that only loses the input stays on screen, and the game hears that apart.
    bool now_away = away;
    if (w.event == SDL_WINDOWEVENT_MINIMIZED || w.event == SDL_WINDOWEVENT_HIDDEN) now_away = true;
    if (w.event == SDL_WINDOWEVENT_RESTORED || w.event == SDL_WINDOWEVENT_SHOWN ||
        w.event == SDL_WINDOWEVENT_MAXIMIZED)
        now_away = false;
    if (w.event == SDL_WINDOWEVENT_FOCUS_LOST) engine.set_focus(false);
    if (w.event == SDL_WINDOWEVENT_FOCUS_GAINED) engine.set_focus(true);
    if (now_away != away) {
        away = now_away;
        if (on_away) on_away(away);
    }
    controls.event(engine, e);  // lets go of held keys when the focus goes
}

void DesktopBackend::Impl::key_down(Engine& engine, const SDL_Event& e) {
    const SDL_Keycode sym = e.key.keysym.sym;
    const bool first = !e.key.repeat;
    use_keys(engine, InputKind::keys);
    if (first && sym == SDLK_F11) {
        window->toggle_fullscreen();
        options::fullscreen.set(engine.prefs(), window->fullscreen() ? 1 : 0);
        applied.fullscreen = window->fullscreen() ? 1 : 0;
        return;
    }
    if (first && sym == SDLK_F3) {
        show_stats = !show_stats;
        return;
    }
    // What the overlays show comes first (Escape closes a full-screen ad once its close
    // button shows); a modal one takes every key, repeats too.
    const char* name = SDL_GetKeyName(sym);
    if (overlays.key(first ? name : "")) return;
    // Then the game's: a button of the key or of one of its actions (Enter, Escape, B, ...).
    if (first && press_key(engine, name)) return;
    controls.event(engine, e);
}

void DesktopBackend::Impl::use_keys(Engine& engine, InputKind kind) {
    input_used(engine, kind);
}

void DesktopBackend::Impl::use_touch(Engine& engine) {
    input_used(engine, InputKind::touch);
}

void DesktopBackend::Impl::pointer(Engine& engine, const SDL_Event& e) {
    const Viewport vp = viewport(engine);
    // Mouse positions come in window points; on a high-DPI screen the drawable has more pixels.
    int ww = 0, wh = 0;
    SDL_GetWindowSize(window->sdl(), &ww, &wh);
    const bool motion = e.type == SDL_MOUSEMOTION;
    const float x = static_cast<float>(motion ? e.motion.x : e.button.x) *
                    (ww > 0 ? static_cast<float>(vp.width) / static_cast<float>(ww) : 1);
    const float y = static_cast<float>(motion ? e.motion.y : e.button.y) *
                    (wh > 0 ? static_cast<float>(vp.height) / static_cast<float>(wh) : 1);
    if (motion) {
        overlays.pointer_move(x, y);
        controls.pointer_move(engine, vp, x, y);
        ui.pointer_move(engine, vp, x, y);
        return;
    }
    if (e.button.button != SDL_BUTTON_LEFT) return;
    if (e.type == SDL_MOUSEBUTTONDOWN) {
        if (!overlays.pointer_down(x, y) && !controls.pointer_down(engine, vp, x, y))
            ui.pointer_down(engine, vp, x, y);
    } else {
        overlays.pointer_up(x, y);
        controls.pointer_up(engine, vp, x, y);
        ui.pointer_up(engine, vp, x, y);
    }
}

void DesktopBackend::poll(Engine& engine, double dt) {
    Impl& m = *impl_;
    m.apply_options(engine);
    m.refresh_overlays(m.last_wall);  // input goes to what shows now
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        ImGui_ImplSDL2_ProcessEvent(&e);
        switch (e.type) {
            case SDL_QUIT:
                closed_ = true;
                engine.quit();
                break;
            case SDL_WINDOWEVENT:
                m.window_event(engine, e.window, e, on_away);
                break;
            case SDL_KEYDOWN:
                m.key_down(engine, e);
                break;
            case SDL_CONTROLLERBUTTONDOWN:
                m.use_keys(engine, InputKind::pad);
                m.controls.event(engine, e);
                break;
            case SDL_CONTROLLERAXISMOTION:
                m.controls.event(engine, e);
                if (m.controls.pad_in_use()) m.use_keys(engine, InputKind::pad);
                break;
            case SDL_KEYUP:
            case SDL_CONTROLLERDEVICEADDED:
            case SDL_CONTROLLERDEVICEREMOVED:
            case SDL_CONTROLLERBUTTONUP:
                m.controls.event(engine, e);
                break;
            case SDL_FINGERDOWN:
                m.use_touch(engine);
                break;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP:
            case SDL_MOUSEMOTION:
                // A finger's press also comes as the mouse's (SDL_TOUCH_MOUSEID), after its
                // SDL_FINGERDOWN: the controls show by then.
                if (e.type == SDL_MOUSEBUTTONDOWN && e.button.which != SDL_TOUCH_MOUSEID &&
                    engine.input().last != InputKind::touch)
                    engine.input().last = InputKind::pointer;
                m.pointer(engine, e);
                break;
            default:
                break;
        }
    }
    if (!m.overlays.modal()) m.controls.update(engine, dt);
    if (Mixer* mixer = m.mixer_now(false)) mixer->update(engine);
}

void DesktopBackend::Impl::apply_options(Engine& engine) {
    const PrefsStore& prefs = engine.prefs();
    auto changed = [](int& seen, int now) {
        const bool differs = seen != now;
        seen = now;
        return differs;
    };
    // From the first frame on the desktop the on-screen controls wait for a finger (or show
    // for good, as the player chose).
    if (const int touch = options::touch_controls.get(prefs); changed(applied.touch, touch))
        engine.input().touch_controls = touch == 1 || engine.input().last == InputKind::touch;
    if (changed(applied.fullscreen, options::fullscreen.get(prefs) == 1 ? 1 : 0) &&
        (applied.fullscreen == 1) != window->fullscreen())
        window->toggle_fullscreen();
    // A scale given on the command line stays; the settings choose only when it is automatic.
    if (changed(applied.render_scale, options::render_scale.get(prefs)) &&
        options.render_scale == 0) {
        const int tenths = applied.render_scale;
        renderer->set_render_scale(tenths >= 7 && tenths <= 10 ? static_cast<float>(tenths) / 10
                                                               : 0.0f);
    }
    RenderOptions ro = renderer->options();
    ro.shadows = options::shadows.get(prefs) != 0;
    ro.falling_snow = options::falling_snow.get(prefs) != 0;
    ro.antialiasing = options::antialiasing.get(prefs) != 0;
    renderer->set_options(ro);
    if (changed(applied.vsync, options::vsync.get(prefs) != 0 ? 1 : 0)) {
        window->set_vsync(applied.vsync == 1);
        vsync = SDL_GL_GetSwapInterval() != 0;
    }
}

// ---------------------------------------------------------------- drawing

void DesktopBackend::present(Engine& engine, double wall) {
    using Clock = std::chrono::steady_clock;
    const auto t0 = Clock::now();
    draw(engine, wall);
    // With vsync the swap waits for the display: the render scale is told the drawing's own
    // time, up to a finish, so that a frame missing a refresh is not taken for a slow one.
    double drawn_ms = -1;
    if (impl_->vsync) {
        glFinish();
        drawn_ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    }
    impl_->window->swap();
    if (!impl_->shown_first) {
        impl_->shown_first = true;
        char line[96];
        std::snprintf(line, sizeof line,
                      "[desktop] first frame shown %.0f ms after the process started",
                      ms_since_process_start());
        impl_->log.info(line);
    }
    last_frame_ms_ = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    const float scale = impl_->renderer->render_scale();
    impl_->renderer->frame_took((drawn_ms >= 0 ? drawn_ms : last_frame_ms_) / 1000);
    if (const float now = impl_->renderer->render_scale(); now != scale) {
        char line[112];
        std::snprintf(
            line, sizeof line,
            "[desktop] the 3D view is drawn at %.1f of the window (frames took %.0f ms of late)",
            now, impl_->renderer->typical_frame_seconds() * 1000);
        impl_->log.info(line);
    }
    impl_->frame_ms_avg = impl_->frame_ms_avg == 0
                              ? last_frame_ms_
                              : impl_->frame_ms_avg * 0.95 + last_frame_ms_ * 0.05;
}

const std::string& DesktopBackend::failure() const {
    return impl_->renderer->failure();
}

bool DesktopBackend::screenshot(Engine& engine, double wall, const std::filesystem::path& file) {
    draw(engine, wall);
    const bool ok = impl_->window->save_png(file);
    impl_->window->swap();
    return ok;
}

void DesktopBackend::draw(Engine& engine, double wall) {
    Impl& m = *impl_;
    m.last_wall = wall;
    int w = 0, h = 0;
    m.window->drawable_size(&w, &h);
    glViewport(0, 0, w, h);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - m.started).count();
    m.renderer->draw(engine, w, h, seconds);

    m.refresh_overlays(wall);

    ImGui_ImplOpenGL3_NewFrame();
    // The first frame has put the font's atlas on the GPU: its pixels (5 MB at 48 px) go.
    ImGui::GetIO().Fonts->ClearTexData();
    ImGui_ImplSDL2_NewFrame();
    ImGui::NewFrame();
    const Viewport vp = m.viewport(engine);
    ImDrawList& back = *ImGui::GetBackgroundDrawList();
    m.ui.draw(engine, back, vp, m.font);
    m.controls.draw(engine, back, vp);
    m.overlays.draw(*ImGui::GetForegroundDrawList(), *m.font);
    if (m.show_stats) m.draw_stats(engine);
    ImGui::Render();
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
}

void DesktopBackend::Impl::draw_stats(const Engine& engine) {
    // Below the top banners' height (90 dp at most), so that no banner covers it.
    ImGui::SetNextWindowPos(ImVec2(8, 8 + 90 * overlays.scale()), ImGuiCond_Always);
    ImGui::SetNextWindowBgAlpha(0.6f);
    ImGui::Begin("Frame", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize |
                     ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoInputs);
    ImGui::SetWindowFontScale(0.4f);
    const auto& st = renderer->last_stats();
    ImGui::Text("%.2f ms a frame (%.0f fps)", frame_ms_avg,
                frame_ms_avg > 0 ? 1000.0 / frame_ms_avg : 0.0);
    ImGui::Text("%d draw calls, %lld triangles", st.draw_calls,
                static_cast<long long>(st.triangles));
    ImGui::Text("3D view %dx%d", st.scene_width, st.scene_height);
    ImGui::Text("game time %.1f s, frame %llu", engine.time().time,
                static_cast<unsigned long long>(engine.time().frame_count));
    ImGui::End();
}

}  // namespace snow::desktop
