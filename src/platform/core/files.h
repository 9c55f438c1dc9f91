// Opening, reading and writing the files the game keeps or loads (the data directory, the
// terrain cache, build.json, ad_network.json, the scenes, a script). Any of them may have been
// replaced by something else: a pipe would block an open or a read for ever, a device would
// feed endless bytes, a link would lead a write into another file. So every open is
// non-blocking, only a regular file is kept (everything else is refused with a reason for the
// log line), what is read whole has a size bound, and a file is written under a temporary name
// that is created afresh, never through a link, then renamed into place.
#pragma once

#include <sys/types.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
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

// Creates `path` for writing, exclusively and never through a link (O_CREAT | O_EXCL |
// O_NOFOLLOW), for a file that is then renamed into place. What a crash left at that name, or a
// link planted there, goes first: unlink() takes away a link itself, never what it leads to.
// Anything else found there (a pipe, a directory) is refused as not a regular file.
OpenedFile create_exclusive(const std::filesystem::path& path, mode_t mode = 0644);

struct FileText {
    enum class State { missing, denied, unreadable, read } state = State::missing;
    std::string text;
    std::string error;  // why it is not `read`
    // The size a regular file had when it was opened (one larger than the limit is not read).
    std::uint64_t size = 0;
    bool too_large = false;  // past the limit; `error` says so
};

// Reads a regular file of at most `limit` bytes whole.
FileText read_regular_file(const std::filesystem::path& path, std::size_t limit);

// The same, or a pipe (a script handed over as `<(...)`) read until its writer closes it, at
// most `limit` bytes. A pipe nothing is writing to gives "nothing came through the pipe"
// at once instead of waiting for a writer; anything else is "neither a regular file nor a
// pipe".
FileText read_file_or_pipe(const std::filesystem::path& path, std::size_t limit);

// Opens a file the player named for a stream the game writes (the trace), created or
// truncated; a pipe or a terminal will do too. The open never waits: a pipe with no reader is
// refused ("a pipe with no reader"). The descriptor it returns blocks as usual.
OpenedFile open_stream_for_writing(const std::filesystem::path& path);

// Replaces `path` with `data`, so that a reader, or the next run after a crash, finds the old
// file or the whole new one: written to "<name>.tmp" beside it (create_exclusive), fsynced,
// renamed over `path`, and the directory fsynced. `before_rename` runs just before the rename,
// when the new text is safe on the disk (prefs keeps its last good copy then). Returns "" on
// success, else why not ("prefs.json.tmp: not a regular file", "rename: ..."); the temporary
// file is gone either way.
std::string replace_file(const std::filesystem::path& path, std::string_view data,
                         const std::function<void()>& before_rename = {});

// Makes `copy` hold what `file` holds now, replacing it atomically: a hard link to the file
// where the file system has them, else a copy of at most `limit` bytes written as replace_file
// writes. Nothing is done when `file` is missing. Returns "" or why not.
std::string keep_copy(const std::filesystem::path& file, const std::filesystem::path& copy,
                      std::size_t limit);

// fsync() of a directory, so that a rename in it lasts; "" or why not.
std::string fsync_dir(const std::filesystem::path& dir);

// Moves a file that cannot be used out of the way, under "<name>.corrupt-<UTC time>" (with a
// number after it when that is taken), never over another file; says where ("kept as ...") or
// why not ("could not move it aside (...)").
std::string keep_aside(const std::filesystem::path& path);

// "16 MiB", "4096 bytes": a size limit as error lines give it.
std::string size_text(std::size_t bytes);

// Writes all of `data`; empty on success, else "write: <reason>".
std::string write_all(int fd, std::string_view data);

// Tests: a function consulted before every open_regular; a non-zero errno value it returns
// makes that open fail with it (for the failures root does not get, such as EACCES).
using OpenFault = int (*)(const std::filesystem::path& path, int flags);
void set_open_fault(OpenFault fault);

}  // namespace snow
