#include "platform/desktop/desktop_backend.h"

#include <SDL.h>
#include <epoxy/gl.h>
#include <imgui.h>
#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <ctime>
#include <stdexcept>
#include <vector>

#include "platform/desktop/controls.h"
#include "platform/desktop/mixer.h"
#include "platform/desktop/renderer.h"
#include "platform/desktop/ui_layer.h"
#include "platform/desktop/viewport.h"
#include "platform/desktop/window.h"
#include "platform/headless/headless_backend.h"
#include "platform/core/log.h"
#include "platform/core/object.h"
#include "platform/sandbox/ad_network.h"
#include "platform/sandbox/consent_service.h"
#include "platform/scene/ui.h"

extern char** environ;

namespace snow::desktop {

namespace {

// Debian's DejaVu fonts (fonts-dejavu-core); ImGui's own font when none is there.
const char* const font_files[] = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
};

// The device's screen in dp: 540 dp in height (a large phone held sideways), as wide as the
// window's shape. On a 1280x720 window a standard banner is 427x67 pixels.
constexpr float screen_height_dp = 540;

ImU32 rgba(int r, int g, int b, int a = 255) { return IM_COL32(r, g, b, a); }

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
            static_cast<double>(start_ticks) / hz) * 1000.0;
}

// Reaps the openers that have finished, without waiting for one that has not.
void reap(std::vector<pid_t>& openers) {
    std::erase_if(openers, [](pid_t pid) { return waitpid(pid, nullptr, WNOHANG) != 0; });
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
    sandbox::AdNetwork* ads = nullptr;
    sandbox::ConsentService* consent = nullptr;
    bool show_stats = false;
    bool away = false;
    bool imgui_ready = false;
    bool shown_first = false;
    std::vector<pid_t> openers;  // URL openers not reaped yet
    double frame_ms_avg = 0;
    std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();

    Impl(const DesktopOptions& o, Log& l) : options(o), log(l) {}

    Viewport viewport(const Engine& engine) const {
        int w = 0, h = 0;
        window->drawable_size(&w, &h);
        return Viewport::fit(w, h, engine.build().ui_reference.x, engine.build().ui_reference.y);
    }
    // Window pixels per dp of the device's screen.
    float dp_scale() const {
        int w = 0, h = 0;
        window->drawable_size(&w, &h);
        return std::max(1.0f, static_cast<float>(h)) / screen_height_dp;
    }
    bool ad_covering() const { return ads && ads->screen().full_screen.has_value(); }
    bool form_open() const { return consent && consent->form_open(); }

    void draw_banners(ImDrawList& list, const sandbox::Screen& screen);
    bool draw_full_screen(ImDrawList& list, const sandbox::Screen& screen, double wall,
                          ImVec2* close_min, ImVec2* close_max);
    void draw_consent_form();
    void draw_stats(const Engine& engine);
    // The close button of the full-screen ad on screen, once it may be pressed.
    bool close_button(const sandbox::Screen& screen, double wall, ImVec2* min, ImVec2* max) const;
    double last_wall = 0;
};

DesktopBackend::DesktopBackend(const DesktopOptions& options, Log& log)
    : impl_(std::make_unique<Impl>(options, log)) {
    impl_->mixer_coming = std::async(std::launch::async, [] { return std::make_unique<Mixer>(); });
    Window::Options wo;
    wo.width = options.width;
    wo.height = options.height;
    wo.vsync = options.vsync;
    impl_->window = std::make_unique<Window>(wo);
    impl_->renderer = std::make_unique<Renderer>();

    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;  // nothing of the UI is kept between runs
    for (const char* file : font_files) {
        if (FILE* f = std::fopen(file, "rb")) {
            std::fclose(f);
            // Large, so that texts stay sharp when scaled up to their font size.
            impl_->font = io.Fonts->AddFontFromFileTTF(file, 48.0f);
            if (impl_->font) break;
        }
    }
    if (!impl_->font) {
        log.info("[desktop] no DejaVu font found; using the built-in one");
        impl_->font = io.Fonts->AddFontDefault();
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
    reap(impl_->openers);
    SDL_Quit();
}

void DesktopBackend::attach(sandbox::AdNetwork* ads, sandbox::ConsentService* consent) {
    impl_->ads = ads;
    impl_->consent = consent;
}

// ---------------------------------------------------------------- the outside world

void DesktopBackend::show_error(const std::string& message) {
    // Without a parent SDL tries the desktop's other dialog tools too (zenity), which answer
    // where its own X11 box cannot draw (no core fonts).
    for (SDL_Window* parent : {impl_->window->sdl(), static_cast<SDL_Window*>(nullptr)})
        if (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Snowhaul", message.c_str(), parent) == 0)
            return;
    impl_->log.error(std::string("[desktop] cannot show a message box: ") + SDL_GetError());
}

void DesktopBackend::open_url(const std::string& url) {
    reap(impl_->openers);
    // The address is one argument of the opener; nothing goes through a shell, and the
    // opener's output stays out of the game's (a trace may be on stdout).
    std::string opener = "xdg-open";
    std::string address = url;
    char* argv[] = {opener.data(), address.data(), nullptr};
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int failed = posix_spawnp(&pid, "xdg-open", &fa, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&fa);
    if (failed != 0)
        impl_->log.error("[desktop] cannot start xdg-open for " + url + ": " + std::strerror(failed));
    else
        impl_->openers.push_back(pid);
}

std::int32_t DesktopBackend::system_memory_mb() const {
    return memory_mb ? *memory_mb : os_memory_mb();
}

void DesktopBackend::sound(const AudioSource& source, std::string_view clip, SoundCue cue) {
    impl_->mixer_now(true)->cue(source, clip, cue);
}

// ---------------------------------------------------------------- events

void DesktopBackend::poll(Engine& engine, double dt) {
    Impl& m = *impl_;
    const Viewport vp = m.viewport(engine);
    // Mouse positions come in window points; on a high-DPI screen the drawable has more pixels.
    int ww = 0, wh = 0;
    SDL_GetWindowSize(m.window->sdl(), &ww, &wh);
    const float sx = ww > 0 ? static_cast<float>(vp.width) / static_cast<float>(ww) : 1;
    const float sy = wh > 0 ? static_cast<float>(vp.height) / static_cast<float>(wh) : 1;
    auto to_drawable = [sx, sy](int x, int y) {
        return std::pair<float, float>(static_cast<float>(x) * sx, static_cast<float>(y) * sy);
    };
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        ImGui_ImplSDL2_ProcessEvent(&e);
        switch (e.type) {
            case SDL_QUIT:
                closed_ = true;
                engine.quit();
                break;
            case SDL_WINDOWEVENT: {
                const auto w = e.window.event;
                bool away = m.away;
                if (w == SDL_WINDOWEVENT_MINIMIZED || w == SDL_WINDOWEVENT_FOCUS_LOST) away = true;
                if (w == SDL_WINDOWEVENT_RESTORED || w == SDL_WINDOWEVENT_FOCUS_GAINED)
                    away = false;
                if (away != m.away) {
                    m.away = away;
                    if (on_away) on_away(away);
                }
                m.controls.event(e);  // lets go of held keys when the focus goes
                break;
            }
            case SDL_KEYDOWN:
                if (e.key.keysym.sym == SDLK_F11 && !e.key.repeat) {
                    m.window->toggle_fullscreen();
                    break;
                }
                if (e.key.keysym.sym == SDLK_F3 && !e.key.repeat) {
                    m.show_stats = !m.show_stats;
                    break;
                }
                if (m.ad_covering() && e.key.keysym.sym == SDLK_ESCAPE && !e.key.repeat) {
                    // Esc closes a full-screen ad once its close button shows.
                    const sandbox::Screen screen = m.ads->screen();
                    ImVec2 a, b;
                    if (m.close_button(screen, m.last_wall, &a, &b)) m.ads->close();
                    break;
                }
                if (m.form_open() || m.ad_covering()) break;
                if (e.key.keysym.sym == SDLK_RETURN || e.key.keysym.sym == SDLK_KP_ENTER) {
                    if (!e.key.repeat) m.ui.confirm(engine);
                    break;
                }
                if (e.key.keysym.sym == SDLK_ESCAPE && !e.key.repeat) {
                    m.controls.pause(engine);  // pauses a level, or resumes it
                    break;
                }
                m.controls.event(e);
                break;
            case SDL_KEYUP:
            case SDL_CONTROLLERDEVICEADDED:
            case SDL_CONTROLLERDEVICEREMOVED:
            case SDL_CONTROLLERAXISMOTION:
            case SDL_CONTROLLERBUTTONDOWN:
            case SDL_CONTROLLERBUTTONUP: m.controls.event(e); break;
            case SDL_MOUSEBUTTONDOWN: {
                if (e.button.button != SDL_BUTTON_LEFT || m.form_open()) break;
                const auto [x, y] = to_drawable(e.button.x, e.button.y);
                if (m.ads) {
                    const sandbox::Screen screen = m.ads->screen();
                    if (screen.full_screen) {
                        ImVec2 a, b;
                        if (m.close_button(screen, m.last_wall, &a, &b) && x >= a.x && x < b.x &&
                            y >= a.y && y < b.y)
                            m.ads->close();
                        break;
                    }
                }
                if (!m.controls.pointer_down(engine, vp, x, y)) m.ui.pointer_down(engine, vp, x, y);
                break;
            }
            case SDL_MOUSEMOTION:
            case SDL_MOUSEBUTTONUP: {
                const auto [x, y] = e.type == SDL_MOUSEMOTION ? to_drawable(e.motion.x, e.motion.y)
                                                               : to_drawable(e.button.x, e.button.y);
                if (e.type == SDL_MOUSEMOTION) {
                    m.controls.pointer_move(engine, vp, x, y);
                    m.ui.pointer_move(engine, vp, x, y);
                } else if (e.button.button == SDL_BUTTON_LEFT) {
                    m.controls.pointer_up(engine, vp, x, y);
                    m.ui.pointer_up(engine, vp, x, y);
                }
                break;
            }
            default: break;
        }
    }
    if (!m.form_open() && !m.ad_covering()) m.controls.update(engine, dt);
    if (Mixer* mixer = m.mixer_now(false)) mixer->update(engine);
}

// ---------------------------------------------------------------- drawing

void DesktopBackend::present(Engine& engine, double wall) {
    const auto t0 = std::chrono::steady_clock::now();
    draw(engine, wall);
    impl_->window->swap();
    if (!impl_->shown_first) {
        impl_->shown_first = true;
        char line[96];
        std::snprintf(line, sizeof line, "[desktop] first frame shown %.0f ms after the process started",
                      ms_since_process_start());
        impl_->log.info(line);
    }
    last_frame_ms_ =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    impl_->frame_ms_avg = impl_->frame_ms_avg == 0 ? last_frame_ms_
                                                   : impl_->frame_ms_avg * 0.95 + last_frame_ms_ * 0.05;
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

    if (m.ads) {
        const float dp = m.dp_scale();
        m.ads->set_screen_dp(static_cast<int>(static_cast<float>(w) / dp), static_cast<int>(screen_height_dp));
    }

    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    ImGui::NewFrame();
    const Viewport vp = m.viewport(engine);
    ImDrawList& back = *ImGui::GetBackgroundDrawList();
    m.ui.draw(engine, back, vp, m.font);
    m.controls.draw(engine, back, vp);
    if (m.ads) {
        const sandbox::Screen screen = m.ads->screen();
        ImDrawList& front = *ImGui::GetForegroundDrawList();
        m.draw_banners(front, screen);
        ImVec2 a, b;
        m.draw_full_screen(front, screen, wall, &a, &b);
    }
    m.draw_consent_form();
    if (m.show_stats) m.draw_stats(engine);
    ImGui::Render();
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
}

void DesktopBackend::Impl::draw_banners(ImDrawList& list, const sandbox::Screen& screen) {
    const float s = dp_scale();
    for (const sandbox::BannerOnScreen& b : screen.banners) {
        const ImVec2 a(b.x * s, b.y * s), z((b.x + b.width) * s, (b.y + b.height) * s);
        list.AddRectFilled(a, z, rgba(250, 250, 245));
        list.AddRect(a, z, rgba(60, 120, 200), 0, 0, 2);
        const float size = std::min(22.0f * s, (z.y - a.y) * 0.45f);
        list.AddText(font, size, ImVec2(a.x + 6 * s, a.y + 4 * s), rgba(30, 30, 30), b.title.c_str());
        list.AddText(font, size * 0.6f, ImVec2(a.x + 6 * s, z.y - size * 0.8f), rgba(90, 90, 90),
                     b.unit_id.c_str());
    }
}

bool DesktopBackend::Impl::close_button(const sandbox::Screen& screen, double wall, ImVec2* min,
                                        ImVec2* max) const {
    if (!screen.full_screen || wall - screen.full_screen->opened_at < options.close_button_after)
        return false;
    int w = 0, h = 0;
    window->drawable_size(&w, &h);
    const float s = dp_scale();
    *min = ImVec2(static_cast<float>(w) - 56 * s, 12 * s);
    *max = ImVec2(static_cast<float>(w) - 12 * s, 56 * s);
    return true;
}

bool DesktopBackend::Impl::draw_full_screen(ImDrawList& list, const sandbox::Screen& screen,
                                            double wall, ImVec2* close_min, ImVec2* close_max) {
    if (!screen.full_screen) return false;
    int w = 0, h = 0;
    window->drawable_size(&w, &h);
    const float s = dp_scale();
    const auto& ad = *screen.full_screen;
    list.AddRectFilled(ImVec2(0, 0), ImVec2(static_cast<float>(w), static_cast<float>(h)),
                       rgba(24, 36, 56));
    const float title = 40 * s;
    ImVec2 ts = font->CalcTextSizeA(title, 1e9f, 0, ad.title.c_str());
    list.AddText(font, title, ImVec2((static_cast<float>(w) - ts.x) * 0.5f, static_cast<float>(h) * 0.4f),
                 rgba(240, 240, 240), ad.title.c_str());
    ImVec2 us = font->CalcTextSizeA(title * 0.4f, 1e9f, 0, ad.unit_id.c_str());
    list.AddText(font, title * 0.4f,
                 ImVec2((static_cast<float>(w) - us.x) * 0.5f, static_cast<float>(h) * 0.4f + title * 1.4f),
                 rgba(170, 180, 200), ad.unit_id.c_str());
    if (close_button(screen, wall, close_min, close_max)) {
        list.AddRectFilled(*close_min, *close_max, rgba(240, 240, 240), 6 * s);
        const float pad = 12 * s;
        list.AddLine(ImVec2(close_min->x + pad, close_min->y + pad),
                     ImVec2(close_max->x - pad, close_max->y - pad), rgba(30, 30, 30), 4 * s);
        list.AddLine(ImVec2(close_max->x - pad, close_min->y + pad),
                     ImVec2(close_min->x + pad, close_max->y - pad), rgba(30, 30, 30), 4 * s);
    } else {
        const int left = static_cast<int>(options.close_button_after - (wall - ad.opened_at)) + 1;
        const std::string text = std::to_string(std::max(1, left));
        list.AddText(font, 28 * s, ImVec2(static_cast<float>(w) - 44 * s, 18 * s),
                     rgba(200, 200, 200), text.c_str());
    }
    return true;
}

void DesktopBackend::Impl::draw_consent_form() {
    if (!form_open()) return;
    int w = 0, h = 0;
    window->drawable_size(&w, &h);
    const float s = dp_scale();
    ImGui::SetNextWindowPos(ImVec2(static_cast<float>(w) * 0.5f, static_cast<float>(h) * 0.5f),
                            ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSize(ImVec2(420 * s, 0));
    ImGui::Begin("Your privacy", nullptr,
                 ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                     ImGuiWindowFlags_NoSavedSettings);
    ImGui::SetWindowFontScale(s * 0.4f);
    ImGui::TextWrapped(
        "Snowhaul shows ads to stay free. May our ad partners use your data to show you "
        "ads that suit you? You can play either way.");
    ImGui::Spacing();
    if (ImGui::Button("Consent", ImVec2(190 * s, 40 * s))) consent->answer(true);
    ImGui::SameLine();
    if (ImGui::Button("Do not consent", ImVec2(190 * s, 40 * s))) consent->answer(false);
    ImGui::End();
}

void DesktopBackend::Impl::draw_stats(const Engine& engine) {
    ImGui::SetNextWindowPos(ImVec2(8, 8), ImGuiCond_Always);
    ImGui::SetNextWindowBgAlpha(0.6f);
    ImGui::Begin("Frame", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize |
                     ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoInputs);
    ImGui::SetWindowFontScale(0.4f);
    const auto& st = renderer->last_stats();
    ImGui::Text("%.2f ms a frame (%.0f fps)", frame_ms_avg, frame_ms_avg > 0 ? 1000.0 / frame_ms_avg : 0.0);
    ImGui::Text("%d draw calls, %lld triangles", st.draw_calls, static_cast<long long>(st.triangles));
    ImGui::Text("game time %.1f s, frame %llu", engine.time().time,
                static_cast<unsigned long long>(engine.time().frame_count));
    ImGui::End();
}

}  // namespace snow::desktop
