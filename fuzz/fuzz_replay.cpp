// Replay files: replay::decode either refuses the bytes with a reason or returns a replay whose
// tape reads through to its last frame and which, written again, reads back the same. It
// never throws, whatever the zlib stream unpacks to (a bomb stops at its bound).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "flow/replay_file.h"

namespace {

[[noreturn]] void broken(const char* what, std::string_view detail = {}) {
    std::fprintf(stderr, "fuzz_replay: %s: %.*s\n", what, static_cast<int>(detail.size()),
                 detail.data());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::string error;
    const auto r = replay::decode(bytes, &error);
    if (!r) {
        if (error.empty()) broken("refused without a reason");
        return 0;
    }
    snow::InputTape::Reader in(r->tape);
    snow::TapeFrame f;
    std::string why;
    while (in.next(&f, &why)) {
    }
    if (!why.empty() || in.read() != r->tape.frames())
        broken("its tape does not read through", why);
    const auto again = replay::decode(replay::encode(*r), &error);
    if (!again) broken("written again, it is refused", error);
    if (!(again->result == r->result) || again->tape.bytes() != r->tape.bytes() ||
        !(again->tape.start == r->tape.start) || again->level != r->level ||
        again->game_version != r->game_version || again->scene_checksum != r->scene_checksum)
        broken("written again, it reads back otherwise");
    return 0;
}
