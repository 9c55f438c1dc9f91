// A stand-alone consent flow with debug settings (a test device, the EEA as its region): it
// shows the consent form for as long as consent is required, loading a fresh form after each
// dismissal. It never starts ads and never loads a scene.
#pragma once

#include <memory>
#include <optional>

#include "platform/core/component.h"
#include "platform/sdk/consent_sdk.h"

class GDPRScript : public snow::Component {
  public:
    static constexpr const char* type_name = "GDPRScript";
    static void describe(snow::Schema<GDPRScript>& s);

    // When its scene starts: the update with the debug settings.
    void start() override;

    void OnConsentInfoUpdated(std::optional<snow::consent::FormError> error);
    void LoadConsentForm();
    void OnLoadConsentForm(std::unique_ptr<snow::consent::ConsentForm> form,
                           std::optional<snow::consent::FormError> error);
    void OnShowForm(std::optional<snow::consent::FormError> error);

    std::unique_ptr<snow::consent::ConsentForm> _consentForm;
};
