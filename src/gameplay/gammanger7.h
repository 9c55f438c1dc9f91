// The level manager of "GamePlaySnow": sets the one shared gameplay scene up for the selected
// level (intro or objective panel, level content, truck start pose, level label, banners) and
// serves the level's buttons. The mission component reaches the level-wide objects through
// `Instance`.
#pragma once

#include <string>

#include "platform/core/component.h"
#include "platform/core/handle.h"
#include "platform/scene/ui.h"

class gammanger7 : public snow::Component {
  public:
    static constexpr const char* type_name = "gammanger7";
    static void describe(snow::Schema<gammanger7>& s);

    // The level manager of the running gameplay scene: set by every set-up, never cleared (a
    // use after its scene is gone is a logged missing reference).
    static snow::Ref<gammanger7> Instance;

    snow::ObjectList Levels;
    snow::ObjectList startpostion;
    snow::ObjectList levelcam;
    snow::ObjectList cargogoods;
    snow::ObjectRef Truck;
    snow::ObjectRef startbtn;
    snow::ObjectRef objectpnl;
    snow::ObjectRef crane;
    snow::ObjectRef bpnl;
    snow::ObjectRef gameplybtn;
    snow::ObjectRef endcam;
    snow::ObjectRef completpnl;
    snow::ObjectRef pasuepnl;
    snow::ObjectRef beltclose;
    snow::ObjectRef beltopn;
    snow::ObjectRef belt;
    snow::Ref<snow::Text> Levelno;
    snow::Ref<snow::Text> lvltext;
    snow::Ref<snow::Text> lvltext1;
    snow::Ref<snow::Text> bpnltext;
    snow::Ref<snow::Text> lvltext2;
    std::string lvlmsg1;
    std::string lvlmsg2;
    std::string pnlmsg;
    snow::ValueList<std::string> lvlmsg;

    // When the scene starts: set-up.
    void start() override;

    // Buttons of the level's panels.
    void pause();
    void resume();
    void restart();
    void Home();
    void next();
    void ok();
    void setbelon();
    void setbelof();
    void Steer();
    void Btns();

  private:
    void show_objective_panel();
    // The end of every plain intro: the intro camera goes, the objective panel shows.
    void end_intro();

    // Intros of the levels that have one, and the seat-belt sequences.
    snow::Sequence Levl1();
    snow::Sequence Levl2();
    snow::Sequence Levl3();
    snow::Sequence Levl4();
    snow::Sequence Levl5();
    snow::Sequence Levl7();
    snow::Sequence belton();
    snow::Sequence beltof();
};
