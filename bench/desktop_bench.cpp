// The desktop game as a whole process, in its window: the time from the process's start to the
// first frame shown (the splash), against a bare window's (bench/bare_window.cpp), and the peak
// memory of a run that clicks into level 1 and
// drives (tests/desktop/level1.scn). Needs a display: run under
//   xvfb-run -a -s "-screen 0 1280x720x24" build/bench/desktop_bench
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "temp_dir.h"

extern char** environ;

namespace {

struct Run {
    int status = -1;
    long peak_kb = 0;
    std::string err;
};

Run play(const test::TempDir& dir, const std::string& script, bool bare = false) {
    std::string data = (dir.path() / "data").string();
    std::string shots = (dir.path() / "shots").string();
    std::string err_file = (dir.path() / "stderr.txt").string();
    std::vector<std::string> args = {SNOWHAUL_GAME_BINARY, "--script", script, "--data-dir", data,
                                     "--screenshot-dir",   shots};
    if (bare) args = {SNOWHAUL_BARE_WINDOW};
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 2, err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    Run r;
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (spawned != 0) return r;
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.peak_kb = usage.ru_maxrss;
    std::ifstream in(err_file);
    std::stringstream ss;
    ss << in.rdbuf();
    r.err = ss.str();
    return r;
}

// The game's own line: "[desktop] first frame shown N ms after the process started".
double first_frame_ms(const std::string& err) {
    const std::string mark = "first frame shown ";
    auto at = err.find(mark);
    return at == std::string::npos ? -1 : std::atof(err.c_str() + at + mark.size());
}

void BM_StartToFirstFrame(benchmark::State& state) {
    if (!std::getenv("DISPLAY")) {
        state.SkipWithError("no display (run under xvfb-run)");
        return;
    }
    test::TempDir dir;
    const std::string script = (dir.path() / "first.scn").string();
    std::ofstream(script) << "frames 2\n";
    double total = 0;
    int n = 0;
    for (auto _ : state) {
        test::TempDir run_dir;
        Run r = play(run_dir, script);
        const double ms = first_frame_ms(r.err);
        if (r.status != 0 || ms < 0) {
            state.SkipWithError("the game did not show a frame");
            return;
        }
        state.SetIterationTime(ms / 1000.0);
        total += ms;
        ++n;
    }
    state.counters["first_frame_ms"] = n ? total / n : 0;
}
BENCHMARK(BM_StartToFirstFrame)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// The same for a window with nothing in it (bench/bare_window.cpp): the floor the game's first
// frame is measured against.
void BM_BareWindowFirstFrame(benchmark::State& state) {
    if (!std::getenv("DISPLAY")) {
        state.SkipWithError("no display (run under xvfb-run)");
        return;
    }
    double total = 0;
    int n = 0;
    for (auto _ : state) {
        test::TempDir run_dir;
        Run r = play(run_dir, "", true);
        const double ms = first_frame_ms(r.err);
        if (r.status != 0 || ms < 0) {
            state.SkipWithError("the bare window did not show a frame");
            return;
        }
        state.SetIterationTime(ms / 1000.0);
        total += ms;
        ++n;
    }
    state.counters["first_frame_ms"] = n ? total / n : 0;
}
BENCHMARK(BM_BareWindowFirstFrame)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_Level1PeakMemory(benchmark::State& state) {
    if (!std::getenv("DISPLAY")) {
        state.SkipWithError("no display (run under xvfb-run)");
        return;
    }
    long peak = 0;
    for (auto _ : state) {
        test::TempDir dir;
        Run r = play(dir, std::string(SNOWHAUL_SOURCE_DIR) + "/tests/desktop/level1.scn");
        if (r.status != 0) {
            state.SkipWithError("the level 1 script failed");
            return;
        }
        peak = std::max(peak, r.peak_kb);
    }
    state.counters["peak_MB"] = static_cast<double>(peak) / 1024.0;
}
BENCHMARK(BM_Level1PeakMemory)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
