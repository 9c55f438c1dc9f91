// records.json: RecordsBook::parse either refuses the text with a reason or returns records
// that, written as the game writes them, read back the same. It never throws.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "flow/records.h"

namespace {

[[noreturn]] void broken(const char* what, std::string_view detail = {}) {
    std::fprintf(stderr, "fuzz_records: %s: %.*s\n", what, static_cast<int>(detail.size()),
                 detail.data());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string error;
    const auto book = records::RecordsBook::parse(text, &error);
    if (!book) {
        if (error.empty()) broken("refused without a reason");
        return 0;
    }
    const auto again = records::RecordsBook::parse(book->text(), &error);
    if (!again) broken("written again, it is refused", error);
    for (int level = 0; level < records::levels; ++level) {
        const auto* a = book->entry(level);
        const auto* b = again->entry(level);
        if ((a == nullptr) != (b == nullptr) || (a && !(*a == *b)))
            broken("written again, it reads back otherwise");
    }
    return 0;
}
