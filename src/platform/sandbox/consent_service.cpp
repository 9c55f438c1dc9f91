#include "platform/sandbox/consent_service.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "platform/core/files.h"
#include "platform/core/log.h"
#include "platform/core/trace.h"

namespace snow::sandbox {

using consent::FormError;
using consent::Status;

namespace {
constexpr std::size_t max_file_size = 4096;
}  // namespace

class ConsentService::Form final : public consent::ConsentForm {
  public:
    explicit Form(ConsentService& service) : service_(service) {}
    void show(consent::Done done) override {
        service_.trace("show_form");
        if (service_.fail_form_) {
            service_.fail_form_ = false;
            FormError e{2, "the consent form could not be shown"};
            service_.trace("form_failed", &e);
            service_.deliver([done, e] { done(e); });
            return;
        }
        service_.open(std::move(done));
    }

  private:
    ConsentService& service_;
};

ConsentService::ConsentService(const std::filesystem::path& dir, consent::Region region, Log& log,
                               Trace* trace, ConsentSettings settings)
    : settings_(std::move(settings)),
      file_(dir / "consent.json"),
      region_(region),
      log_(log),
      trace_(trace) {
    load_decision();
}

void ConsentService::pump(double wall_now) {
    now_ = std::max(now_, wall_now);
    // In the order they were asked; each answer sets the status as it comes.
    while (!pending_.empty() && pending_.front().due <= now_ + 1e-9) {
        PendingUpdate u = std::move(pending_.front());
        pending_.erase(pending_.begin());
        if (u.region != consent::Region::eea)
            status_ = Status::not_required;
        else
            status_ = decision_ ? Status::obtained : Status::required;
        trace("updated");
        deliver([done = std::move(u.done)] { done(std::nullopt); });
    }
}

void ConsentService::trace(const char* op, const FormError* error) {
    if (!trace_) return;
    if (error)
        trace_->event("consent",
                      {{"op", op}, {"status", to_string(status_)}, {"error", error->message}});
    else
        trace_->event("consent", {{"op", op}, {"status", to_string(status_)}});
}

void ConsentService::request_info_update(const consent::RequestParameters& params,
                                         consent::Done done) {
    if (fail_update_) {
        fail_update_ = false;
        FormError e{1, "the consent information could not be updated"};
        trace("update_failed", &e);
        deliver([done, e] { done(e); });
        return;
    }
    consent::Region region = region_;
    if (params.debug && params.debug->region) {
        const auto& ids = params.debug->test_device_hashed_ids;
        const bool test_device =
            !settings_.device_hashed_id.empty() &&
            std::find(ids.begin(), ids.end(), settings_.device_hashed_id) != ids.end();
        if (test_device) {
            region = *params.debug->region;
        } else {
            // As the real service says it: debug settings hold only on a test device.
            log_.info(
                "[consent] the debug region applies to test devices only; this device's "
                "hashed id is \"" +
                settings_.device_hashed_id + "\"");
        }
    }
    pending_.push_back({now_ + settings_.update_latency, region, std::move(done)});
    if (settings_.update_latency <= 0) pump(now_);
}

void ConsentService::show_privacy_options_form(consent::Done done) {
    trace("privacy_options");
    if (fail_form_) {
        fail_form_ = false;
        FormError e{2, "the consent form could not be shown"};
        trace("form_failed", &e);
        deliver([done, e] { done(e); });
        return;
    }
    open(std::move(done));
}

ConsentFormContent ConsentService::form_content() const {
    ConsentFormContent c;
    c.title = "Your privacy";
    c.intro = "Snowhaul and its advertising partners ask for your consent to use your data for:";
    c.purposes = {
        "Store and/or access information on a device", "Use limited data to select advertising",
        "Create profiles for personalised advertising", "Measure advertising performance"};
    c.policy_label = "Privacy policy";
    if (settings_.privacy_url.starts_with("https://")) c.policy_url = settings_.privacy_url;
    c.accept_label = "Consent";
    c.refuse_label = "Do not consent";
    return c;
}

bool ConsentService::open_privacy_policy() {
    const std::string url = form_content().policy_url;
    if (url.empty()) {
        log_.error("[consent] the privacy policy's address is not https: \"" +
                   settings_.privacy_url + "\"; not opened");
        return false;
    }
    trace("privacy_policy");
    if (settings_.open_url) settings_.open_url(url);
    return true;
}

void ConsentService::load_and_show_form_if_required(consent::Done done) {
    trace("load_and_show_if_required");
    if (fail_form_) {
        fail_form_ = false;
        FormError e{2, "the consent form could not be loaded"};
        trace("form_failed", &e);
        deliver([done, e] { done(e); });
        return;
    }
    if (status_ != Status::required) {
        deliver([done] { done(std::nullopt); });
        return;
    }
    open(std::move(done));
}

void ConsentService::open(consent::Done done) {
    // A form shown while another is open replaces it; the earlier caller is told it failed.
    if (open_form_) {
        auto earlier = std::move(open_form_);
        deliver([earlier] { earlier(FormError{3, "another consent form replaced this one"}); });
    }
    open_form_ = std::move(done);
    trace("form_open");
}

// A decision counts from the start, before this run's update, and from the next request after
// the player changes it; without one, where consent is not required.
bool ConsentService::can_request_ads() const {
    if (decision_) return *decision_;
    return status_ == Status::not_required;
}

// Forms exist where consent is asked: after an update in the EEA.
bool ConsentService::form_available() const {
    return status_ == Status::required || status_ == Status::obtained;
}

void ConsentService::load_form(
    std::function<void(std::unique_ptr<consent::ConsentForm>, std::optional<FormError>)> done) {
    trace("load_form");
    if (fail_form_) {
        fail_form_ = false;
        FormError e{2, "the consent form could not be loaded"};
        trace("form_failed", &e);
        deliver([done, e] { done(nullptr, e); });
        return;
    }
    // The completion owns the form once it runs; until then the queue holds it.
    auto form =
        std::make_shared<std::unique_ptr<consent::ConsentForm>>(std::make_unique<Form>(*this));
    deliver([done, form] { done(std::move(*form), std::nullopt); });
}

bool ConsentService::answer(bool accept) {
    if (!open_form_) return false;
    decision_ = accept;
    status_ = Status::obtained;
    store_decision();
    auto done = std::move(open_form_);
    open_form_ = nullptr;
    trace(accept ? "accepted" : "refused");
    deliver([done] { done(std::nullopt); });
    return true;
}

void ConsentService::fail_next_form() {
    if (!open_form_) {
        fail_form_ = true;
        return;
    }
    auto done = std::move(open_form_);
    open_form_ = nullptr;
    FormError e{4, "the consent form stopped working"};
    trace("form_failed", &e);
    deliver([done, e] { done(e); });
}

// ---------------------------------------------------------------- the stored decision

std::optional<bool> parse_consent_decision(std::string_view text, std::string* why) {
    auto fail = [why](const char* reason) -> std::optional<bool> {
        if (why) *why = reason;
        return std::nullopt;
    };
    // Every member is tested for its type before it is read: the file comes from outside.
    const auto j = nlohmann::json::parse(text, nullptr, false);
    if (j.is_discarded()) return fail("not JSON");
    const auto format = j.is_object() ? j.find("format") : j.end();
    if (!j.is_object() || format == j.end() || !format->is_string() ||
        *format != "snowhaul-consent")
        return fail("not a consent file");
    // Written since the first version; files without it are older and read the same.
    if (const auto version = j.find("version"); version != j.end() && !version->is_number_integer())
        return fail("\"version\" is not an integer");
    const auto decision = j.find("decision");
    if (decision == j.end() || !decision->is_string() ||
        (*decision != "accept" && *decision != "refuse"))
        return fail("\"decision\" is neither \"accept\" nor \"refuse\"");
    return *decision == "accept";
}

std::string consent_decision_text(bool accept) {
    return std::string(R"({"format": "snowhaul-consent", "version": 1, "decision": ")") +
           (accept ? "accept" : "refuse") + "\"}\n";
}

void ConsentService::load_decision() {
    // Only a small regular file is read, without blocking: anything else (a device, a pipe)
    // could hang or flood the start-up.
    const FileText file = read_regular_file(file_, max_file_size);
    if (file.state == FileText::State::missing) return;  // no decision yet
    if (file.state == FileText::State::denied) {
        // Not damage: the file stays, and an answer given in this run is not stored over it.
        denied_ = true;
        log_.error("[consent] " + file_.string() + ": " + file.error +
                   "; left as it is; the player will be asked, and the answer will not be stored "
                   "until the game can read it");
        return;
    }
    std::string why = file.error;
    if (file.state == FileText::State::read) {
        if (const auto d = parse_consent_decision(file.text, &why)) {
            decision_ = d;
            return;
        }
    }
    // Unreadable: no decision, and the file is kept under a new name for a look later.
    log_.error("[consent] " + file_.string() + ": " + why + "; " + keep_aside(file_) +
               "; the player will be asked again");
}

void ConsentService::store_decision() {
    if (denied_) return;  // said at the start
    std::error_code ec;
    std::filesystem::create_directories(file_.parent_path(), ec);
    const std::string why = replace_file(file_, consent_decision_text(*decision_));
    if (why.empty()) return;
    log_.error("[consent] could not store the decision in " + file_.filename().string() + " (" +
               why + ")");
}

}  // namespace snow::sandbox
