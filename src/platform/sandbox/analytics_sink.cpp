#include "platform/sandbox/analytics_sink.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

#include "platform/log.h"
#include "platform/trace.h"

namespace snow::sandbox {

using analytics::DependencyStatus;

AnalyticsSink::AnalyticsSink(std::filesystem::path dir, Trace* trace, std::function<double()> clock)
    : dir_(std::move(dir)), file_(dir_ / "analytics.jsonl"), trace_(trace), clock_(std::move(clock)) {
    std::random_device rd;
    char buf[17];
    std::snprintf(buf, sizeof buf, "%08x%08x", rd(), rd());
    session_ = buf;
}

AnalyticsSink::~AnalyticsSink() {
    std::vector<std::thread> workers;
    {
        std::lock_guard lock(mutex_);
        workers.swap(workers_);
    }
    for (auto& w : workers) w.join();
}

void AnalyticsSink::force_status(std::optional<DependencyStatus> status) {
    std::lock_guard lock(mutex_);
    forced_ = status;
}

DependencyStatus AnalyticsSink::look() {
    {
        std::lock_guard lock(mutex_);
        if (forced_) return *forced_;
    }
    std::error_code ec;
    std::filesystem::create_directories(dir_, ec);
    std::FILE* f = std::fopen(file_.c_str(), "a");
    if (!f) return DependencyStatus::unavailable_permission;
    std::fclose(f);
    return DependencyStatus::available;
}

void AnalyticsSink::check_and_fix_dependencies(std::function<void(DependencyStatus)> continuation) {
    std::lock_guard lock(mutex_);
    workers_.emplace_back([this, continuation = std::move(continuation)] { continuation(look()); });
}

void AnalyticsSink::log_event(std::string_view name) {
    std::string line = "{\"time\":";
    append_json_number(line, clock_ ? clock_() : 0.0);
    line += ",\"session\":";
    append_json_string(line, session_);
    line += ",\"event\":";
    append_json_string(line, name);
    line += "}\n";
    bool written = false;
    std::string why;
    {
        std::lock_guard lock(mutex_);
        errno = 0;
        if (std::FILE* f = std::fopen(file_.c_str(), "a")) {
            written = std::fwrite(line.data(), 1, line.size(), f) == line.size();
            written = std::fclose(f) == 0 && written;
        }
        if (!written) {
            why = errno ? std::strerror(errno) : "write failed";
            if (failure_logged_) why.clear();  // once is enough
            failure_logged_ = true;
        }
    }
    if (!written) {
        if (log_ && !why.empty())
            log_->error("[analytics] cannot append to " + file_.string() + ": " + why +
                        "; events are lost");
        return;
    }
    if (trace_) trace_->event("analytics", {{"event", name}});
}

}  // namespace snow::sandbox
