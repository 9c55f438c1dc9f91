/*
 * Claims a directory for one process by holding an exclusive flock on a file inside it, and works
 * out where that directory is by default. acquire() makes the directory, opens the lock file,
 * takes the lock and then proves with a throwaway file that new files can be made there. The
 * locked descriptor passes into the returned DataDirLock, whose moves hand it on and whose
 * destructor closes it.
 */
#include "platform/core/data_dir.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/core/files.h"

namespace snow {

namespace fs = std::filesystem;

std::optional<DataDirLock> DataDirLock::acquire(const fs::path& dir, std::string* why,
                                                Failure* failure) {
    auto fail = [why, failure](Failure kind, std::string reason) -> std::optional<DataDirLock> {
        if (failure) *failure = kind;
        if (why) *why = std::move(reason);
        return std::nullopt;
    };
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) {
        return fail(Failure::unusable,
                    "cannot create data directory " + dir.string() + ": " + ec.message());
    }
    const fs::path path = dir / "snowhaul.lock";
    OpenedFile lock = open_regular(path, O_RDWR | O_CREAT);
    if (!lock) return fail(Failure::unusable, "cannot use " + path.string() + ": " + lock.why);
    // LOCK_NB makes a lock held elsewhere fail at once with EWOULDBLOCK instead of waiting; a call
    // cut short by a signal is simply repeated.
    while (::flock(lock.fd.get(), LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        if (err == EINTR) continue;
        if (err == EWOULDBLOCK) {
            return fail(Failure::held,
                        "another Snowhaul is already running with data directory " + dir.string());
        }
        return fail(Failure::unusable, "cannot lock " + path.string() + ": " + errno_text(err));
    }
    // The lock file of an earlier run opens for writing even where nothing can be made beside
    // it (a read-only directory or file system): that is found out now, not by losing the
    // run's progress at its first save.
    const fs::path probe = dir / "snowhaul.lock.probe";
    // The probe has a fixed name, so it is made only once the lock is held: two games starting
    // together cannot trip over each other's file.
    OpenedFile made = create_exclusive(probe);
    if (!made) {
        return fail(Failure::unusable,
                    "cannot write in data directory " + dir.string() + ": " +
                        (made.not_regular ? probe.filename().string() + ": " + made.why
                                          : errno_text(made.error)));
    }
    made.fd.reset();
    ::unlink(probe.c_str());
    // release() keeps `lock` from closing the descriptor on return, which would drop the lock. The
    // lock file stays on disk: unlinking it would let another process lock a new file of the same
    // name while this one is still held.
    return DataDirLock(lock.fd.release());
}

DataDirLock::DataDirLock(DataDirLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

DataDirLock& DataDirLock::operator=(DataDirLock&& other) noexcept {
    if (this != &other) {
        // The lock held so far is given up before the other's is taken over.
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

DataDirLock::~DataDirLock() {
    if (fd_ >= 0) ::close(fd_);  // closing the only descriptor releases the lock
}

fs::path default_data_dir() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && *xdg && fs::path(xdg).is_absolute()) return fs::path(xdg) / "snowhaul";
    fs::path home;
    if (const char* env = std::getenv("HOME"); env && *env) {
        home = env;
    } else {
        std::vector<char> buf(16384);
        passwd pw{};
        passwd* found = nullptr;
        if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found &&
            found->pw_dir) {
            // pw_dir points into buf, so it is copied into home before buf goes. A user without an
            // entry gives a 0 result with found null, hence both checks.
            home = found->pw_dir;
        }
    }
    return home / ".local" / "share" / "snowhaul";
}

}  // namespace snow
