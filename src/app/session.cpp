#include "app/session.h"

#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "app/exit_codes.h"
#include "app/game_types.h"

std::unique_ptr<Session> Session::open(const SessionOptions& options, std::string* error,
                                       int* exit_code) {
    std::unique_ptr<Session> s(new Session());
    snow::BuildSettings build;
    try {
        build = snow::BuildSettings::load(options.game_data / "build.json");
    } catch (const std::exception& e) {
        *error = e.what();
        *exit_code = exit_code::game_data;
        return nullptr;
    }

    // The device's region for consent, as a phone would know it.
    snow::consent::Region region = snow::consent::Region::other;
    if (std::string r = build.setting("consent_region", "other"); r == "eea") {
        region = snow::consent::Region::eea;
    } else if (r != "other") {
        *error = (options.game_data / "build.json").string() +
                 ": settings.consent_region: expected \"eea\" or \"other\", found \"" + r + "\"";
        *exit_code = exit_code::game_data;
        return nullptr;
    }

    std::string why;
    auto failure = snow::DataDirLock::Failure::unusable;
    s->lock_ = snow::DataDirLock::acquire(options.data_dir, &why, &failure);
    if (!s->lock_) {
        *error = why;
        *exit_code = failure == snow::DataDirLock::Failure::held ? exit_code::locked
                                                                 : exit_code::data_dir;
        return nullptr;
    }

    if (options.log_to_stderr) s->log_.add_sink(snow::stderr_sink());
    s->prefs_ = std::make_unique<snow::PrefsStore>(options.data_dir, s->log_);
    register_all_types(s->types_);
    if (options.desktop) {
        WindowOptions window = options.window;
        window.memory_mb = options.device_ram_mb;
        std::string why = no_window_in_build;
        if (options.open_window) s->desktop_ = options.open_window(window, s->log_, &why);
        if (!s->desktop_) {
            *error = why;
            *exit_code = exit_code::no_window;
            return nullptr;
        }
        s->backend_ = &s->desktop_->backend();
    } else {
        s->headless_ = std::make_unique<snow::HeadlessBackend>();
        s->headless_->memory_mb = options.device_ram_mb;
        s->backend_ = s->headless_.get();
    }

    Session* self = s.get();
    if (!options.trace.empty()) {
        if (options.trace == "-") {
            s->trace_file_ = stdout;
        } else {
            s->trace_file_ = std::fopen(options.trace.c_str(), "we");  // not inherited by children
            if (!s->trace_file_) {
                // A path that cannot be written is a bad command line.
                *error = "cannot write the trace file " + options.trace + ": " +
                         std::system_category().message(errno);
                *exit_code = exit_code::usage;
                return nullptr;
            }
            s->own_trace_file_ = true;
        }
        s->trace_name_ = options.trace == "-" ? "to stdout" : "file " + options.trace;
        s->trace_ = std::make_unique<snow::Trace>(s->trace_file_, [self] {
            return self->stamp_engine_ ? self->stamp_engine_->stamp()
                                      : snow::TraceStamp{0, 0, self->wall()};
        });
        snow::Trace* trace = s->trace_.get();
        s->trace_sink_ = s->log_.add_sink([trace](snow::LogLevel level, std::string_view msg) {
            trace->event("log", {{"level", snow::to_string(level)}, {"msg", msg}});
        });
    }

    snow::sandbox::AdNetworkSettings ads;
    ads.log = &s->log_;
    // As on a phone, the game goes to the background while a full-screen ad covers it.
    ads.on_cover = [self](bool covered) {
        self->covered_ = covered;
        self->apply_background();
    };
    // The network asks the consent service before every request (made below, before any).
    ads.may_request = [self] { return self->consent_ && self->consent_->can_request_ads(); };
    s->ads_ = std::make_unique<snow::sandbox::AdNetwork>(std::move(ads));

    s->consent_ = std::make_unique<snow::sandbox::ConsentService>(options.data_dir, region,
                                                                   s->log_, s->trace_.get());
    s->analytics_ = std::make_unique<snow::sandbox::AnalyticsSink>(
        options.data_dir, s->trace_.get(), [self] { return self->wall(); });
    s->analytics_->set_log(&s->log_);

    snow::EngineConfig config;
    config.types = &s->types_;
    config.build = std::move(build);
    config.backend = s->backend_;
    config.log = &s->log_;
    config.prefs = s->prefs_.get();
    config.trace = s->trace_.get();
    config.ads = s->ads_.get();
    config.consent = s->consent_.get();
    config.analytics = s->analytics_.get();
    config.wall_clock = [self] { return self->wall(); };
    config.background_loads =
        options.real_time ? snow::BackgroundLoads::when_ready : snow::BackgroundLoads::next_frame;
    s->engine_ = std::make_unique<snow::Engine>(std::move(config));
    s->stamp_engine_ = s->engine_.get();
    if (s->desktop_) {
        s->desktop_->attach(s->ads_.get(), s->consent_.get());
        s->desktop_->set_on_away([self](bool away) {
            self->away_ = away;
            self->apply_background();
        });
    }
    return s;
}

void Session::apply_background() {
    if (engine_) engine_->set_background(covered_ || away_);
}

void Session::report_trace_failure() {
    if (!trace_) return;
    if (std::string why = trace_->take_failure(); !why.empty())
        log_.error("[trace] cannot write the trace " + trace_name_ + " (" + why +
                   "): tracing stopped, the game plays on");
}

void Session::before_slot(double dt) {
    report_trace_failure();
    if (desktop_) desktop_->poll(*engine_, dt);
    ads_->pump(wall());
}

void Session::after_slot() {
    if (desktop_) desktop_->present(*engine_, wall());
}

Session::~Session() {
    // First the sink, which waits for a dependency check still running: its log lines are
    // stamped from the engine.
    analytics_.reset();
    engine_.reset();
    stamp_engine_ = nullptr;
    desktop_.reset();
    consent_.reset();
    ads_.reset();
    prefs_.reset();
    if (trace_sink_) log_.remove_sink(trace_sink_);
    if (trace_) trace_->flush();
    report_trace_failure();
    trace_.reset();
    if (own_trace_file_) std::fclose(trace_file_);
}
