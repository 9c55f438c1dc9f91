// Writes preferences as fast as it can until it is killed; see prefs_crash_test.cpp.
// Each round sets "n" to the next number and every other key to a value derived from it, waits
// until that is on disk, then prints the number on stdout: a printed number is durable.
#include <unistd.h>

#include <charconv>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/log.h"
#include "platform/core/prefs.h"

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    snow::Log log;
    log.add_sink(snow::stderr_sink());
    snow::PrefsStore store(argv[1], log);

    // Long keys so the file is a few KB and a write takes more than one page.
    constexpr int pad_keys = 64;
    std::vector<std::string> pads;
    pads.reserve(pad_keys);
    for (int k = 0; k < pad_keys; ++k) {
        pads.push_back("pad." + std::to_string(k) + ".keeps-the-file-a-few-kilobytes-long");
    }

    // Continue from what survived the previous kill.
    for (std::int32_t n = store.get_int("n") + 1;; ++n) {
        store.set_int("n", n);
        store.set_float("half", static_cast<float>(n) * 0.5f);
        for (int k = 0; k < pad_keys; ++k)
            store.set_int(pads[k], n * 31 + k);
        store.flush_and_wait();

        char line[16];
        char* end = std::to_chars(line, line + sizeof line - 1, n).ptr;
        *end++ = '\n';
        if (::write(1, line, static_cast<std::size_t>(end - line)) < 0) return 1;
    }
}
