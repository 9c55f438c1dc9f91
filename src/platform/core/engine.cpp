/*
 * Turns each call of frame() into a scaled time step and takes it through scene loading, queued
 * jobs, component hooks, physics, the scheduler and the backend, all going by the same clock in
 * time_. Focus and background changes enter through the set_ methods, which ask the tape deck
 * first, and take effect in the apply_ methods, which do not ask. Exceptions from delayed calls
 * and sequences end in report() as one log line. The trace is optional, so it is tested before
 * each use.
 */
#include "platform/core/engine.h"

#include <algorithm>
#include <initializer_list>

#include "platform/core/prefs.h"
#include "platform/core/schema.h"
#include "platform/core/trace.h"

namespace snow {

namespace {
// More than this many physics steps in one frame would only make a slow frame slower.
constexpr int max_fixed_steps = 8;

std::string describe_error(std::exception_ptr error) {
    try {
        // An exception_ptr can be looked into only by rethrowing it, so it must not be null.
        // MissingReference is caught first because its field says more than a general message.
        std::rethrow_exception(std::move(error));
    } catch (const MissingReference& e) {
        return "missing reference " + e.field;
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown exception";
    }
}
}  // namespace

Engine::Engine(EngineConfig config)
    : types_(config.types),
      backend_(config.backend),
      log_(config.log),
      prefs_(config.prefs),
      trace_(config.trace),
      ads_(config.ads.sdk),
      consent_(config.consent.sdk),
      analytics_(config.analytics),
      replay_check_(config.replay_check.sdk),
      wall_clock_(std::move(config.wall_clock)),
      game_version_(std::move(config.game_version)),
      scheduler_(*this),
      scenes_(*this, std::move(config.build), config.background_loads, config.prefetch_scenes) {
    types_->reset_statics();
    for (MainThreadClient* sdk :
         {config.ads.client, config.consent.client, config.replay_check.client})
        if (sdk) sdk->attach(main_thread_);
    if (trace_) {
        prefs_->on_write = [this](std::string_view key, const PrefValue& v) {
            if (auto* i = std::get_if<std::int32_t>(&v))
                trace_->event("pref", {{"key", key}, {"type", "int"}, {"value", *i}});
            else
                trace_->event("pref",
                              {{"key", key}, {"type", "float"}, {"value", std::get<float>(v)}});
        };
    }
}

Engine::~Engine() {
    // Order matters here: the loader is waited for before the scenes go, and the scenes go before
    // the flush, so that a preference written during unloading is still traced and saved.
    scenes_.wait();
    live_.unload_all();
    // The store is the caller's and may live on, while the hook captures this engine.
    prefs_->on_write = nullptr;
    prefs_->flush_and_wait();
    types_->reset_statics();
}

double Engine::wall_time() const {
    return wall_clock_ ? wall_clock_() : time_.unscaled_time;
}

TraceStamp Engine::stamp() const {
    // Without a wall clock this gives 0 rather than the unscaled time wall_time() falls back on:
    // frame() writes time_ without a lock, so other threads may read only the atomics. The two
    // loads are relaxed and separate, so frame and time can come from neighbouring frames.
    return {stamp_frame_.load(std::memory_order_relaxed),
            stamp_time_.load(std::memory_order_relaxed), wall_clock_ ? wall_clock_() : 0.0};
}

void Engine::start() {
    scenes_.load_first();
}

// ---------------------------------------------------------------- frame

void Engine::frame(double real_dt) {
    if (background_ || quit_) return;
    // Written as a negated comparison so that NaN becomes 0 too; a plain `real_dt < 0` would let
    // it through into the clock.
    if (!(real_dt >= 0)) real_dt = 0;
    // Taken before the tape or the time step changes anything, so it is the clock this frame
    // started from.
    frame_start_clock_ = clock();
    if (tape_.playing()) tape_.frame_start(real_dt);
    if (background_ || quit_) return;  // the tape's own events took the app away
    in_frame_ = true;
    // Clears in_frame_ on every way out, including the early return on a load error and an
    // exception.
    struct Leave {
        bool& in;
        ~Leave() { in = false; }
    } leave{in_frame_};
    ++time_.frame_count;
    time_.unscaled_delta_time = real_dt;
    time_.unscaled_time += real_dt;
    time_.delta_time = real_dt * time_.time_scale;
    // Compensated sum: hours of 1/60 s steps would otherwise drift by microseconds and move
    // a wake-up to the following frame.
    double y = time_.delta_time - time_carry_;
    double t = time_.time + y;
    time_carry_ = (t - time_.time) - y;
    time_.time = t;
    scheduler_.set_now(time_.time);
    stamp_frame_.store(time_.frame_count, std::memory_order_relaxed);
    stamp_time_.store(time_.time, std::memory_order_relaxed);

    scenes_.apply_pending();
    if (!scenes_.error().empty()) return;  // the game has ended

    main_thread_.drain([this](MainThreadQueue::Job& job) {
        // Each job is caught on its own, so one that throws does not keep the jobs behind it from
        // running.
        try {
            job();
        } catch (...) {
            log_->error("[engine] main-thread job: " + describe_error(std::current_exception()));
        }
    });

    live_.run_starts();

    if (tape_.recording() || tape_.playing()) tape_.before_steps();
    fixed_accumulator_ += time_.delta_time;
    int steps = 0;
    // With steps of 0.02 s, a first frame of 1/60 s runs none, and a second brings the accumulator
    // to 0.0333, runs one and leaves 0.0133. The 1e-9 lets a sum that rounding left just short of
    // a step count as a full one.
    while (fixed_accumulator_ >= time_.fixed_delta_time - 1e-9 && steps < max_fixed_steps) {
        fixed_accumulator_ -= time_.fixed_delta_time;
        ++steps;
        live_.for_each_live(
            LiveScenes::fixed_hook, [](Component& c) { c.fixed_update(); }, "fixed_update");
        if (physics_) physics_->step(time_.fixed_delta_time);
    }
    // At the cap the remaining time is dropped, not owed to later frames: a 0.5 s frame is due 25
    // steps of 0.02 s, runs 8 and forgets 0.34 s. A frame that needs exactly 8 loses its fraction
    // as well.
    if (steps == max_fixed_steps) fixed_accumulator_ = 0;

    live_.for_each_live(
        LiveScenes::update_hook, [](Component& c) { c.update(); }, "update");
    scheduler_.run_due();
    live_.for_each_live(
        LiveScenes::late_hook, [](Component& c) { c.late_update(); }, "late_update");
    cameras_.before_render();
    backend_->render(*this);
    end_of_frame();
    if (tape_.playing()) tape_.frame_end();
}

void Engine::end_of_frame() {
    live_.end_of_frame();
    prefs_->tick(wall_time());
}

// The carry and the accumulator belong to the state as much as the time does: without them a
// restored run could place wake-ups and physics steps in other frames.
ClockState Engine::clock() const {
    return {time_.time, time_carry_, fixed_accumulator_, time_.time_scale, time_.unscaled_time};
}

void Engine::restore_clock(const ClockState& c) {
    time_.time = c.time;
    time_carry_ = c.carry;
    fixed_accumulator_ = c.accumulator;
    time_.time_scale = c.time_scale;
    time_.unscaled_time = c.unscaled_time;
    // The scheduler keeps its own idea of now, which must follow the clock when it jumps. The
    // frame count and the fixed step are left as they are.
    scheduler_.set_now(time_.time);
}

// ---------------------------------------------------------------- app state

void Engine::set_time_scale(double scale) {
    // Negative and NaN scales become 0, which stops game time and physics while unscaled time goes
    // on.
    if (!(scale >= 0)) scale = 0;
    time_.time_scale = scale;
    if (trace_) trace_->event("timescale", {{"value", scale}});
}

void Engine::set_background(bool background) {
    // Returning before the tape deck is asked keeps repeated notifications from reaching it.
    if (background == background_) return;
    if (!tape_.admit_app_event(background ? TapeEvent::Kind::background
                                          : TapeEvent::Kind::foreground))
        return;
    apply_background(background);
}

void Engine::apply_background(bool background) {
    if (background == background_) return;
    if (trace_) trace_->event("app", {{"value", background ? "background" : "foreground"}});
    if (background) {
        // Components hear of the pause before the flush, so what they save in the callback is
        // included. On the way back the flag is cleared first, so in_background() is already false
        // when they are called.
        live_.for_each_live(
            LiveScenes::all_components, [](Component& c) { c.on_application_pause(true); },
            "on_application_pause");
        background_ = true;
        prefs_->flush();
    } else {
        background_ = false;
        live_.for_each_live(
            LiveScenes::all_components, [](Component& c) { c.on_application_pause(false); },
            "on_application_pause");
    }
}

void Engine::quit() {
    if (quit_) return;
    quit_ = true;
    if (trace_) trace_->event("quit");
    // Waits for the write, unlike the flush on going to the background. Preferences set later in
    // the same frame are left to the destructor's flush.
    prefs_->flush_and_wait();
}

void Engine::set_target_frame_rate(int fps) {
    target_frame_rate_ = fps;
    if (trace_) trace_->event("framerate", {{"value", fps}});
}

void Engine::set_listener_volume(float volume) {
    listener_volume_ = volume;
    if (trace_) trace_->event("volume", {{"value", volume}});
}

void Engine::set_channel_volume(std::string_view channel, float volume) {
    if (channel.empty()) return;
    volume = std::clamp(volume, 0.0f, 1.0f);
    auto it = channel_volumes_.find(channel);
    // An unchanged volume leaves no trace event. For a channel never set the first call is stored
    // even when it is 1.
    if (it != channel_volumes_.end() && it->second == volume) return;
    channel_volumes_.insert_or_assign(std::string(channel), volume);
    if (trace_) trace_->event("channel_volume", {{"name", channel}, {"value", volume}});
}

float Engine::channel_volume(std::string_view channel) const {
    auto it = channel_volumes_.find(channel);
    return it == channel_volumes_.end() ? 1.0f : it->second;
}

void Engine::set_focus(bool focused) {
    if (focused == focused_) return;
    if (!tape_.admit_app_event(focused ? TapeEvent::Kind::focus_back : TapeEvent::Kind::focus_lost))
        return;
    apply_focus(focused);
}

void Engine::apply_focus(bool focused) {
    if (focused == focused_) return;
    focused_ = focused;
    if (trace_) trace_->event("focus", {{"value", focused}});
    live_.for_each_live(
        LiveScenes::all_components, [focused](Component& c) { c.on_application_focus(focused); },
        "on_application_focus");
}

void Engine::open_url(std::string_view url) {
    if (trace_) trace_->event("url", {{"value", url}});
    if (!url.starts_with("https://")) {
        log_->error("[engine] refused to open \"" + std::string(url) +
                    "\": not an https:// address");
        return;
    }
    backend_->open_url(std::string(url));
}

std::int32_t Engine::system_memory_mb() const {
    return backend_->system_memory_mb();
}

// ---------------------------------------------------------------- game code calls

void Engine::report(Component& c, std::string_view what, std::exception_ptr error) {
    std::string scene = c.object_->scene() ? c.object_->scene()->name() : "?";
    log_->error("[engine] " + std::string(c.type_name()) + " on " + scene + ":" +
                c.object_->path() + ", " + std::string(what) + ": " +
                describe_error(std::move(error)));
}

void Engine::on_sequence(Component& owner, std::string_view name, const char* state) {
    if (trace_)
        trace_->event("seq", {{"comp", owner.type_name()},
                              {"obj", owner.object_->path()},
                              {"name", name},
                              {"state", state}});
}

void Engine::on_invoke(Component& owner, std::uint32_t op) {
    // `op` indexes the ops table of the owner's type and is not checked here, so it must come from
    // that same type.
    const OpInfo& info = owner.type().ops[op];
    if (trace_)
        trace_->event(
            "invoke",
            {{"comp", owner.type_name()}, {"obj", owner.object_->path()}, {"name", info.name}});
    // The label is built only when the call fails: this path runs for every delayed call.
    try {
        info.call(owner, 0);
    } catch (...) {
        report(owner, "delayed call " + info.name, std::current_exception());
    }
}

void Engine::on_step_error(Component& owner, std::string_view name, std::exception_ptr error) {
    report(owner, "sequence " + std::string(name), error);
    if (trace_)
        trace_->event("seq", {{"comp", owner.type_name()},
                              {"obj", owner.object_->path()},
                              {"name", name},
                              {"state", "failed"}});
}

void Engine::trace_active(const GameObject& object, bool value) {
    if (trace_) trace_->event("active", {{"obj", object.path()}, {"value", value}});
}

// ---------------------------------------------------------------- activation

// ---------------------------------------------------------------- objects

}  // namespace snow
