// The consent service the game runs against: the device's region is a setting (a debug region
// in the request overrides it), consent is required in the EEA until the player has decided,
// and the decision is kept in the data directory (consent.json). The form stays open until the
// player answers it: the runner answers in scripts, the desktop backend will draw a dialog.
// Errors can be injected for the update and the form.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sdk/consent_sdk.h"

namespace snow {
class Log;
class Trace;
}  // namespace snow

namespace snow::sandbox {

// Reads the text of consent.json: the decision (true: consent given), or nullopt and why the
// text is not a decision.
std::optional<bool> parse_consent_decision(std::string_view text, std::string* why);
// The text of consent.json as the game writes it for a decision.
std::string consent_decision_text(bool accept);

// How the service behaves, from the build settings.
struct ConsentSettings {
    // Seconds of device time from a request for an information update to its answer, which
    // pump() gives; 0 answers at once (through the main-thread queue).
    double update_latency = 0;
    // This device's hashed id: a debug region in a request applies only when the request names
    // it among its test devices, as the real service's debug settings do.
    std::string device_hashed_id;
    // The privacy policy the form links to (https only) and how the game opens a web address.
    std::string privacy_url;
    std::function<void(const std::string&)> open_url;
};

// What the form on screen shows, for a backend to draw.
struct ConsentFormContent {
    std::string title;
    std::string intro;
    std::vector<std::string> purposes;
    std::string policy_label;
    std::string policy_url;  // empty when the build's address is not https
    std::string accept_label;
    std::string refuse_label;
};

class ConsentService final : public consent::ConsentSdk {
  public:
    ConsentService(const std::filesystem::path& dir, consent::Region region, Log& log, Trace* trace,
                   ConsentSettings settings = {});

    // Main thread, at every frame slot of the device's clock: answers the updates that are due.
    void pump(double wall_now);

    void request_info_update(const consent::RequestParameters& params, consent::Done done) override;
    void load_and_show_form_if_required(consent::Done done) override;
    bool can_request_ads() const override;
    bool form_available() const override;
    void load_form(std::function<void(std::unique_ptr<consent::ConsentForm>,
                                      std::optional<consent::FormError>)>
                       done) override;
    consent::Status status() const override { return status_; }
    void show_privacy_options_form(consent::Done done) override;

    // The player, through the form on screen (main thread).
    bool form_open() const { return static_cast<bool>(open_form_); }
    // Answers the open form; false when none is open. The decision is stored at once.
    bool answer(bool accept);
    ConsentFormContent form_content() const;
    // The form's privacy-policy link, pressed: opens the policy as the menu's links are. False
    // (and one error line) when the build's address is not https.
    bool open_privacy_policy();

    void set_region(consent::Region region) { region_ = region; }
    void set_update_latency(double seconds) { settings_.update_latency = seconds; }
    void fail_next_update() { fail_update_ = true; }
    // The open form fails at once, as a form that breaks while the player looks at it; with
    // none open, the next form load or show fails.
    void fail_next_form();
    std::optional<bool> decision() const { return decision_; }

  private:
    class Form;
    void open(consent::Done done);
    void trace(const char* op, const consent::FormError* error = nullptr);
    void load_decision();
    void store_decision();

    struct PendingUpdate {
        double due = 0;
        consent::Region region = consent::Region::other;
        consent::Done done;
    };
    std::vector<PendingUpdate> pending_;
    double now_ = 0;
    ConsentSettings settings_;
    std::filesystem::path file_;
    consent::Region region_;
    Log& log_;
    Trace* trace_;
    consent::Status status_ = consent::Status::unknown;
    std::optional<bool> decision_;  // true: consent given, false: refused
    consent::Done open_form_;
    bool fail_update_ = false;
    bool fail_form_ = false;
    // consent.json could not be read for lack of permission: never written over in this run.
    bool denied_ = false;
};

}  // namespace snow::sandbox
