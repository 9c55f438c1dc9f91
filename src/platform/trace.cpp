/*
 * Writes each event as one JSON object on a line of its own: frame, game time and wall time from
 * the stamp callback, then the event's name and the caller's fields in their given order. The line
 * is built in a reused buffer and written with one call, under a mutex that flush() shares.
 */
#include "platform/trace.h"

#include <charconv>
#include <cmath>

namespace snow {

void append_json_string(std::string& out, std::string_view s) {
    static const char* hex = "0123456789abcdef";
    out.push_back('"');
    // As unsigned char, bytes from 0x80 up stay out of the control range below, so UTF-8 text
    // passes through unchanged.
    for (unsigned char c : s) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20) {
                    out += "\\u00";
                    out.push_back(hex[c >> 4]);
                    out.push_back(hex[c & 15]);
                } else {
                    out.push_back(static_cast<char>(c));
                }
        }
    }
    out.push_back('"');
}

void append_json_number(std::string& out, double d) {
    // JSON has no form for NaN or infinity.
    if (!std::isfinite(d)) {
        out += "null";
        return;
    }
    // The shortest text that reads back as the same double needs at most 24 characters, so it
    // fits.
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, d);
    out.append(buf, r.ptr);
}

Trace::Trace(std::FILE* out, std::function<TraceStamp()> stamp)
    : out_(out), stamp_(std::move(stamp)) {}

void Trace::event(std::string_view ev, TraceFields fields) {
    std::lock_guard lock(mutex_);
    // Stamped under the lock, so lines are written in the order their stamps were taken.
    TraceStamp s = stamp_ ? stamp_() : TraceStamp{};
    line_.clear();
    line_ += "{\"f\":";
    line_ += std::to_string(s.frame);
    line_ += ",\"t\":";
    append_json_number(line_, s.game_time);
    line_ += ",\"u\":";
    append_json_number(line_, s.wall_time);
    line_ += ",\"ev\":";
    append_json_string(line_, ev);
    for (auto& [key, value] : fields) {
        line_.push_back(',');
        append_json_string(line_, key);
        line_.push_back(':');
        std::visit(
            [this](auto&& v) {
                using V = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<V, std::int64_t>)
                    line_ += std::to_string(v);
                else if constexpr (std::is_same_v<V, double>)
                    append_json_number(line_, v);
                else if constexpr (std::is_same_v<V, bool>)
                    line_ += v ? "true" : "false";
                else
                    append_json_string(line_, v);
            },
            value.v);
    }
    line_ += "}\n";
    std::fwrite(line_.data(), 1, line_.size(), out_);
}

void Trace::flush() {
    std::lock_guard lock(mutex_);
    std::fflush(out_);
}

}  // namespace snow
