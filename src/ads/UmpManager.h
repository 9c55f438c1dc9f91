// The consent flow that starts the ads: a quarter of a second after its scene starts it
// updates the consent information, lets the consent SDK ask when it must, and starts the ad
// manager when ads may be requested. An error takes the consent fallback instead: the scene
// after the active one in the build order.
#pragma once

#include <optional>

#include "platform/core/component.h"
#include "platform/sdk/consent_sdk.h"

class UmpManager : public snow::Component {
  public:
    static constexpr const char* type_name = "UmpManager";
    static void describe(snow::Schema<UmpManager>& s);

    // When its scene starts: FuncStart in 0.25 s.
    void start() override;

    void FuncStart();
    // The update's answer. It may come after the scene has gone, so it needs no component.
    static void OnConsentInfoUpdated(snow::Engine& engine,
                                     std::optional<snow::consent::FormError> error);
};
