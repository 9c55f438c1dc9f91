/*
 * Finds the machine's memory in whole megabytes from /proc/meminfo or, failing that, from
 * sysconf's page count and page size, and keeps the first answer for the rest of the process.
 */
#include "platform/core/device.h"

#include <unistd.h>

#include <algorithm>
#include <limits>
#include <sstream>
#include <string>

#include "platform/core/files.h"

namespace snow {

namespace {

std::int32_t read_os_memory_mb() {
    std::int64_t kib = 0;
    // A few kilobytes, read through the same bounded reader as every other file.
    std::istringstream in(read_regular_file("/proc/meminfo", std::size_t{1} << 20).text);
    for (std::string line; std::getline(in, line);) {
        if (!line.starts_with("MemTotal:")) continue;
        // The nine characters of "MemTotal:" are skipped and the number is read up to its unit:
        // "MemTotal: 16384000 kB" gives 16384000, so 16000 MB.
        std::istringstream(line.substr(9)) >> kib;
        break;
    }
    std::int64_t mb = kib / 1024;
    if (mb <= 0) {
        long pages = sysconf(_SC_PHYS_PAGES);
        long page = sysconf(_SC_PAGE_SIZE);
        if (pages > 0 && page > 0)
            mb = static_cast<std::int64_t>(pages) * page / (std::int64_t{1024} * 1024);
    }
    return static_cast<std::int32_t>(
        std::clamp<std::int64_t>(mb, 0, std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

std::int32_t os_memory_mb() {
    static const std::int32_t mb = read_os_memory_mb();
    return mb;
}

}  // namespace snow
