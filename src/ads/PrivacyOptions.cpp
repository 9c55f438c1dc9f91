#include "ads/PrivacyOptions.h"

#include "ads/AdsManager.h"

#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/schema.h"
#include "platform/sdk/consent_sdk.h"

void PrivacyOptions::describe(snow::Schema<PrivacyOptions>& s) {
    s.op("ShowPrivacyOptionsForm", &PrivacyOptions::ShowPrivacyOptionsForm);
}

void PrivacyOptions::ShowPrivacyOptionsForm() {
    auto* sdk = engine().consent();
    if (!sdk) {
        engine().log().error("[consent] no consent SDK in this build");
        return;
    }
    // The answer may come after the menu has gone: it reaches only the engine and the ad
    // manager's singleton.
    snow::Engine& engine = this->engine();
    sdk->show_privacy_options_form([&engine, sdk](std::optional<snow::consent::FormError> error) {
        if (error) {
            engine.log().error("[consent] " + error->message);
            return;
        }
        const bool allowed = sdk->can_request_ads();
        with_ads([allowed](AdsManager& ads) { ads.consent_changed(allowed); });
    });
}
