/*
 * Tracks whether the belt is buckled and prompts a driver who leaves it open. Fasten() and
 * Unfasten() set the state and hand the key over; update() adds up the time on the move and
 * chooses the words, which show() passes on when they change. Once begun, the reminder lasts until
 * Fasten() clears it, even if the truck stops.
 */
#include "gameplay/SeatBelt.h"

#include "platform/core/engine.h"
#include "platform/core/object.h"
#include "platform/core/schema.h"

void SeatBelt::describe(snow::Schema<SeatBelt>& s) {
    s.field("gate", &SeatBelt::gate);
    s.field("truck", &SeatBelt::truck);
    s.field("fasten_button", &SeatBelt::fasten_button);
    s.field("open_button", &SeatBelt::open_button);
    s.field("prompt", &SeatBelt::prompt);
    s.field("prompt_text", &SeatBelt::prompt_text);
    s.field("chime", &SeatBelt::chime);
    s.field("key", &SeatBelt::key);
    s.field("remind_after", &SeatBelt::remind_after);
    s.field("chime_every", &SeatBelt::chime_every);
    s.field("moving_kmh", &SeatBelt::moving_kmh);
    s.op("Fasten", &SeatBelt::Fasten);
    s.op("Unfasten", &SeatBelt::Unfasten);
}

void SeatBelt::start() {
    give_key();
    show("");
}

void SeatBelt::Fasten() {
    buckled_ = true;
    reminding_ = false;
    unbuckled_moving_ = 0;
    give_key();
    show("");
}

void SeatBelt::Unfasten() {
    buckled_ = false;
    give_key();
}

// One button gets the key and the other loses it, so a press cannot work both.
void SeatBelt::give_key() {
    if (snow::Button* b = fasten_button.get()) b->key = buckled_ ? "" : key;
    if (snow::Button* b = open_button.get()) b->key = buckled_ ? key : "";
}

void SeatBelt::show(const std::string& words) {
    if (words == shown_) return;
    shown_ = words;
    // Hiding the prompt leaves its last text in place.
    if (snow::Text* t = prompt_text.get(); t && !words.empty()) t->set_text(words);
    if (snow::GameObject* p = prompt.get(); p && p->active_self() == words.empty())
        p->set_active(!words.empty());
}

void SeatBelt::update() {
    const snow::GameObject* g = gate.get();
    const bool driving = g && g->active_in_hierarchy();
    // A hidden gate only pauses the request: the time counted and the reminder are kept.
    if (buckled_ || !driving) {
        show("");
        return;
    }
    const float dt = static_cast<float>(engine().time().delta_time);
    const snow::CarController* car = truck.get();
    // Slowing down does not reset the count: two moves of 2 s reach the default 4 s.
    if (car && car->speed_kmh() > moving_kmh) unbuckled_moving_ += dt;
    if (!reminding_ && unbuckled_moving_ >= remind_after) {
        reminding_ = true;
        since_chime_ = chime_every;  // the first chime at once
    }
    if (reminding_) {
        since_chime_ += dt;
        if (since_chime_ >= chime_every) {
            since_chime_ = 0;
            if (snow::AudioSource* c = chime.get()) c->play();
        }
        show("Seat belt! Fasten it: " + key);
    } else {
        show("Fasten your seat belt: " + key);
    }
}
