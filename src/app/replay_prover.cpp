#include "app/replay_prover.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

#include "app/exit_codes.h"

extern char** environ;

ProcessReplayCheck::ProcessReplayCheck(std::filesystem::path program,
                                       std::filesystem::path game_data,
                                       std::filesystem::path data_dir, bool wait_for_each)
    : program_(std::move(program)),
      game_data_(std::move(game_data)),
      data_dir_(std::move(data_dir)),
      wait_for_each_(wait_for_each) {}

ProcessReplayCheck::~ProcessReplayCheck() {
    stopping_.store(true);
    std::vector<std::thread> running;
    {
        std::lock_guard lock(mutex_);
        running.swap(running_);
    }
    for (std::thread& t : running)
        t.join();
}

void ProcessReplayCheck::check(const std::filesystem::path& file,
                               std::function<void(snow::replays::Verdict)> done) {
    if (wait_for_each_) {
        deliver([v = run(file), done = std::move(done)] { done(v); });
        return;
    }
    std::lock_guard lock(mutex_);
    running_.emplace_back([this, file, done = std::move(done)]() mutable {
        snow::replays::Verdict v = run(file);
        deliver([v = std::move(v), done = std::move(done)] { done(v); });
    });
}

snow::replays::Verdict ProcessReplayCheck::run(const std::filesystem::path& file) const {
    using Clock = std::chrono::steady_clock;
    snow::replays::Verdict v;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        v.report = "cannot start the check: no pipe";
        return v;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    const std::string prog = program_.string(), replay = file.string(), data = game_data_.string(),
                      player = data_dir_.string();
    const char* argv[] = {prog.c_str(), "--verify-replay", replay.c_str(), "--game-data",
                          data.c_str(), "--data-dir",      player.c_str(), nullptr};
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, prog.c_str(), &actions, nullptr,
                                      const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (spawned != 0) {
        ::close(fds[0]);
        v.report = "cannot start " + prog;
        return v;
    }
    std::string out;
    auto give_up = Clock::now() + std::chrono::seconds(timeout_seconds);
    bool stopping = false;
    for (;;) {
        if (!stopping && stopping_.load()) {
            stopping = true;
            give_up = std::min(give_up, Clock::now() + std::chrono::seconds(grace_seconds));
        }
        pollfd p{fds[0], POLLIN, 0};
        const int ready = ::poll(&p, 1, 200);
        if (ready > 0) {
            char buf[1024];
            const ssize_t n = ::read(fds[0], buf, sizeof buf);
            if (n <= 0) break;  // the check closed its output: it is done
            if (out.size() < 4096) out.append(buf, static_cast<std::size_t>(n));
        } else if (Clock::now() > give_up) {
            ::kill(pid, SIGKILL);
            out = stopping ? "the game ended before the check did"
                           : "the check took over " + std::to_string(timeout_seconds) + " s";
            break;
        }
    }
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (const auto nl = out.find('\n'); nl != std::string::npos) out.resize(nl);
    v.report = out;
    v.verified = WIFEXITED(status) && WEXITSTATUS(status) == exit_code::ok;
    return v;
}
