/*
 * Packs a string into a zlib stream in one call and unpacks a stream chunk by chunk, so that the
 * unpacked size is held to a limit while it grows.
 */
#include "platform/core/zip.h"

#include <zlib.h>

#include <stdexcept>

#include "platform/core/files.h"

namespace snow {

std::string deflate_bytes(std::string_view bytes) {
    uLongf size = compressBound(static_cast<uLong>(bytes.size()));
    std::string out(size, '\0');
    const int rc = compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                             reinterpret_cast<const Bytef*>(bytes.data()),
                             static_cast<uLong>(bytes.size()), Z_BEST_COMPRESSION);
    // With a buffer of compressBound's size, only a lack of memory fails.
    if (rc != Z_OK) throw std::bad_alloc();
    // compress2 has set size to the length it wrote; the rest was worst-case room.
    out.resize(size);
    return out;
}

std::optional<std::string> inflate_bytes(std::string_view stream, std::size_t limit,
                                         std::string* error) {
    z_stream z{};
    if (inflateInit(&z) != Z_OK) throw std::bad_alloc();
    // Ends the stream on each way out below, a throwing append included.
    struct End {
        z_stream& z;
        ~End() { inflateEnd(&z); }
    } end{z};
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stream.data()));
    z.avail_in = static_cast<uInt>(stream.size());
    std::string out;
    char chunk[16384];
    for (;;) {
        z.next_out = reinterpret_cast<Bytef*>(chunk);
        z.avail_out = sizeof chunk;
        const int rc = inflate(&z, Z_NO_FLUSH);
        const std::size_t got = sizeof chunk - z.avail_out;
        // Checked before the append, so out never outgrows the limit; exactly limit bytes pass.
        if (out.size() + got > limit) {
            *error = "more than " + size_text(limit) + " unpacked";
            return std::nullopt;
        }
        out.append(chunk, got);
        if (rc == Z_STREAM_END) break;
        // Z_OK means more output may follow. The whole input was given at the start, so
        // Z_BUF_ERROR means it ran out before the stream's end.
        if (rc != Z_OK) {
            *error = rc == Z_BUF_ERROR ? "cut short" : z.msg ? z.msg : "not a zlib stream";
            return std::nullopt;
        }
    }
    if (z.avail_in != 0) {
        *error = "bytes after its end";
        return std::nullopt;
    }
    return out;
}

}  // namespace snow
