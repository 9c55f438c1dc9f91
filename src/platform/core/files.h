// Opening and reading the files the game keeps or loads (the data directory, build.json, the
// scenes). Any of them may have been replaced by something else: a pipe would block an open or
// a read for ever, a device would feed endless bytes. So every open is non-blocking, and only a
// regular file is kept; everything else is refused with a reason for the log line.
#pragma once

#include <sys/types.h>

#include <cerrno>
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace snow {

std::string errno_text(int err);

// Owns one file descriptor.
class UniqueFd {
  public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd() { reset(); }

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    int release();
    void reset();
    // close() with its result: a failed close can mean lost data on a write.
    int close();

  private:
    int fd_ = -1;
};

struct OpenedFile {
    UniqueFd fd;               // set when the file was opened
    int error = 0;             // errno of a failed open, 0 otherwise
    bool not_regular = false;  // something other than a regular file is there
    std::string why;           // "cannot open: ...", "not a regular file"

    explicit operator bool() const { return static_cast<bool>(fd); }
    bool missing() const { return error == ENOENT; }
    // Lack of permission: the file is there, the game may not read or write it.
    bool denied() const { return error == EACCES || error == EPERM; }
};

// Opens `path` with `flags` (plus O_NONBLOCK, O_NOCTTY and O_CLOEXEC) and keeps it only when it
// is a regular file. O_NONBLOCK stays set; it changes nothing for a regular file.
OpenedFile open_regular(const std::filesystem::path& path, int flags, mode_t mode = 0644);

struct FileText {
    enum class State { missing, denied, unreadable, read } state = State::missing;
    std::string text;
    std::string error;  // why it is not `read`
};

// Reads a regular file of at most `limit` bytes whole.
FileText read_regular_file(const std::filesystem::path& path, std::size_t limit);

// "16 MiB", "4096 bytes": a size limit as error lines give it.
std::string size_text(std::size_t bytes);

// Writes all of `data`; empty on success, else "write: <reason>".
std::string write_all(int fd, std::string_view data);

// Tests: a function consulted before every open_regular; a non-zero errno value it returns
// makes that open fail with it (for the failures root does not get, such as EACCES).
using OpenFault = int (*)(const std::filesystem::path& path, int flags);
void set_open_fault(OpenFault fault);

}  // namespace snow
