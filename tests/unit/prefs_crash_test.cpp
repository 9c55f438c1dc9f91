// Kills a process that keeps saving preferences at random moments; whatever it reported as
// saved must be there afterwards, in a file that reads back whole.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <charconv>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>

#include "platform/core/log.h"
#include "platform/core/prefs.h"

extern char** environ;

namespace snow {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Round {
    std::string failure;     // empty when the child ran and was killed as planned
    std::int64_t last = -1;  // the last number the child reported as saved
    std::int64_t first = -1;
};

// Starts the child on `dir`, waits for its first report, lets it run for `delay`, kills it and
// collects everything it reported.
Round run_child(const std::string& exe, const fs::path& dir, std::chrono::microseconds delay) {
    Round round;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return {"pipe failed"};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    const std::string dir_arg = dir.string();
    char* argv[] = {const_cast<char*>(exe.c_str()), const_cast<char*>(dir_arg.c_str()), nullptr};
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (spawned != 0) {
        ::close(fds[0]);
        return {"cannot start " + exe};
    }

    std::string out;
    auto read_some = [&](int timeout_ms) {
        pollfd p{fds[0], POLLIN, 0};
        if (::poll(&p, 1, timeout_ms) <= 0) return false;
        char buf[4096];
        const ssize_t n = ::read(fds[0], buf, sizeof buf);
        if (n <= 0) return false;
        out.append(buf, static_cast<std::size_t>(n));
        return true;
    };
    const auto give_up = Clock::now() + std::chrono::seconds(10);
    while (out.find('\n') == std::string::npos && Clock::now() < give_up) {
        if (!read_some(100) && ::waitpid(pid, nullptr, WNOHANG) == pid) {
            ::close(fds[0]);
            return {"the child exited before its first report"};
        }
    }
    if (out.find('\n') == std::string::npos) round.failure = "no report within 10 s";

    std::this_thread::sleep_for(delay);
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    while (read_some(1000)) {
    }
    ::close(fds[0]);
    if (round.failure.empty() && !(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)) {
        round.failure = "the child ended on its own, status " + std::to_string(status);
    }

    // Only whole lines count: a number cut short was never fully reported.
    std::size_t pos = 0;
    for (std::size_t nl; (nl = out.find('\n', pos)) != std::string::npos; pos = nl + 1) {
        std::int64_t n = 0;
        std::from_chars(out.data() + pos, out.data() + nl, n);
        if (round.first < 0) round.first = n;
        round.last = n;
    }
    return round;
}

TEST(PrefsCrash, AKilledWriterLosesNothingItReported) {
    const char* seed_env = std::getenv("SNOWHAUL_CRASH_SEED");
    const unsigned seed = seed_env ? static_cast<unsigned>(std::strtoul(seed_env, nullptr, 10))
                                   : std::random_device{}();
    SCOPED_TRACE("SNOWHAUL_CRASH_SEED=" + std::to_string(seed));
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> delay_us(0, 30000);

    std::string pattern = (fs::temp_directory_path() / "snowhaul-crash-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const fs::path dir = pattern;
    struct Cleanup {
        fs::path dir;
        ~Cleanup() {
            std::error_code ec;
            fs::remove_all(dir, ec);
        }
    } cleanup{dir};
    const std::string exe = std::string(SNOWHAUL_HELPER_DIR) + "/prefs_crash_child";

    // One directory for all rounds: each child starts from what the previous kill left behind.
    std::int64_t saved = 0;
    const auto deadline = Clock::now() + std::chrono::seconds(15);
    int rounds = 0;
    for (; rounds < 100 && Clock::now() < deadline; ++rounds) {
        const int delay = delay_us(rng);
        SCOPED_TRACE("round " + std::to_string(rounds) + ", killed " + std::to_string(delay) +
                     " us after the first report");
        const Round round = run_child(exe, dir, std::chrono::microseconds(delay));
        ASSERT_TRUE(round.failure.empty()) << round.failure;
        EXPECT_EQ(round.first, saved + 1);

        Log log;
        PrefsStore store(dir, log);
        for (const auto& line : log.lines())
            ADD_FAILURE() << "logged: " << line.text;
        const std::int32_t n = store.get_int("n");
        ASSERT_TRUE(n == round.last || n == round.last + 1)
            << "reported " << round.last << " as saved, found " << n;
        EXPECT_EQ(store.get_float("half"), static_cast<float>(n) * 0.5f);
        // The child's derived keys: one file, one moment.
        for (int k = 0; k < 64; ++k) {
            const std::string key =
                "pad." + std::to_string(k) + ".keeps-the-file-a-few-kilobytes-long";
            ASSERT_EQ(store.get_int(key, -1), n * 31 + k) << key;
        }

        // The last good copy is whole too, and at most one write behind.
        std::ifstream in(dir / "prefs.json.bak", std::ios::binary);
        if (in) {
            const std::string text{std::istreambuf_iterator<char>(in), {}};
            std::string error;
            const auto bak = parse_prefs(text, &error);
            ASSERT_TRUE(bak) << "prefs.json.bak: " << error;
            EXPECT_EQ(bak->skipped, 0u);
            const auto bak_n = bak->values.find("n");
            ASSERT_NE(bak_n, bak->values.end());
            const auto m = std::get<std::int32_t>(bak_n->second);
            EXPECT_TRUE(m == n || m == n - 1) << "prefs.json.bak holds " << m << ", n is " << n;
        } else {
            EXPECT_LE(n, 1) << "no prefs.json.bak after " << n << " writes";
        }
        saved = n;
    }
    RecordProperty("rounds", rounds);
}

}  // namespace
}  // namespace snow
