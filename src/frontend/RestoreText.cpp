/*
 * Takes the label's own words in awake when no text was set, and writes the text back at each
 * enable.
 */
#include "frontend/RestoreText.h"

#include "platform/core/schema.h"
#include "platform/scene/ui.h"

void RestoreText::describe(snow::Schema<RestoreText>& s) {
    s.field("text", &RestoreText::text);
}

void RestoreText::awake() {
    if (text.empty())
        if (auto* t = game_object().find<snow::Text>()) text = t->text();
}

void RestoreText::on_enable() {
    game_object().get<snow::Text>().set_text(text);
}
