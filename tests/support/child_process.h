// Runs a piece of a test in a forked child: for limits that must not reach the test process
// (RLIMIT_FSIZE) and for the permission checks root does not get (root runs the child as an
// ordinary user). Only the forking thread lives on in a child, so call these while the test
// runs no other thread. The body reports through its return value (and stderr), not through
// gtest.
#pragma once

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>

namespace test {

// The child's exit code when it could not become an ordinary user.
inline constexpr int cannot_drop_root = 77;

// Returns the body's return value, or -1 when the child did not exit normally.
inline int in_child(const std::function<int()>& body, bool as_ordinary_user = false) {
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        if (as_ordinary_user && ::geteuid() == 0) {
            constexpr uid_t nobody = 65534;
            if (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0)
                ::_exit(cannot_drop_root);
        }
        const int code = body();
        std::fflush(nullptr);
        ::_exit(code);
    }
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace test
