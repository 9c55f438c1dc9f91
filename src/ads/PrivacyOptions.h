// The settings panel's "Privacy" entry: opens the consent form again so that the player can
// change the decision. The consent service keeps the new decision, and the ad network honours
// it from the next ad request; a refusal also has the ad manager drop every ad it holds and
// ask for none until consent is given again.
#pragma once

#include "platform/core/component.h"

class PrivacyOptions : public snow::Component {
  public:
    static constexpr const char* type_name = "PrivacyOptions";
    static void describe(snow::Schema<PrivacyOptions>& s);

    // Bound to the button.
    void ShowPrivacyOptionsForm();
};
