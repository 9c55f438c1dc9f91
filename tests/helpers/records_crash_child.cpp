// Writes the records as fast as it can until it is killed; see records_crash_test.cpp.
// Each round gives every level a record derived from the next number, writes the book, then
// prints the number on stdout: a printed number is on the disk.
#include <unistd.h>

#include <charconv>
#include <cstdint>
#include <string>

#include "flow/records.h"
#include "platform/core/log.h"

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    snow::Log log;
    log.add_sink(snow::stderr_sink());
    records::RecordsBook book = records::RecordsBook::load(argv[1], log);
    const records::LevelRecord* last = book.entry(0);
    for (std::uint32_t n = last ? last->steps + 1 : 1;; ++n) {
        for (int level = 0; level < records::levels; ++level)
            book.set(level, {n * 0.02 + level, n + static_cast<std::uint32_t>(level),
                             records::Medal::bronze,
                             "level-" + std::to_string(level) + "-" + std::to_string(n) + ".replay",
                             "0.1.0", n});
        if (!book.save(argv[1]).empty()) return 1;
        char line[16];
        char* end = std::to_chars(line, line + sizeof line - 1, n).ptr;
        *end++ = '\n';
        if (::write(1, line, static_cast<std::size_t>(end - line)) < 0) return 1;
    }
}
