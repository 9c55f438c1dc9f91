/*
 * Appends game events to a file as JSON lines and answers the dependency check from worker
 * threads. The check and the event writer open the file through the same helper, and whichever
 * comes first also repairs the end an earlier run left. One mutex covers the file, the forced
 * status and the list of workers; messages are collected under it and logged after it is released.
 * The file is opened anew for each event, so a failed open loses that event but does not stop
 * later ones.
 */
#include "platform/sandbox/analytics_sink.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

#include "platform/core/files.h"
#include "platform/core/json_text.h"
#include "platform/core/log.h"
#include "platform/core/trace.h"

namespace snow::sandbox {

using analytics::DependencyStatus;

// Searches block by block from the end for the last newline and truncates just after it. With
// "a\nbc" and a block of 2, "bc" has none, then "a\n" gives keep = 2, and 2 bytes are cut. An
// empty file returns 0; one with no newline at all is emptied.
std::int64_t cut_torn_tail(int fd, std::size_t block) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return -1;
    const off_t size = st.st_size;
    // A block of 0 would leave start equal to end, and the loop would never move back.
    const auto step = static_cast<off_t>(std::max<std::size_t>(block, 1));
    std::vector<char> buf(static_cast<std::size_t>(std::min(step, size)));
    off_t keep = 0;  // the length up to and including the last newline
    for (off_t end = size; end > 0;) {
        const off_t start = end > step ? end - step : 0;
        const auto want = static_cast<std::size_t>(end - start);
        std::size_t got = 0;
        // pread may return fewer bytes than asked for, so the block is filled piece by piece
        // before it is searched.
        while (got < want) {
            const ssize_t n =
                ::pread(fd, buf.data() + got, want - got, start + static_cast<off_t>(got));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return -1;
            if (n == 0) {
                errno = EIO;  // shorter than fstat said: someone else is at it
                return -1;
            }
            got += static_cast<std::size_t>(n);
        }
        if (const void* nl = ::memrchr(buf.data(), '\n', want)) {
            keep = start + (static_cast<const char*>(nl) - buf.data()) + 1;
            break;
        }
        end = start;
    }
    if (keep == size) return 0;
    if (::ftruncate(fd, keep) != 0) return -1;
    return size - keep;
}

namespace {

// Opens the file to append to. The first open of a run (`checked` still false) cuts off a
// line that an earlier run could not finish; `note` then says so.
OpenedFile open_for_append(const std::filesystem::path& file, bool& checked, std::string& note) {
    // Reading is needed to look for the last newline. O_APPEND puts each write at the current end,
    // also after a truncation. O_CREAT makes the file but not its directory, which look() creates.
    OpenedFile f = open_regular(file, O_RDWR | O_APPEND | O_CREAT);
    if (!f || checked) return f;
    // Set before the look, so a failed one is reported once and not repeated at each event. The
    // caller holds mutex_, which guards this flag.
    checked = true;
    const std::int64_t cut = cut_torn_tail(f.fd.get());
    if (cut > 0) {
        note = "[analytics] " + file.string() + ": cut back a torn last line (" +
               std::to_string(cut) + " bytes)";
    } else if (cut < 0) {
        note = "[analytics] " + file.string() + ": cannot check its last line (" +
               errno_text(errno) + ")";
    }
    return f;
}

}  // namespace

AnalyticsSink::AnalyticsSink(std::filesystem::path dir, Trace* trace, std::function<double()> clock)
    : dir_(std::move(dir)),
      file_(dir_ / "analytics.jsonl"),
      trace_(trace),
      clock_(std::move(clock)) {
    std::random_device rd;
    char buf[17];
    // Two 32-bit draws, zero-padded to 8 hex digits each, make 16 characters plus the terminator.
    std::snprintf(buf, sizeof buf, "%08x%08x", rd(), rd());
    session_ = buf;
}

AnalyticsSink::~AnalyticsSink() {
    std::vector<std::thread> workers;
    {
        // The threads are moved out under the lock but joined without it: a running check takes
        // mutex_ in look(), and joining while holding it would deadlock.
        std::lock_guard lock(mutex_);
        workers.swap(workers_);
    }
    for (auto& w : workers)
        w.join();
}

void AnalyticsSink::force_status(std::optional<DependencyStatus> status) {
    std::lock_guard lock(mutex_);
    forced_ = status;
}

// A forced status is returned without touching the disk. Otherwise the check is a real open for
// appending, which may create the directory and the file.
DependencyStatus AnalyticsSink::look() {
    {
        std::lock_guard lock(mutex_);
        if (forced_) return *forced_;
    }
    std::error_code ec;
    // The error is not examined: if the directory is still not there, the open below fails and
    // gives the answer.
    std::filesystem::create_directories(dir_, ec);
    std::string note;
    bool opened = false;
    {
        std::lock_guard lock(mutex_);
        opened = static_cast<bool>(open_for_append(file_, checked_, note));
    }
    if (log_ && !note.empty()) log_->error(note);
    return opened ? DependencyStatus::available : DependencyStatus::unavailable_permission;
}

// The continuation runs on the new thread with mutex_ free, so it may log events. It must not
// destroy the sink, whose destructor joins this very thread. Finished threads stay in the list
// until then.
void AnalyticsSink::check_and_fix_dependencies(std::function<void(DependencyStatus)> continuation) {
    std::lock_guard lock(mutex_);
    workers_.emplace_back([this, continuation = std::move(continuation)] { continuation(look()); });
}

void AnalyticsSink::log_event(std::string_view name) {
    std::string line = "{\"time\":";
    append_json_number(line, clock_ ? clock_() : 0.0);
    line += ",\"session\":";
    append_json_string(line, session_);
    line += ",\"event\":";
    append_json_string(line, name);
    line += "}\n";
    bool written = false;
    std::string why, note;
    {
        // Held from open to close, so the size read by fstat is still where this line starts. If
        // 25 of 40 bytes reach a file of 120, truncating to 120 removes just those 25.
        std::lock_guard lock(mutex_);
        OpenedFile f = open_for_append(file_, checked_, note);
        struct stat st {};
        if (!f) {
            why = f.why;
        } else if (::fstat(f.fd.get(), &st) != 0) {
            why = "cannot stat: " + errno_text(errno);
        } else {
            // Whole lines only: a write cut short (a full disk) is cut off again, so the next
            // event does not start in the middle of this one.
            why = write_all(f.fd.get(), line);
            if (!why.empty() && ::ftruncate(f.fd.get(), st.st_size) != 0)
                why += ", and the part written cannot be cut off (" + errno_text(errno) + ")";
            // close can report a write error that came late; it counts only when no earlier reason
            // is set.
            if (f.fd.close() != 0 && why.empty()) why = "close: " + errno_text(errno);
        }
        written = why.empty();
        if (!written) {
            // `written` is already decided, so clearing the reason silences the message without
            // turning the failure into a success.
            if (failure_logged_) why.clear();  // once is enough
            failure_logged_ = true;
        }
    }
    if (log_ && !note.empty()) log_->error(note);
    if (!written) {
        if (log_ && !why.empty())
            log_->error("[analytics] cannot append to " + file_.string() + ": " + why +
                        "; events are lost");
        return;
    }
    // Reached only when the line was written, so the trace does not show lost events.
    if (trace_) trace_->event("analytics", {{"event", name}});
}

}  // namespace snow::sandbox
