/*
 * Proves replay files by sending their paths to a child process and reading back one answer line
 * for each. check() calls run() either on the spot or on a thread of its own, and passes the
 * verdict to deliver(). run() holds `server_mutex_` from request to answer, so one answer is
 * awaited at a time; it starts the child when there is none and stops it after a failed exchange,
 * which lets the next check start a fresh one. `mutex_` guards only the list of threads.
 */
#include "app/replay_prover.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string_view>

#include "app/exit_codes.h"

extern char** environ;

ProcessReplayCheck::ProcessReplayCheck(std::filesystem::path program,
                                       std::filesystem::path game_data,
                                       std::filesystem::path data_dir, bool wait_for_each)
    : program_(std::move(program)),
      game_data_(std::move(game_data)),
      data_dir_(std::move(data_dir)),
      wait_for_each_(wait_for_each) {}

// `stopping_` is set first so that waiting runs cut their deadline. The threads use this object
// and need `server_mutex_`, so they are joined before that lock is taken and the child is stopped.
ProcessReplayCheck::~ProcessReplayCheck() {
    stopping_.store(true);
    std::vector<std::thread> running;
    {
        std::lock_guard lock(mutex_);
        running.swap(running_);
    }
    for (std::thread& t : running)
        t.join();
    std::lock_guard lock(server_mutex_);
    stop_server(false);
}

void ProcessReplayCheck::check(const std::filesystem::path& file,
                               std::function<void(snow::replays::Verdict)> done) {
    if (wait_for_each_) {
        deliver([v = run(file), done = std::move(done)] { done(v); });
        return;
    }
    std::lock_guard lock(mutex_);
    // The thread stays in the list until the destructor joins it; destroying a joinable
    // std::thread would end the program.
    running_.emplace_back([this, file, done = std::move(done)]() mutable {
        snow::replays::Verdict v = run(file);
        deliver([v = std::move(v), done = std::move(done)] { done(v); });
    });
}

bool ProcessReplayCheck::start_server(std::string* why) {
    int fds[2];
    // Close-on-exec keeps both original ends out of the child, which gets only the copies on 0 and
    // 1. Were it to hold our end as well, closing `channel_` would not end its input.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
        *why = "cannot start the check: no socket";
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 0);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    // A group of its own, so that a check that takes too long goes with its proof.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attr, 0);
    const std::string prog = program_.string(), data = game_data_.string(),
                      player = data_dir_.string();
    const char* argv[] = {prog.c_str(), "--prove-replays", "--game-data", data.c_str(),
                          "--data-dir", player.c_str(),    nullptr};
    pid_t pid = -1;
    const int spawned =
        ::posix_spawn(&pid, prog.c_str(), &actions, &attr, const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    ::close(fds[1]);
    if (spawned != 0) {
        ::close(fds[0]);
        *why = "cannot start " + prog;
        return false;
    }
    server_ = pid;
    channel_ = fds[0];
    // Leftovers of an earlier child must not pass for this one's answers.
    answers_.clear();
    return true;
}

void ProcessReplayCheck::stop_server(bool at_once) {
    if (server_ < 0) return;
    // Its input ends: it finishes the proof it is on and exits.
    ::close(channel_);
    channel_ = -1;
    // `at_once` leaves no grace: one look at whether the child has exited, then the kill.
    const auto give_up =
        std::chrono::steady_clock::now() + std::chrono::seconds(at_once ? 0 : grace_seconds);
    int status = 0;
    while (::waitpid(server_, &status, WNOHANG) == 0) {
        // The negative id signals the whole process group, so a proof the child has forked dies
        // too; the second waitpid then reaps the child.
        if (std::chrono::steady_clock::now() >= give_up) {
            ::kill(-server_, SIGKILL);
            ::waitpid(server_, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    server_ = -1;
}

snow::replays::Verdict ProcessReplayCheck::run(const std::filesystem::path& file) {
    using Clock = std::chrono::steady_clock;
    snow::replays::Verdict v;
    const std::string request = file.string() + "\n";
    // The protocol is one path per line, so a path with a line break would be read as two
    // requests.
    if (request.find('\n') != request.size() - 1) {
        v.report = "cannot check " + file.string() + ": a line break in its path";
        return v;
    }
    std::lock_guard lock(server_mutex_);
    if (server_ < 0 && !start_server(&v.report)) return v;
    for (std::string_view left = request; !left.empty();) {
        const ssize_t n = ::send(channel_, left.data(), left.size(), MSG_NOSIGNAL);
        if (n <= 0) {
            stop_server(true);
            v.report = "the check ended before its verdict";
            return v;
        }
        left.remove_prefix(static_cast<std::size_t>(n));
    }
    // Counted from when the request is sent, so time spent waiting for `server_mutex_` does not
    // use it up.
    auto give_up = Clock::now() + std::chrono::seconds(timeout_seconds);
    bool stopping = false;
    std::size_t nl;
    while ((nl = answers_.find('\n')) == std::string::npos) {
        if (!stopping && stopping_.load()) {
            stopping = true;
            give_up = std::min(give_up, Clock::now() + std::chrono::seconds(grace_seconds));
        }
        pollfd p{channel_, POLLIN, 0};
        // Short waits, so that `stopping_` and the deadline are looked at about five times a
        // second while nothing arrives.
        const int ready = ::poll(&p, 1, 200);
        if (ready > 0) {
            char buf[1024];
            const ssize_t n = ::read(channel_, buf, sizeof buf);
            if (n <= 0) {  // the check ended without an answer
                stop_server(true);
                v.report = "the check ended before its verdict";
                return v;
            }
            if (answers_.size() < 4096) answers_.append(buf, static_cast<std::size_t>(n));
        } else if (Clock::now() > give_up) {
            stop_server(true);
            v.report = stopping ? "the game ended before the check did"
                                : "the check took over " + std::to_string(timeout_seconds) + " s";
            return v;
        }
    }
    const std::string line = answers_.substr(0, nl);
    answers_.erase(0, nl + 1);
    const std::size_t space = line.find(' ');
    // A line `7 cannot prove x: no pipe` splits into the code 7 and the report `cannot prove x: no
    // pipe`; a line without a space is never verified.
    v.verified =
        space != std::string::npos && line.compare(0, space, std::to_string(exit_code::ok)) == 0;
    v.report = space == std::string::npos ? line : line.substr(space + 1);
    return v;
}
