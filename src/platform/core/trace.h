// The run's trace: JSON Lines, one event a line, stamped with the frame number `f`, the scaled
// game time `t` and the device's wall-clock time `u`. Safe to write from any thread.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <string>
#include <string_view>
#include <variant>

namespace snow {

struct TraceValue {
    std::variant<std::int64_t, double, bool, std::string_view> v;
    TraceValue(int i) : v(static_cast<std::int64_t>(i)) {}
    TraceValue(unsigned i) : v(static_cast<std::int64_t>(i)) {}
    TraceValue(long i) : v(static_cast<std::int64_t>(i)) {}
    TraceValue(long long i) : v(static_cast<std::int64_t>(i)) {}
    TraceValue(unsigned long i) : v(static_cast<std::int64_t>(i)) {}
    TraceValue(double d) : v(d) {}
    TraceValue(float d) : v(static_cast<double>(d)) {}
    TraceValue(bool b) : v(b) {}
    TraceValue(std::string_view s) : v(s) {}
    TraceValue(const char* s) : v(std::string_view(s)) {}
    TraceValue(const std::string& s) : v(std::string_view(s)) {}
};

using TraceFields = std::initializer_list<std::pair<std::string_view, TraceValue>>;

struct TraceStamp {
    std::uint64_t frame = 0;
    double game_time = 0;
    double wall_time = 0;
};

class Trace {
  public:
    // Writes to `out` (not owned; stdout for "-"). `stamp` is asked at every event.
    Trace(std::FILE* out, std::function<TraceStamp()> stamp);
    void event(std::string_view ev, TraceFields fields = {});
    void flush();
    // A write that fails (a full disk, a reader that went away) ends the trace and the run
    // plays on: this gives the reason once, then empty. Not reported from inside event(),
    // which the log's own sink calls.
    std::string take_failure();

  private:
    void write_failed();  // under the lock

    std::mutex mutex_;
    std::FILE* out_;
    std::function<TraceStamp()> stamp_;
    std::string line_;
    bool stopped_ = false;
    std::string failure_;
};

}  // namespace snow
