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
    using Field = snow::ObjectRef truckplayer::*;
    // A police post's barrier: what its zone shows and hides, and what its sequence switches
    // after 9 s and opens after 11. The three posts differ in these objects only.
    struct Barrier {
        const char* tag;       // of its zone
        const char* sequence;  // the name it runs under
        Field panel;           // shown at the zone, hidden at 9 s
        Field picture;         // hidden at the zone
        Field officer;         // shown at the zone, gone at 9 s
        Field officer_done;    // shown at 9 s
        Field panel_done;      // shown at 9 s
        Field gate;            // its animation opens the barrier at 11 s
    };
    static const Barrier barriers[3];

    snow::ObjectRef& of(Field field) { return this->*field; }
    void stop_truck();
    void release_truck();
    void hold_at_barrier(snow::BoxCollider& zone, const Barrier& barrier);
    void checkpoint(snow::BoxCollider& zone, Field star, const char* sequence);

    snow::Sequence cmlet();
    // barir, barir1 and barir3, by the barrier's objects.
    snow::Sequence barrier(Barrier b);
    // erning, erning1 and erning2: the star down after 2 s.
    snow::Sequence star_down(Field star);
    snow::Sequence load();
};
