#include "ads/PrivacyOptions.h"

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
    // The answer may come after the menu has gone: it reaches only the engine's log.
    snow::Engine& engine = this->engine();
    sdk->show_privacy_options_form([&engine](std::optional<snow::consent::FormError> error) {
        if (error) engine.log().error("[consent] " + error->message);
    });
}
