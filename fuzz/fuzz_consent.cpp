// consent.json: parse_consent_decision either refuses the text with a reason or returns a
// decision, and never throws (a member of the wrong type included). The file the game writes
// for that decision reads back as the same decision.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/sandbox/consent_service.h"

namespace {

[[noreturn]] void broken(const char* what, std::string_view detail = {}) {
    const std::string shown(detail);
    std::fprintf(stderr, "fuzz_consent: %s: %s\n", what, shown.c_str());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string why;
    const auto decision = snow::sandbox::parse_consent_decision(text, &why);
    if (!decision) {
        if (why.empty()) broken("refused without a reason");
        return 0;
    }
    const std::string written = snow::sandbox::consent_decision_text(*decision);
    std::string again_why;
    const auto again = snow::sandbox::parse_consent_decision(written, &again_why);
    if (!again) broken("own file refused", again_why);
    if (*again != *decision) broken("own file reads back another decision", written);
    return 0;
}
