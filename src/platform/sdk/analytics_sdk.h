// The analytics SDK: a dependency check that completes asynchronously, on a thread of the
// SDK's own (its continuation must touch no scene object), and event logging from any thread.
#pragma once

#include <functional>
#include <optional>
#include <string_view>

namespace snow::analytics {

enum class DependencyStatus {
    available,
    unavailable_disabled,
    unavailable_invalid,
    unavailable_missing,
    unavailable_permission,
    unavailable_updating,
    unavailable_update_required,
    unavailable_other,
};
// The status's name as the SDK reports it ("Available", "UnavailablePermission", ...).
const char* to_string(DependencyStatus s);
// The status of that name, or none.
std::optional<DependencyStatus> dependency_status_from_string(std::string_view name);

class AnalyticsSdk {
  public:
    virtual ~AnalyticsSdk() = default;
    // Checks (and where it can, fixes) what the SDK depends on; `continuation` runs on the
    // SDK's worker thread with the result.
    virtual void check_and_fix_dependencies(std::function<void(DependencyStatus)> continuation) = 0;
    // The SDK's default app object, made on first use. Any thread.
    virtual void default_app() = 0;
    // Logs an event without parameters. Any thread.
    virtual void log_event(std::string_view name) = 0;
};

}  // namespace snow::analytics
