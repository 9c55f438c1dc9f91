// The campaign as a whole process: the game binary plays tests/scenarios/campaign.scn (the
// splash, the menu and all ten levels on real physics with the autopilot) headless, without a
// trace. Reports the wall time, how much faster than real time the game ran, and the process's
// peak memory. BM_CampaignTypeField plays the same campaign with its level expectations written
// TYPE.FIELD (`wait-until 400 active truckplayer.parkpnl`) instead of by object name, so the
// two ratios show what that form of naming costs the runner.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include "app/game_types.h"
#include "platform/core/schema.h"
#include "temp_dir.h"

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct Run {
    int status = -1;
    double seconds = 0;
    long peak_kb = 0;
    double game_seconds = 0;
};

std::string campaign_script() {
    return std::string(SNOWHAUL_SOURCE_DIR) + "/tests/scenarios/campaign.scn";
}

// The campaign with the objects of its `expect` and `wait-until` conditions named through the
// field of the level's truckplayer or gammanger7 that refers to them, where one does.
std::string campaign_by_type_field(const test::TempDir& dir) {
    snow::ComponentTypes types;
    register_all_types(types);
    auto field_of = [&](const std::string& object) -> std::string {
        for (const char* type : {"truckplayer", "gammanger7"}) {
            const snow::FieldInfo* f = types.find(type)->field(object);
            if (f && f->kind == snow::FieldKind::object) return std::string(type) + "." + object;
        }
        return object;
    };
    std::ifstream in(campaign_script());
    std::ostringstream out;
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string word; words >> word;)
            w.push_back(word);
        // expect active|inactive|drag OBJECT ..., wait-until SECONDS active|inactive OBJECT
        std::size_t at = !w.empty() && w[0] == "expect"       ? 1
                         : !w.empty() && w[0] == "wait-until" ? 2
                                                              : 0;
        if (at && w.size() > at + 1 &&
            (w[at] == "active" || w[at] == "inactive" || w[at] == "drag")) {
            w[at + 1] = field_of(w[at + 1]);
            line.clear();
            for (auto& word : w)
                line += (line.empty() ? "" : " ") + word;
        }
        out << line << "\n";
    }
    auto path = dir.path() / "campaign_type_field.scn";
    std::ofstream(path) << out.str();
    return path.string();
}

// With `trace`, the run also writes its trace there (for the game time it covers).
Run play_campaign(const test::TempDir& dir, const std::string& script,
                  const std::string& trace = {}) {
    std::string data = (dir.path() / "data").string();
    std::vector<std::string> args = {SNOWHAUL_GAME_BINARY, "--headless", "--script", script,
                                     "--data-dir",         data};
    if (!trace.empty()) args.insert(args.end(), {"--trace", trace});
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    Run r;
    auto t0 = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ) != 0) return r;
    posix_spawn_file_actions_destroy(&fa);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.peak_kb = usage.ru_maxrss;
    return r;
}

// The game time the campaign covers: game time runs on across scene loads, so it is the last
// event's stamp in a traced run.
double campaign_game_seconds(const test::TempDir& dir, const std::string& script) {
    auto trace = (dir.path() / "trace.jsonl").string();
    if (play_campaign(dir, script, trace).status != 0) return 0;
    std::ifstream in(trace);
    std::string line, last;
    while (std::getline(in, line))
        last = line;
    auto at = last.find("\"t\":");
    return at == std::string::npos ? 0 : std::stod(last.substr(at + 4));
}

void play(benchmark::State& state, const std::string& script) {
    test::TempDir dir;
    double game = campaign_game_seconds(dir, script);
    Run last;
    for (auto _ : state) {
        test::TempDir run_dir;
        last = play_campaign(run_dir, script);
        if (last.status != 0) state.SkipWithError("the campaign failed");
        state.SetIterationTime(last.seconds);
    }
    state.counters["game_s"] = game;
    state.counters["x_real_time"] = last.seconds > 0 ? game / last.seconds : 0;
    state.counters["peak_MB"] = static_cast<double>(last.peak_kb) / 1024.0;
}

void BM_Campaign(benchmark::State& state) {
    play(state, campaign_script());
}
BENCHMARK(BM_Campaign)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(3)
    ->Unit(benchmark::kMillisecond);

void BM_CampaignTypeField(benchmark::State& state) {
    test::TempDir dir;
    play(state, campaign_by_type_field(dir));
}
BENCHMARK(BM_CampaignTypeField)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
