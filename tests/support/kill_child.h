// Starts a helper program that keeps saving something at random moments, lets it run, kills
// it with SIGKILL and collects the numbers it reported as saved (one a line on stdout): the
// crash tests' harness (prefs, records).
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>

extern char** environ;

namespace test {

// The seed of a crash test's random delays: SNOWHAUL_CRASH_SEED when set (to play a failed run
// again), else a fresh one. Tests print it in their trace.
inline unsigned crash_seed() {
    const char* seed = std::getenv("SNOWHAUL_CRASH_SEED");
    return seed ? static_cast<unsigned>(std::strtoul(seed, nullptr, 10)) : std::random_device{}();
}

struct Round {
    std::string failure;     // empty when the child ran and was killed as planned
    std::int64_t last = -1;  // the last number the child reported as saved
    std::int64_t first = -1;
};

// Starts the child on `dir`, waits for its first report, lets it run for `delay`, kills it and
// collects everything it reported.
inline Round run_child(const std::string& exe, const std::filesystem::path& dir,
                       std::chrono::microseconds delay) {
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
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (out.find('\n') == std::string::npos && std::chrono::steady_clock::now() < give_up) {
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

}  // namespace test
