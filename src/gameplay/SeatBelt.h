// The seat belt as the player keeps it: buckled or not, as the level's belt buttons last left
// it (their presses also call Fasten and Unfasten; the level manager's own belt sequences go on
// as they are). When the driving starts unbuckled the level asks for the belt ("Fasten your
// seat belt: B"); driving on unbuckled, after `remind_after` seconds on the move the request
// turns into a reminder with a chime, sounded again every `chime_every` seconds until the belt
// is on. The key that fastens or opens it (`key`, "B") goes to whichever of the two buttons
// does what a press would do now, so one key buckles and unbuckles.
//
// The HUD's belt icon reads buckled().
//
// Scene form: {"type": "SeatBelt", "gate": "gameplybtn", "truck": "Truck",
//   "fasten_button": "belt_on_button", "open_button": "belt_off_button", "prompt": "belt_prompt",
//   "prompt_text": "belt_prompt_text", "chime": "belt_chime"}
#pragma once

#include <string>

#include "platform/core/component.h"
#include "platform/core/handle.h"
#include "platform/physics/vehicle.h"
#include "platform/scene/audio.h"
#include "platform/scene/ui.h"

class SeatBelt : public snow::Component {
  public:
    static constexpr const char* type_name = "SeatBelt";
    static void describe(snow::Schema<SeatBelt>& s);

    snow::ObjectRef gate;  // driving: while it shows
    snow::Ref<snow::CarController> truck;
    snow::Ref<snow::Button> fasten_button;
    snow::Ref<snow::Button> open_button;
    snow::ObjectRef prompt;  // shows the request or the reminder
    snow::Ref<snow::Text> prompt_text;
    snow::Ref<snow::AudioSource> chime;
    std::string key = "B";
    float remind_after = 4;  // s on the move unbuckled
    float chime_every = 10;  // s
    float moving_kmh = 5;

    bool buckled() const { return buckled_; }

    void start() override;
    void update() override;

    // Bound operations, on the belt buttons.
    void Fasten();
    void Unfasten();

  private:
    void give_key();
    void show(const std::string& words);

    bool buckled_ = false;
    float unbuckled_moving_ = 0;  // s on the move since the belt was last on (or the start)
    float since_chime_ = 0;
    bool reminding_ = false;
    std::string shown_;
};
