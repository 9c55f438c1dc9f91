// analytics.jsonl repair: cut_torn_tail leaves exactly the text up to and including its last
// newline, byte for byte, and returns how much it cut; a second pass cuts nothing. The first
// input byte sets the size of the blocks it reads backwards in (1 to 64 bytes), so that every
// place of a newline against a block's edge gets tried; the rest is the file.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/sandbox/analytics_sink.h"

namespace {

[[noreturn]] void broken(const char* what, std::string_view detail = {}) {
    const std::string shown(detail);
    std::fprintf(stderr, "fuzz_analytics: %s: %s\n", what, shown.c_str());
    std::abort();
}

// One file in memory for every input: no disk, and nothing left behind.
int file() {
    static const int fd = [] {
        const int f = ::memfd_create("analytics.jsonl", MFD_CLOEXEC);
        if (f < 0) broken("memfd_create failed");
        return f;
    }();
    return fd;
}

std::string contents(int fd) {
    std::string out;
    char buf[4096];
    for (off_t at = 0;;) {
        const ssize_t n = ::pread(fd, buf, sizeof buf, at);
        if (n < 0) broken("pread failed");
        if (n == 0) return out;
        out.append(buf, static_cast<std::size_t>(n));
        at += n;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t block = data[0] % 64 + 1;
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    const int fd = file();
    if (::ftruncate(fd, 0) != 0) broken("ftruncate failed");
    if (::pwrite(fd, text.data(), text.size(), 0) != static_cast<ssize_t>(text.size()))
        broken("pwrite failed");

    const std::size_t last_newline = text.rfind('\n');
    const std::size_t keep = last_newline == std::string_view::npos ? 0 : last_newline + 1;
    const std::int64_t cut = snow::sandbox::cut_torn_tail(fd, block);
    if (cut < 0) broken("failed on a file in memory");
    if (static_cast<std::size_t>(cut) != text.size() - keep) broken("cut a wrong amount");
    if (contents(fd) != text.substr(0, keep)) broken("the kept lines changed");
    if (snow::sandbox::cut_torn_tail(fd, block) != 0) broken("a second pass cut again");
    return 0;
}
