/*
 * Keeps the icon's own belt flag and redraws the badge whenever Fastened() or Opened() sets it.
 * Toggle() leaves the flag alone and presses a button, whose binding brings the new state back.
 */
#include "gameplay/SeatBeltIcon.h"

#include "platform/core/engine.h"
#include "platform/core/object.h"
#include "platform/core/schema.h"
#include "platform/core/trace.h"

void SeatBeltIcon::describe(snow::Schema<SeatBeltIcon>& s) {
    s.field("belt_on", &SeatBeltIcon::belt_on);
    s.field("belt_off", &SeatBeltIcon::belt_off);
    s.field("badge", &SeatBeltIcon::badge);
    s.field("fastened_color", &SeatBeltIcon::fastened_color);
    s.field("open_color", &SeatBeltIcon::open_color);
    s.op("Fastened", &SeatBeltIcon::Fastened);
    s.op("Opened", &SeatBeltIcon::Opened);
    s.op("Toggle", &SeatBeltIcon::Toggle);
}

void SeatBeltIcon::start() {
    show();
}

void SeatBeltIcon::Fastened() {
    fastened_ = true;
    show();
}

void SeatBeltIcon::Opened() {
    fastened_ = false;
    show();
}

void SeatBeltIcon::Toggle() {
    // The buttons may be hidden as touch controls: pressed here, not clicked at their place.
    snow::Button& b = fastened_ ? *belt_off : *belt_on;
    // A button that is disabled or not interactable ignores the toggle too, so the key cannot get
    // past a blocked button.
    if (!b.is_active_and_enabled() || !b.interactable) return;
    // Traced by hand, and before the press, so the click precedes whatever the press sets off.
    if (auto* trace = engine().trace()) trace->event("click", {{"obj", b.game_object().path()}});
    b.press();
}

void SeatBeltIcon::show() {
    if (auto* icon = badge.get()) {
        icon->icon = fastened_ ? "check-circle" : "alert-circle";
        icon->color = fastened_ ? fastened_color : open_color;
    }
}
