// What the replays cost. Recording: `TapeAdd` encodes one frame of a driver's changing input
// onto a tape; `EmptyFrame/recording` and `EmptyFrame/off` are whole engine frames of a scene
// with nothing in it, with the run on tape and without (the difference is what recording adds
// to a frame); `GameplayFrame/recording:R/stats:S` the same on the real level with the truck
// driving, with and without the tape and the run's measurements (RunStats). Proving:
// `Verify/<level>` plays the autopilot's run of the level from its replay, as --verify-replay does
// (in this process), with `x_real_time` the replay's game time over the time it took. Before the
// benchmarks, the program plays all ten levels on the autopilot with the game binary and prints the
// size of what the data directory keeps of them: records.json and replays/.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "app/replay_verify.h"
#include "flow/records.h"
#include "flow/replay_file.h"
#include "game_binary.h"
#include "gameplay/RunStats.h"
#include "gameplay_fixture.h"
#include "headless_engine.h"
#include "platform/core/input_tape.h"
#include "platform/core/log.h"
#include "platform/physics/vehicle.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;

// The ten levels on the autopilot, in a data directory kept for the benchmarks.
struct TenLevels {
    test::TempDir dir;
    std::map<int, replay::Replay> best;
    std::uintmax_t records_bytes = 0, replays_bytes = 0;
    bool ok = false;

    TenLevels() {
        std::string script = "wait-until 6 scene mainscen7\n";
        for (int level = 0; level < 10; ++level)
            script += "level " + std::to_string(level) +
                      "\nload GamePlaySnow\nwait 1\nautopilot on\n"
                      "wait-until 600 active results_panel\n"
                      "wait-until 5 log \"[records] level " +
                      std::to_string(level + 1) + ": \"\n";
        std::ofstream(dir / "ten.scn") << script;
        const auto data = dir / "data";
        const test::Output r = test::run_binary(
            SNOWHAUL_GAME_BINARY,
            {"--headless", "--script", (dir / "ten.scn").string(), "--data-dir", data.string()},
            dir.path());
        if (r.code != 0) return;
        snow::Log log;
        const auto book = records::RecordsBook::load(data, log);
        for (int level = 0; level < 10; ++level) {
            const records::LevelRecord* rec = book.entry(level);
            std::string why;
            auto rep =
                rec ? replay::load(data / records::replay_dir / rec->replay, &why) : std::nullopt;
            if (!rep) return;
            best.emplace(level, std::move(*rep));
        }
        records_bytes = fs::file_size(data / records::file_name);
        for (const auto& e : fs::directory_iterator(data / records::replay_dir))
            replays_bytes += e.file_size();
        ok = true;
    }
};

TenLevels& ten_levels() {
    static TenLevels t;
    return t;
}

void BM_TapeAdd(benchmark::State& state) {
    snow::InputTape tape;
    snow::TapeFrame f;
    f.dt = 1.0 / 60;
    int n = 0;
    for (auto _ : state) {
        // A pad's analog stick: the steer and the throttle change every frame.
        ++n;
        f.steer = std::sin(static_cast<float>(n) * 0.01f);
        f.throttle = 0.5f + 0.5f * std::cos(static_cast<float>(n) * 0.003f);
        tape.add(f);
        if (tape.frames() == 1 << 20) tape = {};
    }
    state.counters["bytes_per_frame"] =
        static_cast<double>(tape.bytes().size()) / static_cast<double>(tape.frames());
}
BENCHMARK(BM_TapeAdd);

void BM_EmptyFrame(benchmark::State& state) {
    bench::HeadlessEngine h;
    h.engine().activate_scene(std::make_unique<snow::Scene>("empty", 0));
    if (state.range(0)) h.engine().tape().start_recording();
    int n = 0;
    for (auto _ : state) {
        snow::driver_input(h.engine()).steer = std::sin(static_cast<float>(++n) * 0.01f);
        h.frame(1.0 / 60);
        // A run is minutes long: start a new tape now and then.
        if (state.range(0) && n % 100000 == 0) {
            h.engine().tape().stop_recording();
            h.engine().tape().start_recording();
        }
    }
}
BENCHMARK(BM_EmptyFrame)->ArgName("recording")->Arg(1)->Arg(0);

void BM_GameplayFrame(benchmark::State& state) {
    bench::Gameplay game(0);
    // The level's RunStats started recording as the scene woke.
    if (!state.range(0)) game.engine().tape().stop_recording();
    // Without the run's measurements either: what RunStats costs a frame.
    if (!state.range(1)) gammanger7::Instance->Truck->get<RunStats>().set_enabled(false);
    int n = 0;
    for (auto _ : state) {
        game.frame();
        if (++n % 600 == 0) snow::driver_input(game.engine()).steer *= -1;
        if (n % 1800 == 0) game.restart_drive();
    }
    state.counters["recording"] = game.engine().tape().recording() ? 1 : 0;
}
BENCHMARK(BM_GameplayFrame)
    ->ArgNames({"recording", "stats"})
    ->Args({1, 1})
    ->Args({0, 1})
    ->Args({0, 0})
    ->Unit(benchmark::kMicrosecond);

void BM_Verify(benchmark::State& state) {
    TenLevels& t = ten_levels();
    if (!t.ok) {
        state.SkipWithError("the ten levels did not play");
        return;
    }
    const replay::Replay& r = t.best.at(static_cast<int>(state.range(0)));
    double game = 0;
    snow::InputTape::Reader in(r.tape);
    for (snow::TapeFrame f; in.next(&f);)
        game += f.dt;
    bool verified = true;
    for (auto _ : state) {
        const VerifyResult v = verify_replay(r, SNOWHAUL_DATA_DIR, r.game_version);
        verified = verified && v.verified;
    }
    if (!verified) state.SkipWithError("the replay did not verify");
    state.counters["game_s"] = game;
    // Game seconds a second: how many times faster than real time.
    state.counters["x_real_time"] = benchmark::Counter(
        game * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Verify)
    ->Arg(0)
    ->Arg(9)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
    try {
        benchmark::Initialize(&argc, argv);
        TenLevels& t = ten_levels();
        if (t.ok) {
            std::printf(
                "the ten levels on the autopilot keep %ju bytes: records.json %ju, replays %ju\n",
                t.records_bytes + t.replays_bytes, t.records_bytes, t.replays_bytes);
            for (const auto& [level, r] : t.best)
                std::printf("  level %2d: %s, %llu frames\n", level + 1,
                            records::clock_text(r.result.seconds).c_str(),
                            static_cast<unsigned long long>(r.tape.frames()));
        } else {
            std::printf("the ten levels did not play\n");
        }
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "replay_bench: %s\n", e.what());
        return 1;
    }
}
