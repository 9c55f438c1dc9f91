// Thread-safe information and error log. Any thread may write; sinks are called under the
// log's lock, in the order lines were written, so a sink never sees two lines interleaved.
#pragma once

#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace snow {

enum class LogLevel { info, error };

const char* to_string(LogLevel level);

class Log {
  public:
    using Sink = std::function<void(LogLevel, std::string_view)>;

    struct Line {
        LogLevel level;
        std::string text;
    };

    // Keeps at most `history` lines for contains()/lines(); older lines are dropped first.
    explicit Log(std::size_t history = 20000);

    void info(std::string_view text) { write(LogLevel::info, text); }
    void error(std::string_view text) { write(LogLevel::error, text); }
    void write(LogLevel level, std::string_view text);

    // Returns an id for remove_sink. Sinks run on the writing thread.
    int add_sink(Sink sink);
    void remove_sink(int id);

    bool contains(std::string_view needle) const;
    std::vector<Line> lines() const;
    std::size_t error_count() const;

  private:
    mutable std::mutex mutex_;
    std::size_t history_;
    std::vector<Line> lines_;  // ring once full: see write()
    std::size_t start_ = 0;
    std::size_t errors_ = 0;
    int next_sink_ = 1;
    std::vector<std::pair<int, Sink>> sinks_;
};

// Error lines quote names and values from files; control characters in them would break the
// line (or fake another one), so they are escaped: \n, \t, \xNN.
std::string one_line(std::string_view text);

// A sink that prints "[info] ..." / "[error] ..." lines to stderr.
Log::Sink stderr_sink();

}  // namespace snow
