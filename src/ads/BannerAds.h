// Puts up ads whenever its object is enabled: an interstitial, the top-right banner and the
// bottom-left medium rectangle. A scene shows ads simply by activating an object with it.
#pragma once

#include "platform/core/component.h"

class BannerAds : public snow::Component {
  public:
    static constexpr const char* type_name = "BannerAds";
    static void describe(snow::Schema<BannerAds>& s);

    // Each time the object is enabled (the scene start included, if it is active then).
    void on_enable() override;
};
