/*
 * Converts consent and dependency statuses to names and back. Each reverse lookup compares the
 * name with what to_string gives, so the spellings live in one place and both directions agree.
 * Matching is exact, including case, and an unmatched name gives nullopt.
 */
#include "platform/sdk/analytics_sdk.h"
#include "platform/sdk/consent_sdk.h"

namespace snow {

namespace consent {

const char* to_string(Status s) {
    switch (s) {
        case Status::unknown:
            return "unknown";
        case Status::not_required:
            return "not_required";
        case Status::required:
            return "required";
        case Status::obtained:
            return "obtained";
    }
    return "?";
}

std::optional<Status> status_from_string(std::string_view name) {
    // This list is kept by hand: a status added to the enum but not here would have a name that
    // can't be parsed back.
    for (Status s : {Status::unknown, Status::not_required, Status::required, Status::obtained})
        if (name == to_string(s)) return s;
    return std::nullopt;
}

}  // namespace consent

namespace analytics {

const char* to_string(DependencyStatus s) {
    switch (s) {
        case DependencyStatus::available:
            return "Available";
        case DependencyStatus::unavailable_disabled:
            return "UnavailableDisabled";
        case DependencyStatus::unavailable_invalid:
            return "UnavailableInvalid";
        case DependencyStatus::unavailable_missing:
            return "UnavailableMissing";
        case DependencyStatus::unavailable_permission:
            return "UnavailablePermission";
        case DependencyStatus::unavailable_updating:
            return "UnavailableUpdating";
        case DependencyStatus::unavailable_update_required:
            return "UnavailableUpdateRequired";
        case DependencyStatus::unavailable_other:
            return "UnavailableOther";
    }
    return "?";
}

std::optional<DependencyStatus> dependency_status_from_string(std::string_view name) {
    // Counts from 0 up to unavailable_other, which needs the enumerators to stay contiguous and
    // that one to stay last; one added after it would never be tried.
    for (int i = 0; i <= static_cast<int>(DependencyStatus::unavailable_other); ++i) {
        auto s = static_cast<DependencyStatus>(i);
        if (name == to_string(s)) return s;
    }
    return std::nullopt;
}

}  // namespace analytics
}  // namespace snow
