// Preference files: parse_prefs either refuses the text with a reason or returns values that
// survive a write and a read back unchanged (bit for bit). It never throws.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <variant>

#include "platform/core/prefs.h"

namespace {

[[noreturn]] void broken(const char* what, std::string_view detail = {}) {
    std::fprintf(stderr, "fuzz_prefs: %s: %.*s\n", what, static_cast<int>(detail.size()),
                 detail.data());
    std::abort();
}

bool same(const snow::PrefValue& a, const snow::PrefValue& b) {
    if (a.index() != b.index()) return false;
    if (const auto* i = std::get_if<std::int32_t>(&a)) return *i == std::get<std::int32_t>(b);
    return std::bit_cast<std::uint32_t>(std::get<float>(a)) ==
           std::bit_cast<std::uint32_t>(std::get<float>(b));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string error;
    const auto parsed = snow::parse_prefs(text, &error);
    if (!parsed) {
        if (error.empty()) broken("refused without a reason");
        return 0;
    }
    if (parsed->skipped > 0 && parsed->first_skip.empty()) broken("skipped without a reason");

    // What the game reads it writes again on the next flush; that file must read back the same.
    const std::string written = snow::serialize_prefs(parsed->values);
    std::string again_error;
    const auto again = snow::parse_prefs(written, &again_error);
    if (!again) broken("own output refused", again_error);
    if (again->skipped != 0) broken("own output has skipped entries", again->first_skip);
    if (again->values.size() != parsed->values.size()) broken("round trip lost entries", written);
    for (const auto& [key, value] : parsed->values) {
        const auto it = again->values.find(key);
        if (it == again->values.end()) broken("round trip lost a key", key);
        if (!same(it->second, value)) broken("round trip changed a value", key);
    }
    return 0;
}
