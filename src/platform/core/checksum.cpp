/*
 * Mixes eight bytes a step, then the rest singly: 20 bytes take two word steps and four byte
 * steps.
 */
#include "platform/core/checksum.h"

#include <cstring>

namespace snow {

std::uint64_t checksum64(std::string_view bytes) {
    constexpr std::uint64_t prime = 1099511628211ull;
    std::uint64_t h = 14695981039346656037ull;
    std::size_t i = 0;
    for (; i + 8 <= bytes.size(); i += 8) {
        std::uint64_t word = 0;
        // Copying allows any alignment; the word follows the machine's byte order.
        std::memcpy(&word, bytes.data() + i, 8);
        h = (h ^ word) * prime;
    }
    for (; i < bytes.size(); ++i)
        h = (h ^ static_cast<unsigned char>(bytes[i])) * prime;
    return h;
}

}  // namespace snow
