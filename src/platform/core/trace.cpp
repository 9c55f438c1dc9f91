/*
 * Builds each event as one JSON line in a reused buffer and hands it to the stream in a single
 * write, under one lock so that lines from different threads don't mix. The first failed write or
 * flush stops the trace for good and keeps its reason for take_failure().
 */
#include "platform/core/trace.h"

#include <cerrno>
#include <system_error>
#include <utility>

#include "platform/core/json_text.h"

namespace snow {

Trace::Trace(std::FILE* out, std::function<TraceStamp()> stamp)
    : out_(out), stamp_(std::move(stamp)) {}

void Trace::event(std::string_view ev, TraceFields fields) {
    std::lock_guard lock(mutex_);
    if (stopped_) return;
    // Called with the lock held, so the stamp function must not write to this trace itself;
    // without one the stamps are zero.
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
    // Read first, since later calls may overwrite errno; 0 gives the plain "write error".
    const int error = errno;
    stopped_ = true;
    failure_ = error ? std::system_category().message(error) : "write error";
}

std::string Trace::take_failure() {
    std::lock_guard lock(mutex_);
    // Empties the reason but leaves stopped_ set, so the trace stays ended.
    return std::exchange(failure_, {});
}

}  // namespace snow
