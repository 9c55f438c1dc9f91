// Pauses the level when the player's attention goes elsewhere: the window losing the input
// while it stays on screen, or the app coming back from the background. Either shows the
// pause panel (the level manager's pause), so the player resumes when ready. After a return
// from the background game time runs for `settle` seconds more before it stops, so that the
// app-open ad's check, due 0.15 s after the return, still runs and its ad shows first.
#pragma once

#include "platform/core/component.h"

class LevelPause : public snow::Component {
  public:
    static constexpr const char* type_name = "LevelPause";
    static void describe(snow::Schema<LevelPause>& s);

    float settle = 0.2f;

    void on_application_focus(bool focused) override;
    void on_application_pause(bool paused) override;

  private:
    // Shows the pause panel unless it shows already or the level is over; false when the
    // level is not one to pause.
    bool pause_level();
    snow::Sequence stop_time();
};
