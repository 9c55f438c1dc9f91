// The mission component on the player's truck: turns the trigger zones along a level's route
// into mission events by their tags, and runs the mission's timed sequences (barriers,
// checkpoint stars, cargo loading, level completion). Level-wide panels and buttons come from
// the level manager (gammanger7::Instance).
#pragma once

#include <string>

#include "platform/core/component.h"
#include "platform/core/handle.h"
#include "platform/physics/collider.h"
#include "platform/scene/audio.h"

class truckplayer : public snow::Component {
  public:
    static constexpr const char* type_name = "truckplayer";
    static void describe(snow::Schema<truckplayer>& s);

    snow::ObjectList grenparking;
    snow::ObjectRef image3;
    snow::ObjectRef policmanl8;
    snow::ObjectRef imageproces;
    snow::ObjectRef man1;
    snow::ObjectRef image4;
    snow::ObjectRef parkrot1;
    snow::ObjectRef park9;
    snow::ObjectRef COW;
    snow::ObjectRef Wapoint1;
    snow::ObjectRef btnpanl;
    snow::ObjectRef bgmusic;
    snow::ObjectRef Truck;
    snow::ObjectRef policman;
    snow::ObjectRef procespnl;
    snow::ObjectRef policman1;
    snow::ObjectRef park;
    snow::ObjectRef Star;
    snow::ObjectRef door;
    snow::ObjectRef park2;
    snow::ObjectRef procespnll5;
    snow::ObjectRef policmanl5;
    snow::ObjectRef man;
    snow::ObjectRef parkrot;
    snow::ObjectRef Star1;
    snow::ObjectRef Star2;
    snow::ObjectRef parkpnl;
    snow::ObjectRef procespnl1;
    snow::ObjectRef procespn5;
    snow::ObjectRef Wapoint;
    snow::ObjectRef image;
    snow::ObjectRef image1;
    snow::ObjectRef park3;
    snow::ObjectRef park6;
    snow::ObjectRef park8;
    snow::Ref<snow::AudioSource> CheckpopintSound;
    std::string pnlmsg;

    // When the scene starts: game time at normal speed.
    void start() override;
    // The truck enters a zone: the dispatch by the zone's tag.
    void on_trigger_enter(snow::BoxCollider& zone) override;

  private:
    void stop_truck();
    void release_truck();
    void checkpoint(snow::BoxCollider& zone, snow::ObjectRef& star);

    snow::Sequence cmlet();
    snow::Sequence barir();
    snow::Sequence barir1();
    snow::Sequence barir3();
    snow::Sequence erning();
    snow::Sequence erning1();
    snow::Sequence erning2();
    snow::Sequence load();
};
