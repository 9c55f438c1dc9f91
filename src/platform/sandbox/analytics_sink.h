// The analytics service the game runs against: the dependency check completes on a worker
// thread (available when the data directory can be written, or a status set for tests), and
// events are appended to analytics.jsonl in the data directory ({"time", "session", "event"}).
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/analytics_sdk.h"

namespace snow {
class Log;
class Trace;
}

namespace snow::sandbox {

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
    std::mutex mutex_;  // the file, the forced status and the workers
    std::optional<analytics::DependencyStatus> forced_;
    std::vector<std::thread> workers_;
};

}  // namespace snow::sandbox
