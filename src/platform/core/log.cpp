/*
 * Keeps the latest lines in a ring of fixed size, counts errors and passes each line on to the
 * registered sinks, all under one mutex. Helpers turn text into a single printable line and supply
 * a sink for stderr.
 */
#include "platform/core/log.h"

#include <algorithm>
#include <cstdio>

namespace snow {

const char* to_string(LogLevel level) {
    return level == LogLevel::info ? "info" : "error";
}

// At least one line, since write() takes a remainder by history_.
Log::Log(std::size_t history) : history_(std::max<std::size_t>(history, 1)) {}

void Log::write(LogLevel level, std::string_view text) {
    std::lock_guard lock(mutex_);
    if (level == LogLevel::error) ++errors_;
    if (lines_.size() < history_) {
        lines_.push_back({level, std::string(text)});
    } else {
        // Full: the oldest line is replaced. With a history of 3 holding a, b, c, writing d
        // overwrites a and moves start_ to 1, so lines() returns b, c, d.
        lines_[start_] = {level, std::string(text)};
        start_ = (start_ + 1) % history_;
    }
    // Sinks run with the lock held, so they get lines in the order stored and other writers wait
    // for them.
    for (auto& [id, sink] : sinks_)
        sink(level, text);
}

int Log::add_sink(Sink sink) {
    std::lock_guard lock(mutex_);
    sinks_.emplace_back(next_sink_, std::move(sink));
    return next_sink_++;
}

void Log::remove_sink(int id) {
    std::lock_guard lock(mutex_);
    std::erase_if(sinks_, [id](const auto& s) { return s.first == id; });
}

bool Log::contains(std::string_view needle) const {
    std::lock_guard lock(mutex_);
    return std::any_of(lines_.begin(), lines_.end(),
                       [&](const Line& l) { return l.text.find(needle) != std::string::npos; });
}

std::vector<Log::Line> Log::lines() const {
    std::lock_guard lock(mutex_);
    std::vector<Line> out;
    out.reserve(lines_.size());
    for (std::size_t i = 0; i < lines_.size(); ++i)
        out.push_back(lines_[(start_ + i) % lines_.size()]);
    return out;
}

std::size_t Log::error_count() const {
    std::lock_guard lock(mutex_);
    // Counts errors whose lines have since been overwritten too.
    return errors_;
}

std::string one_line(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (u < 0x20 || u == 0x7f) {
            // Two hex digits, high half first: byte 0x1b becomes \x1b.
            constexpr char hex[] = "0123456789abcdef";
            out += "\\x";
            out += hex[u >> 4];
            out += hex[u & 15];
        } else {
            out += c;
        }
    }
    return out;
}

Log::Sink stderr_sink() {
    return [](LogLevel level, std::string_view text) {
        // The explicit length is needed because a string_view need not end in a null byte.
        std::fprintf(stderr, "[%s] %.*s\n", to_string(level), static_cast<int>(text.size()),
                     text.data());
    };
}

}  // namespace snow
