/*
 * Builds one run of the game, carries it through each frame slot and takes it apart again.
 * Session::open reads the build settings, locks the data directory, then makes the preferences,
 * backend, trace, sandbox services and last the engine, which receives pointers to the others; the
 * first step that fails gives the reason and exit code, and the caller gets null. Callbacks wired
 * before the engine exists test its pointer when they run. Once open, the caller puts before_slot
 * and after_slot around each frame slot.
 */
#include "app/session.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "app/build_config.h"
#include "app/cli.h"
#include "app/exit_codes.h"
#include "app/game_data.h"
#include "app/game_types.h"
#include "platform/core/files.h"

namespace {

// The run cannot start: `why` in one line, and the exit code for it.
bool refuse(std::string* error, int* exit_code, std::string why, int code) {
    *error = std::move(why);
    *exit_code = code;
    // Always false, so a failing step can report and leave in one statement: return refuse(...).
    return false;
}

// The game's build settings, and from them the device's region for consent, as a phone would
// know it.
bool read_build(const SessionOptions& options, snow::BuildSettings* build,
                snow::consent::Region* region, std::string* error, int* exit_code) {
    try {
        *build = snow::BuildSettings::load(options.game_data / "build.json");
    } catch (const std::exception& e) {
        return refuse(error, exit_code, e.what(), exit_code::game_data);
    }
    *region = snow::consent::Region::other;
    // A missing setting counts as "other". The match is exact, so "EEA" is refused instead of
    // quietly running with the wrong consent rules.
    if (std::string r = build->setting("consent_region", "other"); r == "eea") {
        *region = snow::consent::Region::eea;
    } else if (r != "other") {
        return refuse(error, exit_code,
                      (options.game_data / "build.json").string() +
                          ": settings.consent_region: expected \"eea\" or \"other\", found \"" + r +
                          "\"",
                      exit_code::game_data);
    }
    return true;
}

}  // namespace

std::unique_ptr<Session> Session::open(const SessionOptions& options, std::string* error,
                                       int* exit_code) {
    // The constructor is private, which rules out make_unique. From here on an early return
    // destroys a half-built session, so the destructor has to cope with members that are still
    // null.
    std::unique_ptr<Session> s(new Session());
    snow::BuildSettings build;
    snow::consent::Region region{};
    if (!read_build(options, &build, &region, error, exit_code)) return nullptr;
    // The lock comes before the preferences, consent and analytics, which all work in the same
    // directory; a run that cannot get it stops before any of them is made.
    if (!s->lock_data_dir(options, error, exit_code)) return nullptr;
    if (options.log_to_stderr) s->log_.add_sink(snow::stderr_sink());
    if (const std::string warning = game_data_writable_by_others(options.game_data);
        !warning.empty())
        s->log_.error(warning);
    s->prefs_ = std::make_unique<snow::PrefsStore>(options.data_dir, s->log_);
    register_all_types(s->types_);
    if (!s->open_backend(options, error, exit_code)) return nullptr;
    // The trace must exist before the services, which are handed its raw pointer. Lines logged
    // before this step do not reach the trace.
    if (!s->open_trace(options, error, exit_code)) return nullptr;
    if (!s->open_services(options, build, region, error, exit_code)) return nullptr;
    s->start_engine(options, std::move(build));
    return s;
}

bool Session::lock_data_dir(const SessionOptions& options, std::string* error, int* exit_code) {
    std::string why;
    // Starts as the general failure, so only an acquire that reports "held" leads to the locked
    // exit code.
    auto failure = snow::DataDirLock::Failure::unusable;
    lock_ = snow::DataDirLock::acquire(options.data_dir, &why, &failure);
    if (lock_) return true;
    return refuse(
        error, exit_code, why,
        failure == snow::DataDirLock::Failure::held ? exit_code::locked : exit_code::data_dir);
}

bool Session::open_backend(const SessionOptions& options, std::string* error, int* exit_code) {
    if (!options.desktop) {
        headless_ = std::make_unique<snow::HeadlessBackend>();
        headless_->memory_mb = options.device_ram_mb;
        backend_ = headless_.get();
        return true;
    }
    WindowOptions window = options.window;
    window.memory_mb = options.device_ram_mb;
    // This text stands as the reason when no opener was passed; an opener that fails can replace
    // it with its own.
    std::string why = no_window_in_build;
    if (options.open_window) desktop_ = options.open_window(window, log_, &why);
    if (!desktop_) return refuse(error, exit_code, why, exit_code::no_window);
    backend_ = &desktop_->backend();
    return true;
}

bool Session::open_trace(const SessionOptions& options, std::string* error, int* exit_code) {
    if (options.trace.empty()) return true;
    if (options.trace == "-") {
        trace_file_ = stdout;
    } else {
        // A path that cannot be written is a bad command line; so is a pipe nobody reads.
        snow::OpenedFile file = snow::open_stream_for_writing(options.trace);
        // On failure fdopen leaves the descriptor with `file`, which is why it is released only
        // after success. If the file did not open at all, trace_file_ stays null, so the one test
        // below catches both cases.
        if (file) trace_file_ = ::fdopen(file.fd.get(), "w");
        if (!trace_file_) {
            return refuse(error, exit_code,
                          "cannot write the trace file " + options.trace + ": " +
                              (file ? snow::errno_text(errno) : file.why),
                          exit_code::usage);
        }
        file.fd.release();  // the FILE owns it now
        own_trace_file_ = true;
    }
    trace_name_ = options.trace == "-" ? "to stdout" : "file " + options.trace;
    // Until the engine starts, stamps are zeros with the wall clock. The callback reads
    // stamp_engine_ and not engine_, because unique_ptr::reset clears its pointer before it
    // deletes the engine, and lines logged during that teardown still need a stamp.
    trace_ = std::make_unique<snow::Trace>(trace_file_, [this] {
        return stamp_engine_ ? stamp_engine_->stamp() : snow::TraceStamp{0, 0, wall()};
    });
    snow::Trace* trace = trace_.get();
    // The sink keeps a raw pointer to the trace, so it has to be removed from the log before the
    // trace is destroyed.
    trace_sink_ = log_.add_sink([trace](snow::LogLevel level, std::string_view msg) {
        trace->event("log", {{"level", snow::to_string(level)}, {"msg", msg}});
    });
    return true;
}

bool Session::open_services(const SessionOptions& options, const snow::BuildSettings& build,
                            snow::consent::Region region, std::string* error, int* exit_code) {
    snow::sandbox::AdNetworkSettings ads;
    try {
        snow::sandbox::load_ad_network_settings((options.game_data / "ad_network.json").string(),
                                                &ads);
    } catch (const std::exception& e) {
        return refuse(error, exit_code, e.what(), exit_code::game_data);
    }
    ads.log = &log_;
    ads.trace = trace_.get();
    // With no engine, before start_engine or during teardown, the answer is "not in the
    // foreground".
    ads.in_foreground = [this] { return engine_ && !engine_->in_background(); };
    // As on a phone, the game goes to the background while a full-screen ad covers it.
    ads.on_cover = [this](bool covered) {
        covered_ = covered;
        apply_background();
    };
    // The network asks the consent service before every request (made below, before any).
    ads.may_request = [this] { return consent_ && consent_->can_request_ads(); };
    ads_ = std::make_unique<snow::sandbox::AdNetwork>(std::move(ads));

    snow::sandbox::ConsentSettings consent;
    const std::string latency = build.setting("consent_update_seconds", "0.2");
    // Written as !(x >= 0) so that a NaN is refused too, which x < 0 would let through. Both ends
    // are allowed: 0 and 60 pass, 60.5 does not.
    if (!whole_number(latency, &consent.update_latency) || !(consent.update_latency >= 0) ||
        consent.update_latency > 60)
        return refuse(error, exit_code,
                      (options.game_data / "build.json").string() +
                          ": settings.consent_update_seconds: expected 0 to 60 seconds, found \"" +
                          latency + "\"",
                      exit_code::game_data);
    // This sandbox device is the build's consent test device.
    consent.device_hashed_id = build.setting("consent_test_device");
    consent.privacy_url = build.setting("privacy_url");
    consent.open_url = [this](const std::string& url) {
        if (engine_) engine_->open_url(url);
    };
    consent_ = std::make_unique<snow::sandbox::ConsentService>(options.data_dir, region, log_,
                                                               trace_.get(), std::move(consent));
    analytics_ = std::make_unique<snow::sandbox::AnalyticsSink>(options.data_dir, trace_.get(),
                                                                [this] { return wall(); });
    analytics_->set_log(&log_);
    if (!options.replay_checker.empty())
        replay_check_ = std::make_unique<ProcessReplayCheck>(
            options.replay_checker, options.game_data, options.data_dir, !options.real_time);
    return true;
}

// The engine gets raw pointers to this session's members, so they must outlive it. The trace and
// the replay check may be null here, when the options ask for neither.
void Session::start_engine(const SessionOptions& options, snow::BuildSettings build) {
    snow::EngineConfig config;
    config.types = &types_;
    config.build = std::move(build);
    config.backend = backend_;
    config.log = &log_;
    config.prefs = prefs_.get();
    config.trace = trace_.get();
    config.ads = ads_.get();
    config.consent = consent_.get();
    config.analytics = analytics_.get();
    config.replay_check = replay_check_.get();
    config.game_version = build_config::version;
    config.wall_clock = [this] { return wall(); };
    config.background_loads =
        options.real_time ? snow::BackgroundLoads::when_ready : snow::BackgroundLoads::next_frame;
    engine_ = std::make_unique<snow::Engine>(std::move(config));
    stamp_engine_ = engine_.get();
    if (trace_) screen_trace_ = std::make_unique<snow::sandbox::ScreenTrace>(*trace_);
    if (desktop_) {
        desktop_->attach(ads_.get(), consent_.get());
        desktop_->set_on_away([this](bool away) {
            away_ = away;
            apply_background();
        });
    }
}

void Session::apply_background() {
    // Either cause is enough. If the window goes away while an ad covers the game and then comes
    // back, away_ is false but covered_ is still true, and the game stays in the background until
    // the ad closes.
    if (engine_) engine_->set_background(covered_ || away_);
}

void Session::report_trace_failure() {
    if (!trace_) return;
    if (std::string why = trace_->take_failure(); !why.empty())
        log_.error("[trace] cannot write the trace " + trace_name_ + " (" + why +
                   "): tracing stopped, the game plays on");
}

// Window events come first, so a change of focus they report has reached the engine before the ads
// and consent are pumped. Needs a session that open() returned, as the engine and services are
// used unchecked.
void Session::before_slot(double dt) {
    report_trace_failure();
    if (desktop_) desktop_->poll(*engine_, dt);
    ads_->pump(wall());
    consent_->pump(wall());
}

void Session::after_slot() {
    if (screen_trace_) screen_trace_->after_slot(*engine_, *ads_);
    // A stored failure stops all further drawing, so the error is logged and quit is called once,
    // even if more slots follow. The screen trace above still runs for them.
    if (!desktop_ || !window_failure_.empty()) return;
    desktop_->present(*engine_, wall());
    if (std::string why = desktop_->failure(); !why.empty()) {
        window_failure_ = std::move(why);
        log_.error("[desktop] " + window_failure_);
        engine_->quit();
    }
}

// Also runs for a session that open() gave up on. The order is spelled out because the members'
// own reverse order would destroy the engine first, before the analytics sink and replay checks
// that still use it.
Session::~Session() {
    // First the sink, which waits for a dependency check still running: its log lines are
    // stamped from the engine.
    analytics_.reset();
    screen_trace_.reset();
    // Checks still running post to the engine's queue: they end first.
    replay_check_.reset();
    engine_.reset();
    // From here on trace stamps fall back to zeros and the wall clock.
    stamp_engine_ = nullptr;
    // The window was attached to the ads and consent by raw pointer, so it goes before them.
    desktop_.reset();
    consent_.reset();
    ads_.reset();
    prefs_.reset();
    // Zero means no sink was added. With the sink gone, the flush can fail and be reported to the
    // log without writing to the trace again.
    if (trace_sink_) log_.remove_sink(trace_sink_);
    if (trace_) trace_->flush();
    report_trace_failure();
    trace_.reset();
    // The stream is closed after the trace that writes to it, and stdout is left open. The log and
    // the directory lock are members that go after this body, so the lock is held until the
    // preferences and services are gone.
    if (own_trace_file_) std::fclose(trace_file_);
}
