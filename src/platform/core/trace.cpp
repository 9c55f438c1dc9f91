#include "platform/core/trace.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <system_error>
#include <utility>

namespace snow {

namespace {
// Length of the valid UTF-8 sequence at s[i], or 0 (overlongs, surrogates and code points past
// U+10FFFF are not valid).
std::size_t utf8_length(std::string_view s, std::size_t i) {
    auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
    unsigned char c = b(0);
    std::size_t n = c >= 0xf0 ? 4 : c >= 0xe0 ? 3 : c >= 0xc2 ? 2 : 0;
    if (n == 0 || c > 0xf4 || i + n > s.size()) return 0;
    for (std::size_t k = 1; k < n; ++k)
        if ((b(k) & 0xc0) != 0x80) return 0;
    if (c == 0xe0 && b(1) < 0xa0) return 0;
    if (c == 0xed && b(1) >= 0xa0) return 0;
    if (c == 0xf0 && b(1) < 0x90) return 0;
    if (c == 0xf4 && b(1) >= 0x90) return 0;
    return n;
}
}  // namespace

void append_json_string(std::string& out, std::string_view s) {
    static const char* hex = "0123456789abcdef";
    out.push_back('"');
    for (std::size_t i = 0; i < s.size(); ++i) {
        auto c = static_cast<unsigned char>(s[i]);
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
                } else if (c < 0x80) {
                    out.push_back(static_cast<char>(c));
                } else if (std::size_t n = utf8_length(s, i)) {
                    out.append(s.substr(i, n));
                    i += n - 1;
                } else {
                    // A JSON line must be valid UTF-8 (a text in the middle of typing out a
                    // character past U+FFFF holds half of it).
                    out += "\\ufffd";
                }
        }
    }
    out.push_back('"');
}

void append_json_number(std::string& out, double d) {
    if (!std::isfinite(d)) {
        out += "null";
        return;
    }
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, d);
    out.append(buf, r.ptr);
}

Trace::Trace(std::FILE* out, std::function<TraceStamp()> stamp)
    : out_(out), stamp_(std::move(stamp)) {}

void Trace::event(std::string_view ev, TraceFields fields) {
    std::lock_guard lock(mutex_);
    if (stopped_) return;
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
    if (std::fwrite(line_.data(), 1, line_.size(), out_) != line_.size()) write_failed();
}

void Trace::flush() {
    std::lock_guard lock(mutex_);
    if (!stopped_ && std::fflush(out_) != 0) write_failed();
}

void Trace::write_failed() {
    const int error = errno;
    stopped_ = true;
    failure_ = error ? std::system_category().message(error) : "write error";
}

std::string Trace::take_failure() {
    std::lock_guard lock(mutex_);
    return std::exchange(failure_, {});
}

}  // namespace snow
