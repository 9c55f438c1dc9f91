/*
 * Opens, reads, replaces and sets aside files on disk, and reports a failed system call in the
 * returned value. File opens go through open_kept, which opens without waiting and then judges the
 * descriptor it got; read_opened turns the result into text with a state. Writing runs through
 * create_exclusive, write_all, fsync, close, rename and fsync_dir, in that order, so a failure
 * before the rename leaves the old file alone. The one piece of shared state is the fault hook
 * that open_kept consults.
 */
#include "platform/core/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <utility>

namespace snow {

namespace fs = std::filesystem;

namespace {
// Null injects no fault. open_kept consults it, so it also reaches create_exclusive, streams and
// pipe reads.
std::atomic<OpenFault> open_fault{nullptr};
}  // namespace

// The text may lie in a static string with `buf` left untouched, so the returned pointer is what
// gets copied.
std::string errno_text(int err) {
    char buf[128];
    return strerror_r(err, buf, sizeof buf);  // the GNU variant: returns the text
}

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
    // Without this test a self-move would close the descriptor it is meant to keep.
    if (this != &other) {
        reset();
        fd_ = other.release();
    }
    return *this;
}

int UniqueFd::release() {
    return std::exchange(fd_, -1);
}

void UniqueFd::reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

int UniqueFd::close() {
    // release() empties the object before ::close runs, so the destructor does not close the same
    // number again, even after a failure. An empty object gives 0.
    return fd_ >= 0 ? ::close(release()) : 0;
}

namespace {

// What an open keeps.
enum class Kind {
    regular,          // a regular file only
    regular_or_pipe,  // or a pipe, to read
    stream,           // anything that can be written to but a directory
};

// `mode` is st_mode from stat or fstat. A stream may be a terminal or another device as well as a
// file or a pipe.
bool kept(Kind kind, mode_t mode) {
    switch (kind) {
        case Kind::regular:
            return S_ISREG(mode);
        case Kind::regular_or_pipe:
            return S_ISREG(mode) || S_ISFIFO(mode);
        case Kind::stream:
            return !S_ISDIR(mode);
    }
    return false;
}

const char* refusal(Kind kind) {
    return kind == Kind::regular_or_pipe ? "neither a regular file nor a pipe"
                                         : "not a regular file";
}

// There are two sorts of failure: a failed call sets `error` to its errno, while something opened
// and then refused leaves `error` at 0 and sets `not_regular`. In both `fd` stays empty, so the
// result tests false.
OpenedFile open_kept(const fs::path& path, int flags, mode_t mode, Kind kind) {
    OpenedFile out;
    auto fail = [&out](int err, std::string why) {
        out.error = err;
        out.why = std::move(why);
        return std::move(out);
    };
    if (const OpenFault fault = open_fault.load()) {
        if (const int err = fault(path, flags)) return fail(err, "cannot open: " + errno_text(err));
    }
    int fd = -1;
    do {
        // O_NONBLOCK keeps the open of a pipe from waiting for its other end, O_NOCTTY keeps a
        // terminal from becoming the controlling one. `mode` counts only when `flags` creates the
        // file.
        fd = ::open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        // Saved first, since the stat below may overwrite errno.
        const int err = errno;
        // A pipe without a reader (ENXIO) or a directory opened for writing (EISDIR) fails
        // here; the line says what is in the way rather than the open's errno.
        struct stat st {};
        // A directory in the way of an O_EXCL create fails with EEXIST, for example, and is
        // reported here as "not a regular file" with that errno kept.
        if (err != ENOENT && ::stat(path.c_str(), &st) == 0 && !kept(kind, st.st_mode)) {
            out.not_regular = true;
            return fail(err, refusal(kind));
        }
        return fail(err, "cannot open: " + errno_text(err));
    }
    // From here on each early return closes the descriptor.
    UniqueFd file(fd);
    struct stat st {};
    // Asks about the descriptor, not the path, so the answer is for the very file that was opened
    // even if the name has since changed hands.
    if (::fstat(fd, &st) != 0) return fail(errno, "cannot stat: " + errno_text(errno));
    if (!kept(kind, st.st_mode)) {
        out.not_regular = true;
        return fail(0, refusal(kind));
    }
    out.fd = std::move(file);
    return out;
}

// Reads `fd` to its end into `out.text`, at most `limit` bytes: one byte past it stops the read
// and makes it too large. `expected` is where the buffer starts.
void read_to_end(int fd, std::size_t expected, std::size_t limit, FileText& out) {
    // The extra byte lets a file of the expected size end without growing the buffer: for 10 bytes
    // it holds 11, the first read fills 10 and the second finds the end in the room left.
    out.text.resize(std::min(expected, limit) + 1);
    std::size_t got = 0;
    for (;;) {
        // A full buffer either proves the text too large or grows, up to limit + 1. With a limit
        // of 10000 and 4096 expected, it goes from 4097 to 10001 bytes, and filling that stops the
        // loop.
        if (got == out.text.size()) {
            if (got > limit) break;
            out.text.resize(std::min(got * 2 + 4096, limit + 1));
        }
        const ssize_t n = ::read(fd, out.text.data() + got, out.text.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            out.error = "cannot read: " + errno_text(errno);
            break;
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    // Drops the unfilled tail. After an error or an overrun the bytes read so far stay in `text`,
    // so callers go by the state.
    out.text.resize(got);
    if (out.error.empty() && got > limit) {
        out.too_large = true;
        out.error = "larger than " + size_text(limit);
    }
}

// Takes the file by value, so the descriptor is closed on return. The state stays `unreadable`
// until the end, where only an empty `error` makes it `read`.
FileText read_opened(OpenedFile file, std::size_t limit) {
    FileText out;
    if (!file) {
        out.state = file.missing()  ? FileText::State::missing
                    : file.denied() ? FileText::State::denied
                                    : FileText::State::unreadable;
        out.error = std::move(file.why);
        return out;
    }
    out.state = FileText::State::unreadable;
    struct stat st {};
    if (::fstat(file.fd.get(), &st) != 0) {
        out.error = "cannot stat: " + errno_text(errno);
        return out;
    }
    if (S_ISFIFO(st.st_mode)) {
        // Read as it comes, waiting for the writer; with none there is nothing to wait for.
        const int flags = ::fcntl(file.fd.get(), F_GETFL);
        // Left non-blocking, a read from a pipe that is empty but has a writer would fail with
        // EAGAIN.
        if (flags < 0 || ::fcntl(file.fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
            out.error = "cannot read: " + errno_text(errno);
            return out;
        }
        read_to_end(file.fd.get(), 4096, limit, out);
        // Also covers a writer that closed without sending anything. An empty regular file, by
        // contrast, is a successful read.
        if (out.error.empty() && out.text.empty()) out.error = "nothing came through the pipe";
    } else {
        out.size = static_cast<std::uint64_t>(st.st_size);
        // Refuses on the size alone, before any buffer is allocated. read_to_end still checks the
        // limit, as the file may grow meanwhile.
        if (out.size > limit) {
            out.too_large = true;
            out.error = "larger than " + size_text(limit);
            return out;
        }
        // Read to the end rather than trusting st_size (a file in /proc has none).
        read_to_end(file.fd.get(), static_cast<std::size_t>(out.size), limit, out);
    }
    if (out.error.empty()) out.state = FileText::State::read;
    return out;
}

// Errors that mean a hard link cannot be made here, so that callers try another way. Others, such
// as a full disk, are reported.
bool link_unsupported(int err) {
    return err == EPERM || err == EXDEV || err == ENOTSUP || err == EOPNOTSUPP || err == EMLINK ||
           err == ENOSYS;
}

// Renames `from` to `to` unless `to` exists. Returns 0 or an errno value.
int rename_no_replace(const fs::path& from, const fs::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    int err = errno;
    // Other errors are final, EEXIST among them: keep_aside answers that one by trying the next
    // name.
    if (err != EINVAL && err != ENOSYS) return err;
    // No RENAME_NOREPLACE on this file system: a hard link fails on an existing name too.
    if (::link(from.c_str(), to.c_str()) == 0) {
        ::unlink(from.c_str());
        return 0;
    }
    err = errno;
    if (!link_unsupported(err)) return err;
    // A plain rename() would replace an existing target, so the name is looked up first.
    if (::access(to.c_str(), F_OK) == 0) return EEXIST;
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

// Gives 16 characters at one-second resolution, so two calls within a second can agree; keep_aside
// adds a number then.
std::string utc_stamp() {
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm tm{};
    ::gmtime_r(&now, &tm);
    char buf[32];
    const std::size_t n = std::strftime(buf, sizeof buf, "%Y%m%dT%H%M%SZ", &tm);
    return std::string(buf, n);
}

}  // namespace

OpenedFile open_regular(const fs::path& path, int flags, mode_t mode) {
    return open_kept(path, flags, mode, Kind::regular);
}

OpenedFile create_exclusive(const fs::path& path, mode_t mode) {
    struct stat st {};
    // lstat() sees a link itself, where stat() would report its target. A pipe or directory is
    // left in place, and O_EXCL then makes the open fail on it.
    if (::lstat(path.c_str(), &st) == 0 && (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)))
        ::unlink(path.c_str());
    return open_kept(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, mode, Kind::regular);
}

OpenedFile open_stream_for_writing(const fs::path& path) {
    OpenedFile file = open_kept(path, O_WRONLY | O_CREAT | O_TRUNC, 0644, Kind::stream);
    if (!file) {
        struct stat st {};
        // ENXIO can come from a device too, so the pipe is confirmed by stat(). An `error` of 0
        // means open_kept refused what it opened, and for a stream that is only a directory.
        const bool pipe = ::stat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
        file.why = file.error == ENXIO && pipe ? "a pipe with no reader"
                   : file.error != 0           ? errno_text(file.error)
                                               : "a directory";
        return file;
    }
    // Back to blocking, so that a write to a full pipe waits for the reader instead of failing
    // with EAGAIN.
    const int flags = ::fcntl(file.fd.get(), F_GETFL);
    if (flags < 0 || ::fcntl(file.fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
        file.error = errno;
        file.why = errno_text(file.error);
        // Empties the result so that it tests false like any failed open.
        file.fd.reset();
    }
    return file;
}

std::string size_text(std::size_t bytes) {
    constexpr std::size_t mib = std::size_t{1} << 20;
    // Only exact multiples are shortened, so no limit is rounded: 16777216 gives "16 MiB", 1048577
    // gives "1048577 bytes".
    if (bytes >= mib && bytes % mib == 0) return std::to_string(bytes / mib) + " MiB";
    return std::to_string(bytes) + " bytes";
}

FileText read_regular_file(const fs::path& path, std::size_t limit) {
    return read_opened(open_regular(path, O_RDONLY), limit);
}

FileText read_file_or_pipe(const fs::path& path, std::size_t limit) {
    return read_opened(open_kept(path, O_RDONLY, 0, Kind::regular_or_pipe), limit);
}

// write() may take only part: of 100 bytes it may accept 60, and the next turn offers the other
// 40. The descriptor should be a blocking one, as EAGAIN is returned as an error.
std::string write_all(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return "write: " + errno_text(errno);
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

std::string fsync_dir(const fs::path& dir) {
    // Opened directly, because open_kept refuses directories.
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return "open directory: " + errno_text(errno);
    std::string err;
    // The text is made before the close, which could change errno.
    if (::fsync(fd) != 0) err = "fsync directory: " + errno_text(errno);
    ::close(fd);
    return err;
}

std::string replace_file(const fs::path& path, std::string_view data,
                         const std::function<void()>& before_rename) {
    fs::path tmp = path;
    tmp += ".tmp";
    OpenedFile file = create_exclusive(tmp);
    if (!file) return tmp.filename().string() + ": " + file.why;
    std::string err = write_all(file.fd.get(), data);
    // Synced before the rename, or a crash could leave the new name on incomplete data.
    if (err.empty() && ::fsync(file.fd.get()) != 0) err = "fsync: " + errno_text(errno);
    // Closes even after an earlier failure, but the first error is the one reported.
    if (file.fd.close() != 0 && err.empty()) err = "close: " + errno_text(errno);
    if (err.empty()) {
        if (before_rename) before_rename();
        // Once this succeeds the new file is in place, so an error from fsync_dir means only that
        // the rename may not last. A bare file name has no parent path and syncs ".".
        if (::rename(tmp.c_str(), path.c_str()) == 0)
            return fsync_dir(path.has_parent_path() ? path.parent_path() : fs::path("."));
        err = "rename: " + errno_text(errno);
    } else {
        err = tmp.filename().string() + ": " + err;
    }
    ::unlink(tmp.c_str());
    return err;
}

// link() cannot replace an existing name, hence the link to a temporary one and the rename. The
// copy then shares its data with `file`, and keeps the old text because replace_file puts a new
// file at the name; writing into `file` in place would change both.
std::string keep_copy(const fs::path& file, const fs::path& copy, std::size_t limit) {
    fs::path tmp = copy;
    tmp += ".tmp";
    int res = ::link(file.c_str(), tmp.c_str());
    if (res != 0 && errno == EEXIST) {  // left behind by a crash between link and rename
        ::unlink(tmp.c_str());
        res = ::link(file.c_str(), tmp.c_str());
    }
    if (res == 0) {
        if (::rename(tmp.c_str(), copy.c_str()) == 0) return {};
        std::string err = "rename: " + errno_text(errno);
        ::unlink(tmp.c_str());
        return err;
    }
    const int err = errno;
    if (err == ENOENT) return {};  // nothing written yet
    if (!link_unsupported(err)) return "link: " + errno_text(err);
    // No hard links here, so the text is copied. The file may have vanished since the link
    // attempt, which again counts as nothing to keep.
    const FileText text = read_regular_file(file, limit);
    if (text.state == FileText::State::missing) return {};
    if (text.state != FileText::State::read) return file.filename().string() + ": " + text.error;
    return replace_file(copy, text.text);
}

std::string keep_aside(const fs::path& path) {
    const std::string base = path.filename().string() + ".corrupt-" + utc_stamp();
    // The names tried are the bare stamp, then "-1" to "-999". Only a taken name leads to the next
    // one.
    for (int n = 0; n < 1000; ++n) {
        const std::string name = n == 0 ? base : base + "-" + std::to_string(n);
        const int err = rename_no_replace(path, path.parent_path() / name);
        if (err == 0) return "kept as " + name;
        if (err != EEXIST) return "could not move it aside (" + errno_text(err) + ")";
    }
    return "could not move it aside (too many earlier copies)";
}

// Null turns the faults off again.
void set_open_fault(OpenFault fault) {
    open_fault.store(fault);
}

}  // namespace snow
