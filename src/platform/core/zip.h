// zlib's deflate for what the game keeps compressed (its replays).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace snow {

// A zlib stream of `bytes` (its own checksum included), compressed as far as zlib goes.
std::string deflate_bytes(std::string_view bytes);

// The bytes of a zlib stream of at most `limit` bytes; nullopt with the reason (zlib's
// "incorrect data check", "cut short", "more than 16 MiB unpacked", "bytes after its end")
// when it is not one.
std::optional<std::string> inflate_bytes(std::string_view stream, std::size_t limit,
                                         std::string* error);

}  // namespace snow
