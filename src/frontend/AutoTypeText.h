// Types the text of its object's UI text out again, one character at a time with a typing
// sound, each time the object is enabled; clears it when the object is disabled.
#pragma once

#include <string>

#include "platform/core/component.h"

class AutoTypeText : public snow::Component {
  public:
    static constexpr const char* type_name = "AutoTypeText";
    static void describe(snow::Schema<AutoTypeText>& s);

    float letterPause = 0.2f;  // seconds after each character
    std::string sound;         // the typing clip; empty for none
    std::string word;          // what is being typed
    bool music = true;         // set when typing begins; nothing reads it

    // Each time the object is enabled: capture the text and type it.
    void on_enable() override;
    // When the object is disabled: the text goes.
    void on_disable() override;

  private:
    snow::Sequence abc();
    snow::Sequence TypeText();
};
