// What the scheduler costs a frame: a frame with nothing due against a growing crowd of
// waiting sequences, resumed steps, delayed calls, and the heap a waiting sequence holds.
//
// Two levels: "Frame" benchmarks run a whole Engine::frame on the headless backend (the hooks of
// every component included); "Scheduler" benchmarks drive a bare Scheduler, so the figures
// show what the queue itself costs. At the end the summary prints the ratios the console
// table cannot show (a frame with N waiting against a frame with none).
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "headless_engine.h"
#include "platform/core/component.h"
#include "platform/core/sequence.h"

namespace {

namespace fs = std::filesystem;

constexpr double frame_dt = 1.0 / 60;
constexpr double far_away = 1e9;  // seconds: never due while a benchmark runs
constexpr int component_count = 1000;

class Ticker : public snow::Component {
  public:
    static constexpr const char* type_name = "Ticker";
    static void describe(snow::Schema<Ticker>& s) { s.op("count", &Ticker::count); }

    snow::Sequence wait_far() {
        for (;;)
            co_await snow::wait(far_away);
    }
    snow::Sequence every_frame() {
        for (;;) {
            ++steps;
            co_await snow::wait(frame_dt);
        }
    }
    // Waits of 0 to 0.5 s, different every step: the worst case for keeping wakes in order.
    snow::Sequence random_waits(std::uint32_t seed) {
        for (;;) {
            ++steps;
            seed = seed * 1664525u + 1013904223u;
            co_await snow::wait((seed >> 8) * (0.5 / 16777216.0));
        }
    }
    // One of a few fixed periods, as game code mostly waits, from a phase of its own.
    snow::Sequence periodic(double period, double phase) {
        co_await snow::wait(phase);
        for (;;) {
            ++steps;
            co_await snow::wait(period);
        }
    }
    void count() { ++calls; }

    std::uint64_t steps = 0;
    std::uint64_t calls = 0;
};

// An engine with one hand-built scene of `components` objects, one Ticker each.
class World {
  public:
    explicit World(int components) : h_([](snow::ComponentTypes& types) { types.add<Ticker>(); }) {
        snow::Engine& engine = h_.engine();
        engine.activate_scene(std::make_unique<snow::Scene>("bench", 0));
        snow::Scene& scene = *engine.active_scene();
        for (int i = 0; i < components; ++i) {
            auto& obj = engine.create_object(scene, "o" + std::to_string(i));
            tickers.push_back(&engine.add_component<Ticker>(obj));
        }
        frame();  // runs the starts, so measured frames are steady-state ones
    }

    void frame() { h_.frame(frame_dt); }
    void start_far(std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) {
            Ticker& t = *tickers[i % tickers.size()];
            t.start_sequence("far", t.wait_far());
        }
    }
    void start_every_frame(std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) {
            Ticker& t = *tickers[i % tickers.size()];
            t.start_sequence("tick", t.every_frame());
        }
    }
    std::uint64_t total_steps() const {
        std::uint64_t n = 0;
        for (auto* t : tickers)
            n += t->steps;
        return n;
    }
    std::uint64_t total_calls() const {
        std::uint64_t n = 0;
        for (auto* t : tickers)
            n += t->calls;
        return n;
    }
    snow::Engine& engine() { return h_.engine(); }
    const snow::Log& log() const { return h_.log(); }

    std::vector<Ticker*> tickers;  // owned by the engine's objects

  private:
    bench::HeadlessEngine h_;
};

// A bare scheduler for the queue-only figures: hooks that only count.
struct CountingHooks final : snow::Scheduler::Hooks {
    void on_sequence(snow::Component&, std::string_view, const char*) override {}
    void on_invoke(snow::Component&, std::uint32_t) override { ++calls; }
    void on_step_error(snow::Component&, std::string_view, std::exception_ptr) override {}
    std::uint64_t calls = 0;
};

class BareQueue {
  public:
    explicit BareQueue(int components) : owners_(components), scheduler_(hooks_) {}
    void advance() {
        now_ += frame_dt;
        scheduler_.set_now(now_);
        scheduler_.run_due();
    }
    void start_far(std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) {
            Ticker& t = owners_[i % owners_.size()];
            scheduler_.start(t, "far", t.wait_far());
        }
    }
    void start_every_frame(std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) {
            Ticker& t = owners_[i % owners_.size()];
            scheduler_.start(t, "tick", t.every_frame());
        }
    }
    void start_random(std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) {
            Ticker& t = owners_[i % owners_.size()];
            scheduler_.start(t, "random", t.random_waits(static_cast<std::uint32_t>(i) + 1));
        }
    }
    void start_periodic(std::size_t n) {
        static constexpr double periods[] = {frame_dt, 0.1, 0.25, 0.5, 1.0, 2.0, 5.0};
        for (std::size_t i = 0; i < n; ++i) {
            Ticker& t = owners_[i % owners_.size()];
            const double period = periods[i % std::size(periods)];
            const double phase = period * static_cast<double>(i % 97) / 97;
            scheduler_.start(t, "periodic", t.periodic(period, phase));
        }
    }
    std::uint64_t total_steps() const {
        std::uint64_t n = 0;
        for (auto& t : owners_)
            n += t.steps;
        return n;
    }
    snow::Scheduler& scheduler() { return scheduler_; }
    Ticker& owner(std::size_t i) { return owners_[i % owners_.size()]; }
    std::uint64_t calls() const { return hooks_.calls; }

  private:
    // Owners first: they outlive the scheduler, which destroys the frames it still holds.
    std::vector<Ticker> owners_;
    CountingHooks hooks_;
    snow::Scheduler scheduler_;
    double now_ = 0;
};

// Bytes the allocator has handed out (in use, allocator overhead included), all arenas.
std::size_t heap_in_use() {
    struct mallinfo2 m = ::mallinfo2();
    return m.uordblks + m.hblkhd;
}

void set_per_item(benchmark::State& state, const char* name, double items_per_iteration) {
    state.counters[name] =
        benchmark::Counter(items_per_iteration, benchmark::Counter::kIsIterationInvariantRate |
                                                    benchmark::Counter::kInvert);
}

// ---------------------------------------------------------------- 1. a frame with nothing due

void BM_FrameIdle(benchmark::State& state) {
    const auto waiting = static_cast<std::size_t>(state.range(0));
    World world(component_count);
    world.start_far(waiting);
    world.frame();
    for (auto _ : state)
        world.frame();
    if (world.engine().scheduler().pending() != waiting) state.SkipWithError("lost a sequence");
    state.counters["waiting"] = static_cast<double>(waiting);
}
BENCHMARK(BM_FrameIdle)
    ->Arg(0)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

void BM_SchedulerIdle(benchmark::State& state) {
    const auto waiting = static_cast<std::size_t>(state.range(0));
    BareQueue queue(component_count);
    queue.start_far(waiting);
    for (auto _ : state)
        queue.advance();
    state.counters["waiting"] = static_cast<double>(waiting);
}
BENCHMARK(BM_SchedulerIdle)->Arg(0)->Arg(1000)->Arg(1000000)->UseRealTime();

// ---------------------------------------------------------------- 2. resumed steps

// Args: sequences resuming every frame, sequences waiting far behind them.
void BM_FrameResume(benchmark::State& state) {
    const auto resuming = static_cast<std::size_t>(state.range(0));
    const auto waiting = static_cast<std::size_t>(state.range(1));
    World world(component_count);
    world.start_far(waiting);
    world.start_every_frame(resuming);
    world.frame();
    const std::uint64_t before = world.total_steps();
    for (auto _ : state)
        world.frame();
    const std::uint64_t steps = world.total_steps() - before;
    if (steps != resuming * state.iterations()) state.SkipWithError("a sequence missed a frame");
    set_per_item(state, "per_step", static_cast<double>(resuming));
    state.SetItemsProcessed(static_cast<std::int64_t>(steps));
}
BENCHMARK(BM_FrameResume)
    ->Args({1000, 0})
    ->Args({10000, 0})
    ->Args({100000, 0})
    ->Args({1000, 1000000})
    ->Args({10000, 1000000})
    ->Args({100000, 1000000})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

void BM_SchedulerResume(benchmark::State& state) {
    const auto resuming = static_cast<std::size_t>(state.range(0));
    const auto waiting = static_cast<std::size_t>(state.range(1));
    BareQueue queue(component_count);
    queue.start_far(waiting);
    queue.start_every_frame(resuming);
    const std::uint64_t before = queue.total_steps();
    for (auto _ : state)
        queue.advance();
    const std::uint64_t steps = queue.total_steps() - before;
    if (steps != resuming * state.iterations()) state.SkipWithError("a sequence missed a frame");
    set_per_item(state, "per_step", static_cast<double>(resuming));
    state.SetItemsProcessed(static_cast<std::int64_t>(steps));
}
BENCHMARK(BM_SchedulerResume)
    ->Args({1000, 0})
    ->Args({100000, 0})
    ->Args({1000, 1000000})
    ->Args({100000, 1000000})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

// Args: sequences with mixed waits, sequences waiting far behind. Steps per frame vary, so the
// figure is time over the steps that did run.
template <bool Random>
void BM_SchedulerResumeMixed(benchmark::State& state) {
    const auto running = static_cast<std::size_t>(state.range(0));
    const auto waiting = static_cast<std::size_t>(state.range(1));
    BareQueue queue(component_count);
    queue.start_far(waiting);
    if constexpr (Random)
        queue.start_random(running);
    else
        queue.start_periodic(running);
    for (int i = 0; i < 600; ++i)  // past the phases: steady state
        queue.advance();
    const std::uint64_t before = queue.total_steps();
    for (auto _ : state)
        queue.advance();
    const auto steps = static_cast<double>(queue.total_steps() - before);
    state.counters["per_step"] =
        benchmark::Counter(steps, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["steps_per_frame"] = steps / static_cast<double>(state.iterations());
}
BENCHMARK(BM_SchedulerResumeMixed<true>)
    ->Name("BM_SchedulerResumeRandomWaits")
    ->Args({10000, 0})
    ->Args({10000, 1000000})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
BENCHMARK(BM_SchedulerResumeMixed<false>)
    ->Name("BM_SchedulerResumePeriodic")
    ->Args({10000, 0})
    ->Args({10000, 1000000})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

// ---------------------------------------------------------------- 3. delayed calls

// Args: delayed calls per frame, sequences waiting far behind. Each call goes the game's way:
// Component::invoke by operation name, run by the frame, counted by the operation itself.
void BM_FrameDelayedCall(benchmark::State& state) {
    const auto calls = static_cast<std::size_t>(state.range(0));
    const auto waiting = static_cast<std::size_t>(state.range(1));
    World world(component_count);
    world.start_far(waiting);
    const std::uint64_t before = world.total_calls();
    for (auto _ : state) {
        for (std::size_t i = 0; i < calls; ++i)
            world.tickers[i % world.tickers.size()]->invoke("count", 0);
        world.frame();
    }
    const std::uint64_t ran = world.total_calls() - before;
    if (ran != calls * state.iterations()) state.SkipWithError("a delayed call did not run");
    set_per_item(state, "per_call", static_cast<double>(calls));
    state.SetItemsProcessed(static_cast<std::int64_t>(ran));
}
BENCHMARK(BM_FrameDelayedCall)
    ->Args({1000, 0})
    ->Args({100000, 0})
    ->Args({1000, 1000000})
    ->Args({100000, 1000000})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

void BM_SchedulerDelayedCall(benchmark::State& state) {
    const auto calls = static_cast<std::size_t>(state.range(0));
    const auto waiting = static_cast<std::size_t>(state.range(1));
    BareQueue queue(component_count);
    queue.start_far(waiting);
    const std::uint64_t before = queue.calls();
    for (auto _ : state) {
        for (std::size_t i = 0; i < calls; ++i)
            queue.scheduler().invoke(queue.owner(i), 0, "count", 0);
        queue.advance();
    }
    const std::uint64_t ran = queue.calls() - before;
    if (ran != calls * state.iterations()) state.SkipWithError("a delayed call did not run");
    set_per_item(state, "per_call", static_cast<double>(calls));
    state.SetItemsProcessed(static_cast<std::int64_t>(ran));
}
BENCHMARK(BM_SchedulerDelayedCall)
    ->Args({1000, 0})
    ->Args({100000, 0})
    ->Args({1000, 1000000})
    ->Args({100000, 1000000})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

// ---------------------------------------------------------------- 4. memory per waiting sequence

// Heap taken by starting the sequences (frame, task slot with its name and cancellation links,
// queue entry, and the tables' spare capacity), as the allocator counts it. The time is that of
// starting them.
void BM_MemoryPerWaitingSequence(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        auto world = std::make_unique<World>(component_count);
        const std::size_t before = heap_in_use();
        state.ResumeTiming();
        world->start_far(n);
        state.PauseTiming();
        const std::size_t after = heap_in_use();
        state.counters["bytes_per_seq"] =
            static_cast<double>(after - before) / static_cast<double>(n);
        world.reset();
        state.ResumeTiming();
    }
    set_per_item(state, "per_start", static_cast<double>(n));
}
BENCHMARK(BM_MemoryPerWaitingSequence)
    ->Arg(1000000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// ---------------------------------------------------------------- summary

// Passes everything to the console and keeps the idle-frame times for the ratio.
class SummaryReporter : public benchmark::ConsoleReporter {
  public:
    explicit SummaryReporter(OutputOptions options) : ConsoleReporter(options) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        // With repetitions, the median stands for the benchmark (it comes last).
        for (const Run& r : runs) {
            if (r.error_occurred) continue;
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name != "median") continue;
            const std::string name = r.run_name.str();
            const double per_iteration = r.GetAdjustedRealTime();
            if (name.starts_with("BM_FrameIdle/")) frame_idle_[arg_of(name)] = per_iteration;
            if (name.starts_with("BM_SchedulerIdle/"))
                scheduler_idle_[arg_of(name)] = per_iteration;
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void print_summary() const {
        print_ratios("frame (Engine::frame, 1000 components)", frame_idle_);
        print_ratios("scheduler run_due alone", scheduler_idle_);
    }

  private:
    static long arg_of(const std::string& name) {
        const auto slash = name.find('/');
        return std::stol(name.substr(slash + 1));
    }
    static void print_ratios(const char* what, const std::map<long, double>& times) {
        auto none = times.find(0);
        if (none == times.end() || none->second <= 0) return;
        std::printf("\nidle %s: time with N waiting / time with none\n", what);
        for (const auto& [n, t] : times)
            std::printf("  N = %8ld  ratio %.3f\n", n, t / none->second);
    }

    std::map<long, double> frame_idle_;
    std::map<long, double> scheduler_idle_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    SummaryReporter reporter(::isatty(STDOUT_FILENO) ? benchmark::ConsoleReporter::OO_Defaults
                                                     : benchmark::ConsoleReporter::OO_Tabular);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print_summary();
    benchmark::Shutdown();
    return 0;
}
