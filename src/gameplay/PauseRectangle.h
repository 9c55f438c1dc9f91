// Keeps the pause panel's medium rectangle with the panel. The pause asks for the bottom-left
// rectangle and resume hides the bottom-left group, but a rectangle whose load was still out when
// the player resumed goes on screen when it loads (as the ads SDK puts any loaded view on screen),
// and then covers the steering wheel and the level's buttons until the level ends. While `panel`
// is hidden, a bottom-left rectangle that shows is hidden again.
#pragma once

#include "platform/core/component.h"
#include "platform/core/handle.h"

class PauseRectangle : public snow::Component {
  public:
    static constexpr const char* type_name = "PauseRectangle";
    static void describe(snow::Schema<PauseRectangle>& s);

    snow::ObjectRef panel;

    void update() override;
};
