// The analytics service the game runs against: the dependency check completes on a worker
// thread (available when the data directory can be written, or a status set for tests), and
// events are appended to analytics.jsonl in the data directory ({"time", "session", "event"}),
// one whole line each: a write the disk cuts short is taken back, and a line torn by a crash is
// cut off at the next start.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/sdk/analytics_sdk.h"

namespace snow {
class Log;
class Trace;
}  // namespace snow

namespace snow::sandbox {

// Cuts off what follows the last newline of the file open (for reading and writing) at `fd`:
// a line an earlier run could not finish. Returns the number of bytes cut, or -1 with errno
// set. Reads backwards from the end, `block` bytes at a time.
std::int64_t cut_torn_tail(int fd, std::size_t block = 4096);

class AnalyticsSink final : public analytics::AnalyticsSdk {
  public:
    // `clock`: seconds since the start of the run, from any thread.
    AnalyticsSink(std::filesystem::path dir, Trace* trace, std::function<double()> clock);
    ~AnalyticsSink() override;  // waits for running checks

    void check_and_fix_dependencies(
        std::function<void(analytics::DependencyStatus)> continuation) override;
    void default_app() override { app_made_.store(true); }
    void log_event(std::string_view name) override;

    // The status the next checks report, instead of looking at the directory (tests).
    void force_status(std::optional<analytics::DependencyStatus> status);
    // Where a failed write is reported (once); null: nowhere.
    void set_log(Log* log) { log_ = log; }
    bool app_made() const { return app_made_.load(); }
    const std::string& session() const { return session_; }

  private:
    analytics::DependencyStatus look();

    std::filesystem::path dir_;
    std::filesystem::path file_;
    Trace* trace_;
    std::function<double()> clock_;
    std::string session_;
    std::atomic<bool> app_made_{false};
    Log* log_ = nullptr;
    bool failure_logged_ = false;  // under mutex_
    bool checked_ = false;         // under mutex_: the last line was looked at
    std::mutex mutex_;             // the file, the forced status and the workers
    std::optional<analytics::DependencyStatus> forced_;
    std::vector<std::thread> workers_;
};

}  // namespace snow::sandbox
