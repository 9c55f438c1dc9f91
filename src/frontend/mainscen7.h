// The main menu's controller: shows the player's progress (the locks of completed levels, the
// coin total), switches the menu's panels, puts up banners and interstitials at fixed points,
// selects the control scheme, opens the outside links, and finally sets the selected level and
// loads the gameplay scene. It also holds the selected level for the rest of the run.
#pragma once

#include <cstdint>
#include <string>

#include "platform/core/component.h"
#include "platform/core/handle.h"
#include "platform/scene/ui.h"

class mainscen7 : public snow::Component {
  public:
    static constexpr const char* type_name = "mainscen7";
    static void describe(snow::Schema<mainscen7>& s);

    snow::ObjectRef menupnl;
    snow::ObjectRef levlpnl;
    snow::ObjectRef exitpannel;
    snow::ObjectRef setngpnl;
    snow::ObjectRef modepnl;
    snow::ObjectRef loadingpanel;
    snow::ObjectRef aboutpnl;
    snow::ObjectRef panl;
    snow::ObjectRef lodpanl1;
    // The selected level (saved::selected_level, which the flow below the menu reads too).
    static std::int32_t& Levelno;
    snow::ObjectList levellock;
    snow::Ref<snow::Text> COINS;

    // When the scene starts: time scale, the lock pass, the banners.
    void start() override;
    // Every frame: the coin label.
    void update() override;

    // Buttons of the menu's panels.
    void play();
    void mode();
    void levels(std::int32_t lvl);
    void modeback();
    void LVLeback();
    void SETTING();
    void STNGBACK();
    void aboutbtn();
    void aboutback();
    void exit();
    void YES();
    void NO();
    void Steer();
    void Btns();
    void rateus();
    void more();
    void pp();
    void Ad();

  private:
    // A store page of the build's store for `key` ("id") = `id`.
    std::string store_page(const char* path, const std::string& id) const;

    snow::Sequence start_seq();
    snow::Sequence start1();
    snow::Sequence loadingcall();
    snow::Sequence PANL();
};
