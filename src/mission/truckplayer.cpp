/*
 * Turns the truck's entry into a zone into scene changes made at once, and leaves the delayed part
 * to a sequence. Zones that hold the truck raise its drag and hide the gameplay buttons; barrier()
 * and load() undo both, while cmlet() does not, as the level is over. These steps go through
 * gammanger7::Instance, so the level manager's start() must have run before the truck meets such a
 * zone. The three barriers share one path, driven by a table.
 */
#include "mission/truckplayer.h"

#include "flow/saved_state.h"
#include "frontend/mainscen7.h"
#include "gameplay/gammanger7.h"
#include "platform/core/engine.h"
#include "platform/core/schema.h"
#include "platform/physics/rigidbody.h"
#include "platform/physics/vehicle.h"
#include "platform/scene/animation.h"

using snow::Sequence;
using snow::wait;

void truckplayer::describe(snow::Schema<truckplayer>& s) {
    s.field("grenparking", &truckplayer::grenparking);
    s.field("image3", &truckplayer::image3);
    s.field("policmanl8", &truckplayer::policmanl8);
    s.field("imageproces", &truckplayer::imageproces);
    s.field("man1", &truckplayer::man1);
    s.field("image4", &truckplayer::image4);
    s.field("parkrot1", &truckplayer::parkrot1);
    s.field("park9", &truckplayer::park9);
    s.field("COW", &truckplayer::COW);
    s.field("Wapoint1", &truckplayer::Wapoint1);
    s.field("btnpanl", &truckplayer::btnpanl);
    s.field("bgmusic", &truckplayer::bgmusic);
    s.field("Truck", &truckplayer::Truck);
    s.field("policman", &truckplayer::policman);
    s.field("procespnl", &truckplayer::procespnl);
    s.field("policman1", &truckplayer::policman1);
    s.field("park", &truckplayer::park);
    s.field("Star", &truckplayer::Star);
    s.field("door", &truckplayer::door);
    s.field("park2", &truckplayer::park2);
    s.field("procespnll5", &truckplayer::procespnll5);
    s.field("policmanl5", &truckplayer::policmanl5);
    s.field("man", &truckplayer::man);
    s.field("parkrot", &truckplayer::parkrot);
    s.field("Star1", &truckplayer::Star1);
    s.field("Star2", &truckplayer::Star2);
    s.field("parkpnl", &truckplayer::parkpnl);
    s.field("procespnl1", &truckplayer::procespnl1);
    s.field("procespn5", &truckplayer::procespn5);
    s.field("Wapoint", &truckplayer::Wapoint);
    s.field("image", &truckplayer::image);
    s.field("image1", &truckplayer::image1);
    s.field("park3", &truckplayer::park3);
    s.field("park6", &truckplayer::park6);
    s.field("park8", &truckplayer::park8);
    s.field("CheckpopintSound", &truckplayer::CheckpopintSound);
    s.field("pnlmsg", &truckplayer::pnlmsg);
}

// Rows are filled by position, in the order of Barrier's fields. The objects are given as pointers
// to members, so this static table holds no scene objects itself; of() finds them in the running
// instance. The numbers differ in the last row: zone barrir2 runs barir3.
const truckplayer::Barrier truckplayer::barriers[] = {
    {"barrir", "barir", &truckplayer::procespnl, &truckplayer::image, &truckplayer::policman,
     &truckplayer::policman1, &truckplayer::procespnl1, &truckplayer::park},
    {"barrir1", "barir1", &truckplayer::procespnll5, &truckplayer::image1, &truckplayer::policmanl5,
     &truckplayer::man, &truckplayer::procespn5, &truckplayer::parkrot},
    {"barrir2", "barir3", &truckplayer::image3, &truckplayer::imageproces, &truckplayer::policmanl8,
     &truckplayer::man1, &truckplayer::image4, &truckplayer::parkrot1},
};

void truckplayer::start() {
    engine().set_time_scale(1);
}

// ---------------------------------------------------------------- the dispatch

void truckplayer::stop_truck() {
    // High drag slows the body down over time rather than stopping it dead. A hold that should end
    // needs a later release_truck().
    Truck->get<snow::Rigidbody>().set_drag(5.5f);
    gammanger7::Instance->gameplybtn->set_active(false);
}

void truckplayer::release_truck() {
    Truck->get<snow::Rigidbody>().set_drag(0.01f);
    gammanger7::Instance->gameplybtn->set_active(true);
}

// A zone that fires once retires by switching its collider off.
static void retire(snow::BoxCollider& zone) {
    zone.set_enabled(false);
}

void truckplayer::hold_at_barrier(snow::BoxCollider& zone, const Barrier& b) {
    // The zone goes off before the sequence starts, so driving over it again during the 11 s
    // cannot begin a second run.
    stop_truck();
    retire(zone);
    of(b.panel)->set_active(true);
    of(b.picture)->set_active(false);
    of(b.officer)->set_active(true);
    start_sequence(b.sequence, barrier(b));
}

void truckplayer::checkpoint(snow::BoxCollider& zone, Field star, const char* sequence) {
    CheckpopintSound->play();
    retire(zone);
    // The marker must be the zone's first child. Without one this throws after the sound has
    // started and the zone is off, and no star shows.
    snow::GameObject* marker = zone.game_object().child(0);
    if (!marker) throw snow::MissingReference(zone.game_object().path() + ": no child marker");
    marker->set_active(false);
    of(star)->set_active(true);
    start_sequence(sequence, star_down(star));
}

void truckplayer::on_trigger_enter(snow::BoxCollider& zone) {
    // Each test reads the tag afresh and stands on its own, in this order; no step changes a
    // tag, so at most one of them matches.
    const snow::GameObject& z = zone.game_object();
    if (z.tag() == "complet") {
        Truck->get<snow::Rigidbody>().set_drag(5.5f);
        Truck->get<snow::CarController>().set_max_engine_sound_volume(0);
        gammanger7::Instance->gameplybtn->set_active(false);
        parkpnl->set_active(true);
        start_sequence("cmlet", cmlet());
    }
    if (z.tag() == barriers[0].tag) hold_at_barrier(zone, barriers[0]);
    if (z.tag() == "checkpoint") checkpoint(zone, &truckplayer::Star, "erning");
    if (z.tag() == "checkpoint1") checkpoint(zone, &truckplayer::Star1, "erning1");
    if (z.tag() == "checkpoint2") checkpoint(zone, &truckplayer::Star2, "erning2");
    if (z.tag() == "cube") {
        retire(zone);
        door->get<snow::Animation>().set_enabled(true);
    }
    if (z.tag() == "cow") {
        retire(zone);
        Wapoint->set_active(true);
    }
    if (z.tag() == "HIT") {
        retire(zone);
        Wapoint1->set_active(true);
    }
    if (z.tag() == "sack") {
        stop_truck();
        park2->set_active(false);
        park3->set_active(false);
        park6->set_active(false);
        park8->set_active(false);
        park9->set_active(false);
        COW->set_active(false);
        // The level intros use this panel too, so its text is set before it is shown.
        gammanger7::Instance->bpnltext->set_text(pnlmsg);
        gammanger7::Instance->bpnl->set_active(true);
        // The yard crane follows the run of this name, so renaming it would leave the crane idle.
        start_sequence("load", load());
    }
    if (z.tag() == barriers[1].tag) hold_at_barrier(zone, barriers[1]);
    if (z.tag() == barriers[2].tag) hold_at_barrier(zone, barriers[2]);
}

// ---------------------------------------------------------------- sequences

Sequence truckplayer::cmlet() {
    // Counted from the zone: the end camera takes over at 2 s, completpnl shows at 7 and btnpanl
    // at 9.
    co_await wait(2);
    parkpnl->set_active(false);
    grenparking.at(mainscen7::Levelno)->set_active(false);
    gammanger7::Instance->endcam->set_active(true);
    co_await wait(5);
    bgmusic->set_active(false);
    gammanger7::Instance->completpnl->set_active(true);
    co_await wait(2);
    btnpanl->set_active(true);
    // Runs in the same step that shows btnpanl, so no press there can come before the reward.
    saved::add_coin_reward(engine().prefs());
}

Sequence truckplayer::barrier(Barrier b) {
    // b came by value, so the coroutine keeps its own copy across both waits. The gate's animation
    // starts in the same step that frees the truck.
    co_await wait(9);
    of(b.officer)->set_active(false);
    of(b.officer_done)->set_active(true);
    of(b.panel)->set_active(false);
    of(b.panel_done)->set_active(true);
    co_await wait(2);
    of(b.gate)->get<snow::Animation>().set_enabled(true);
    release_truck();
}

Sequence truckplayer::star_down(Field star) {
    // Each checkpoint starts its own run with its own star, so one star's delay does not affect
    // another's.
    co_await wait(2);
    of(star)->set_active(false);
}

Sequence truckplayer::load() {
    // With its default of 3.3 s, the crane has its load on the bed 0.7 s before the cargo appears
    // here. The truck is freed only once the cargo is on.
    co_await wait(4);
    gammanger7::Instance->cargogoods.at(mainscen7::Levelno)->set_active(true);
    gammanger7::Instance->bpnl->set_active(false);
    release_truck();
}
