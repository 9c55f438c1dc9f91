// The consent SDK: the player's advertising consent, asked through a form where the law wants
// it. Every completion runs on the main thread (the implementation hands it to the engine's
// main-thread queue).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/main_thread.h"

namespace snow {

namespace consent {

enum class Status { unknown, not_required, required, obtained };
const char* to_string(Status s);
// The status of that name ("unknown", "not_required", "required", "obtained"), or none.
std::optional<Status> status_from_string(std::string_view name);

enum class Region { eea, other };

struct DebugSettings {
    std::optional<Region> region;                     // overrides the device's region
    std::vector<std::string> test_device_hashed_ids;  // devices that may use the debug region
};

struct RequestParameters {
    bool tag_for_under_age_of_consent = false;
    std::optional<DebugSettings> debug;
};

struct FormError {
    int code = 0;
    std::string message;
};

using Done = std::function<void(std::optional<FormError>)>;

class ConsentForm {
  public:
    virtual ~ConsentForm() = default;
    // Shows the form; `done` runs when the player has answered (or it failed).
    virtual void show(Done done) = 0;
};

// Completions reach the game through deliver() (MainThreadClient).
class ConsentSdk : public MainThreadClient {
  public:
    virtual ~ConsentSdk() = default;

    virtual void request_info_update(const RequestParameters& params, Done done) = 0;
    // Loads the form and shows it when consent is required; `done` runs once it is answered,
    // or at once when nothing had to be asked.
    virtual void load_and_show_form_if_required(Done done) = 0;
    virtual bool can_request_ads() const = 0;
    virtual bool form_available() const = 0;
    virtual void load_form(
        std::function<void(std::unique_ptr<ConsentForm>, std::optional<FormError>)> done) = 0;
    virtual Status status() const = 0;
    // The entry point a game offers to change the decision later ("Privacy" in its settings):
    // shows the consent form whatever the status; `done` runs once it is answered. The new
    // decision holds from the next ad request.
    virtual void show_privacy_options_form(Done done) = 0;
};

}  // namespace consent
}  // namespace snow
