// A fast 64-bit checksum of bytes (FNV-1a over eight-byte words, then the bytes left): what the
// terrain cache and the replays use to tell their data from a damaged or different copy. It
// catches accidents, not forgeries.
#pragma once

#include <cstdint>
#include <string_view>

namespace snow {

std::uint64_t checksum64(std::string_view bytes);

}  // namespace snow
