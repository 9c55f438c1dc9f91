// Puts a text back on its object's UI text each time the object is enabled, before the
// components after it on the object see it: a typewriter after it then types the whole text on
// every opening of its panel, not only the first (closing the panel clears the text).
#pragma once

#include <string>

#include "platform/core/component.h"

class RestoreText : public snow::Component {
  public:
    static constexpr const char* type_name = "RestoreText";
    static void describe(snow::Schema<RestoreText>& s);

    std::string text;  // empty: the text the UI text holds when the object is first woken

    void awake() override;
    void on_enable() override;
};
