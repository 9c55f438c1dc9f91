// Runs the real game binary, as a player's shell would, for tests of whole runs.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace test {

struct Run {
    int code = -1;  // the exit code; minus the signal's number when a signal ended it
    std::string err;
};

// Runs the game binary (or `binary`) with `args`; stderr is captured (in `dir`), stdout
// dropped. With a `timeout`, a run still going after that many seconds is killed (SIGKILL).
inline Run run_game(const std::vector<std::string>& args, const std::filesystem::path& dir,
                    const std::string& binary = SNOWHAUL_GAME_BINARY, double timeout = 0) {
    std::vector<std::string> argv_s = {binary};
    argv_s.insert(argv_s.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argv_s)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    auto err_path = dir / "stderr.txt";
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    Run r;
    const int spawned = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (spawned != 0) return r;
    int status = 0;
    if (timeout > 0) {
        const auto until =
            std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout);
        while (waitpid(pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() >= until) {
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    } else {
        waitpid(pid, &status, 0);
    }
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? -WTERMSIG(status) : -1;
    std::ifstream in(err_path);
    std::stringstream ss;
    ss << in.rdbuf();
    r.err = ss.str();
    return r;
}

// Runs the game binary with `args`, its stdout going to a reader that takes the first `bytes`
// bytes and goes away (as `| head -c N` does); stderr is captured (in `dir`).
inline Run run_game_into_short_reader(const std::vector<std::string>& args,
                                      const std::filesystem::path& dir, std::size_t bytes) {
    std::vector<std::string> argv_s = {SNOWHAUL_GAME_BINARY};
    argv_s.insert(argv_s.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argv_s)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    Run r;
    int out[2];
    if (pipe(out) != 0) return r;
    auto err_path = dir / "stderr.txt";
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_addclose(&fa, out[0]);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    close(out[1]);
    if (spawned != 0) {
        close(out[0]);
        return r;
    }
    std::vector<char> buf(bytes);
    for (std::size_t got = 0; got < bytes;) {
        ssize_t n = read(out[0], buf.data() + got, bytes - got);
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? -WTERMSIG(status) : -1;
    std::ifstream in(err_path);
    std::stringstream ss;
    ss << in.rdbuf();
    r.err = ss.str();
    return r;
}

struct Output {
    int code = -1;
    std::string out;
    std::string err;
};

// Runs `exe` (a copy of the game, say) with `args`, in this process's environment changed by
// `env`: "NAME=value" sets NAME, a bare "NAME" removes it. stdout and stderr are captured (in
// `dir`).
inline Output run_binary(const std::filesystem::path& exe, const std::vector<std::string>& args,
                         const std::filesystem::path& dir,
                         const std::vector<std::string>& env = {}) {
    std::vector<std::string> argv_s = {exe.string()};
    argv_s.insert(argv_s.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argv_s)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env_s;
    auto name_of = [](const std::string& e) { return e.substr(0, e.find('=')); };
    for (char** e = environ; *e; ++e) {
        const std::string inherited = *e;
        bool changed = false;
        for (const auto& c : env)
            changed = changed || name_of(c) == name_of(inherited);
        if (!changed) env_s.push_back(inherited);
    }
    for (const auto& c : env) {
        if (c.find('=') != std::string::npos) env_s.push_back(c);
    }
    std::vector<char*> envp;
    for (auto& e : env_s)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    const auto out_path = dir / "stdout.txt";
    const auto err_path = dir / "stderr.txt";
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&fa, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    Output r;
    const int spawned = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    if (spawned != 0) return r;
    int status = 0;
    waitpid(pid, &status, 0);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    auto slurp = [](const std::filesystem::path& p) {
        std::ifstream in(p);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    };
    r.out = slurp(out_path);
    r.err = slurp(err_path);
    return r;
}

}  // namespace test
