// One run of the game: the data directory (locked), the preference store, the component types,
// the backend, the trace and the engine, wired together the same way for the scenario runner,
// the real-time headless loop and (later) the desktop game.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "app/replay_prover.h"
#include "app/window.h"
#include "platform/core/data_dir.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/prefs.h"
#include "platform/core/schema.h"
#include "platform/core/trace.h"
#include "platform/headless/headless_backend.h"
#include "platform/sandbox/ad_network.h"
#include "platform/sandbox/analytics_sink.h"
#include "platform/sandbox/consent_service.h"
#include "platform/sandbox/screen_trace.h"

struct SessionOptions {
    std::filesystem::path game_data;  // holds build.json and scenes/
    std::filesystem::path data_dir;   // the player's data (preferences)
    std::string trace;                // "" for none, "-" for stdout, else a file
    bool log_to_stderr = true;
    std::optional<std::int32_t> device_ram_mb;  // else what the OS says
    bool desktop = false;                       // a window, else headless
    // How a desktop run opens its window: main() passes open_window (app/window.h); without
    // one there is no window to open.
    OpenWindow open_window = nullptr;
    // Frames paced by the clock (play without a script): background loads land when ready,
    // as on a device; else at the frame after their request, the same every run.
    bool real_time = false;
    WindowOptions window;
    // The program that proves finished runs' replays (the game's own binary, started with
    // --verify-replay); empty: none, and no run becomes a record.
    std::filesystem::path replay_checker;
};

class Session {
  public:
    // Returns null with a one-line reason (and the exit code to use) when the run cannot start.
    static std::unique_ptr<Session> open(const SessionOptions& options, std::string* error,
                                         int* exit_code);
    ~Session();

    snow::Engine& engine() { return *engine_; }
    snow::Log& log() { return log_; }
    snow::Backend& backend() { return *backend_; }
    // The window, in a desktop run; null headless.
    Window* desktop() { return desktop_.get(); }
    // Around each frame slot of the device's clock: the ad network's deliveries and, on the
    // desktop, the window's events before it and the drawing after it.
    void before_slot(double dt);
    // A window whose renderer cannot start ends the game: the log says why, once.
    void after_slot();
    // Why the window cannot show the game (the game has ended); empty while it can.
    const std::string& window_failure() const { return window_failure_; }
    snow::PrefsStore& prefs() { return *prefs_; }
    const snow::ComponentTypes& types() const { return types_; }
    snow::Trace* trace() { return trace_.get(); }
    // The run's ads SDK; pumped once per frame slot of the device's clock.
    snow::sandbox::AdNetwork& ads() { return *ads_; }
    // The consent service (its form is answered by the runner) and the analytics sink.
    snow::sandbox::ConsentService& consent() { return *consent_; }
    snow::sandbox::AnalyticsSink& analytics() { return *analytics_; }

    // The device's wall clock, seconds since start; the runner moves it.
    double wall() const { return wall_.load(std::memory_order_relaxed); }
    void set_wall(double w) { wall_.store(w, std::memory_order_relaxed); }

  private:
    Session() = default;
    // The steps of open() after the build settings are read, in order; those that can fail
    // give the reason and the exit code.
    bool lock_data_dir(const SessionOptions& options, std::string* error, int* exit_code);
    bool open_backend(const SessionOptions& options, std::string* error, int* exit_code);
    bool open_trace(const SessionOptions& options, std::string* error, int* exit_code);
    bool open_services(const SessionOptions& options, const snow::BuildSettings& build,
                       snow::consent::Region region, std::string* error, int* exit_code);
    void start_engine(const SessionOptions& options, snow::BuildSettings build);

    snow::Log log_;
    std::optional<snow::DataDirLock> lock_;
    std::unique_ptr<snow::PrefsStore> prefs_;
    snow::ComponentTypes types_;
    std::unique_ptr<snow::HeadlessBackend> headless_;
    std::unique_ptr<Window> desktop_;
    snow::Backend* backend_ = nullptr;
    std::string window_failure_;
    // The app is in the background while a full-screen ad covers it or the window is away.
    void apply_background();
    bool covered_ = false;
    bool away_ = false;
    // A trace that stops on a failed write says so in one log line, from the main thread.
    void report_trace_failure();
    std::FILE* trace_file_ = nullptr;
    bool own_trace_file_ = false;
    std::string trace_name_;  // for that line
    std::unique_ptr<snow::Trace> trace_;
    std::unique_ptr<snow::sandbox::AdNetwork> ads_;  // outlives the engine and what it holds
    std::unique_ptr<snow::sandbox::ScreenTrace> screen_trace_;  // with a trace only
    std::unique_ptr<snow::sandbox::ConsentService> consent_;
    std::unique_ptr<snow::sandbox::AnalyticsSink> analytics_;
    std::unique_ptr<ProcessReplayCheck> replay_check_;  // goes before the engine
    std::unique_ptr<snow::Engine> engine_;
    snow::Engine* stamp_engine_ = nullptr;  // stays set while the engine tears down
    int trace_sink_ = 0;
    std::atomic<double> wall_{0};
};
