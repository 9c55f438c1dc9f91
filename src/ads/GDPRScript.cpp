/*
 * Runs the consent sequence as a chain of callbacks: start requests the update, its answer leads
 * to loading a form, the loaded form is stored and shown if consent is still required, and its
 * dismissal loads the next one. The loop ends when the status is no longer required or when a step
 * reports an error, which is logged without a retry. Each callback holds a Ref instead of a bare
 * this, and does nothing once get() returns null.
 */
#include "ads/GDPRScript.h"

#include "platform/core/engine.h"
#include "platform/core/schema.h"

using snow::consent::FormError;

void GDPRScript::describe(snow::Schema<GDPRScript>& s) {
    s.op("LoadConsentForm", &GDPRScript::LoadConsentForm);
}

void GDPRScript::start() {
    auto* sdk = engine().consent();
    if (!sdk) return;
    snow::consent::DebugSettings debug;
    debug.region = snow::consent::Region::eea;
    // The test device is a build setting: a hashed id of 32 upper-case hex digits.
    debug.test_device_hashed_ids = {engine().build().setting("consent_test_device")};
    snow::consent::RequestParameters params;
    params.tag_for_under_age_of_consent = false;
    params.debug = debug;
    snow::Ref<GDPRScript> self(this);
    sdk->request_info_update(params, [self](std::optional<FormError> error) {
        if (GDPRScript* me = self.get()) me->OnConsentInfoUpdated(std::move(error));
    });
}

void GDPRScript::OnConsentInfoUpdated(std::optional<FormError> error) {
    if (error) {
        engine().log().error("[consent] " + error->message);
        return;
    }
    if (engine().consent()->form_available()) LoadConsentForm();
}

void GDPRScript::LoadConsentForm() {
    snow::Ref<GDPRScript> self(this);
    engine().consent()->load_form(
        [self](std::unique_ptr<snow::consent::ConsentForm> form, std::optional<FormError> error) {
            if (GDPRScript* me = self.get())
                me->OnLoadConsentForm(std::move(form), std::move(error));
        });
}

void GDPRScript::OnLoadConsentForm(std::unique_ptr<snow::consent::ConsentForm> form,
                                   std::optional<FormError> error) {
    if (error) {
        engine().log().error("[consent] " + error->message);
        return;
    }
    // The member owns the form, so it outlives this call while it is on screen. The assignment
    // destroys the form kept from the round before.
    _consentForm = std::move(form);
    if (engine().consent()->status() == snow::consent::Status::required) {
        snow::Ref<GDPRScript> self(this);
        _consentForm->show([self](std::optional<FormError> e) {
            if (GDPRScript* me = self.get()) me->OnShowForm(std::move(e));
        });
    }
}

void GDPRScript::OnShowForm(std::optional<FormError> error) {
    if (error) {
        engine().log().error("[consent] " + error->message);
        return;
    }
    LoadConsentForm();
}
