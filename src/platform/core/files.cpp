#include "platform/core/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <utility>

namespace snow {

namespace {
std::atomic<OpenFault> open_fault{nullptr};
}  // namespace

std::string errno_text(int err) {
    char buf[128];
    return strerror_r(err, buf, sizeof buf);  // the GNU variant: returns the text
}

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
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
    return fd_ >= 0 ? ::close(release()) : 0;
}

OpenedFile open_regular(const std::filesystem::path& path, int flags, mode_t mode) {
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
        fd = ::open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        const int err = errno;
        // A pipe without a reader (ENXIO) or a directory opened for writing (EISDIR) fails
        // here; the line says what is in the way rather than the open's errno.
        struct stat st {};
        if (err != ENOENT && ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
            out.not_regular = true;
            return fail(err, "not a regular file");
        }
        return fail(err, "cannot open: " + errno_text(err));
    }
    UniqueFd file(fd);
    struct stat st {};
    if (::fstat(fd, &st) != 0) return fail(errno, "cannot stat: " + errno_text(errno));
    if (!S_ISREG(st.st_mode)) {
        out.not_regular = true;
        return fail(0, "not a regular file");
    }
    out.fd = std::move(file);
    return out;
}

std::string size_text(std::size_t bytes) {
    constexpr std::size_t mib = std::size_t{1} << 20;
    if (bytes >= mib && bytes % mib == 0) return std::to_string(bytes / mib) + " MiB";
    return std::to_string(bytes) + " bytes";
}

FileText read_regular_file(const std::filesystem::path& path, std::size_t limit) {
    FileText out;
    OpenedFile file = open_regular(path, O_RDONLY);
    if (!file) {
        out.state = file.missing()  ? FileText::State::missing
                    : file.denied() ? FileText::State::denied
                                    : FileText::State::unreadable;
        out.error = std::move(file.why);
        return out;
    }
    out.state = FileText::State::unreadable;
    const std::string too_large = "larger than " + size_text(limit);
    struct stat st {};
    if (::fstat(file.fd.get(), &st) != 0) {
        out.error = "cannot stat: " + errno_text(errno);
        return out;
    }
    if (static_cast<std::uint64_t>(st.st_size) > limit) {
        out.error = too_large;
        return out;
    }
    // Read to the end rather than trusting st_size; stop one byte past the limit.
    out.text.resize(static_cast<std::size_t>(st.st_size) + 1);
    std::size_t got = 0;
    for (;;) {
        if (got == out.text.size()) {
            if (got > limit) break;
            out.text.resize(std::min(got * 2 + 4096, limit + 1));
        }
        const ssize_t n = ::read(file.fd.get(), out.text.data() + got, out.text.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            out.error = "cannot read: " + errno_text(errno);
            break;
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    out.text.resize(got);
    if (out.error.empty() && got > limit) out.error = too_large;
    if (out.error.empty()) out.state = FileText::State::read;
    return out;
}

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

void set_open_fault(OpenFault fault) {
    open_fault.store(fault);
}

}  // namespace snow
