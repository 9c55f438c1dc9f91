#include "ads/UmpManager.h"

#include "ads/AdsManager.h"
#include "platform/core/engine.h"
#include "platform/core/schema.h"

void UmpManager::describe(snow::Schema<UmpManager>& s) {
    s.op("FuncStart", &UmpManager::FuncStart);
}

void UmpManager::start() {
    invoke("FuncStart", 0.25);
}

void UmpManager::FuncStart() {
    auto* sdk = engine().consent();
    if (!sdk) {
        engine().log().error("[consent] no consent SDK in this build; ads stay off");
        return;
    }
    snow::consent::RequestParameters params;
    params.tag_for_under_age_of_consent = false;
    // An update slower than the splash's 4 s answers after this scene has gone; the flow goes
    // on all the same, through the engine and the ad manager's singleton only.
    sdk->request_info_update(params,
                             [&engine = engine()](std::optional<snow::consent::FormError> error) {
                                 OnConsentInfoUpdated(engine, std::move(error));
                             });
}

void UmpManager::OnConsentInfoUpdated(snow::Engine& engine,
                                      std::optional<snow::consent::FormError> error) {
    if (error) {
        engine.load_next_scene_async();
        engine.log().error("[consent] " + error->message);
        return;
    }
    auto* sdk = engine.consent();
    // Likewise the form's answer (the menu opens at 4 s whatever the player is doing).
    sdk->load_and_show_form_if_required([&engine, sdk](std::optional<snow::consent::FormError> e) {
        if (e) {
            engine.log().error("[consent] " + e->message);
            engine.load_next_scene_async();
            return;
        }
        if (sdk->can_request_ads()) with_ads([](AdsManager& ads) { ads.InitializeAdmob(); });
    });
}
