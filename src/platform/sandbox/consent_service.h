// The consent service the game runs against: the device's region is a setting (a debug region
// in the request overrides it), consent is required in the EEA until the player has decided,
// and the decision is kept in the data directory (consent.json). The form stays open until the
// player answers it: the runner answers in scripts, the desktop backend will draw a dialog.
// Errors can be injected for the update and the form.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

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

class ConsentService final : public consent::ConsentSdk {
public:
    ConsentService(const std::filesystem::path& dir, consent::Region region, Log& log,
                   Trace* trace);

    void request_info_update(const consent::RequestParameters& params, consent::Done done) override;
    void load_and_show_form_if_required(consent::Done done) override;
    bool can_request_ads() const override;
    bool form_available() const override;
    void load_form(std::function<void(std::unique_ptr<consent::ConsentForm>,
                                      std::optional<consent::FormError>)> done) override;
    consent::Status status() const override { return status_; }

    // The player, through the form on screen (main thread).
    bool form_open() const { return static_cast<bool>(open_form_); }
    // Answers the open form; false when none is open. The decision is stored at once.
    bool answer(bool accept);

    void set_region(consent::Region region) { region_ = region; }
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
