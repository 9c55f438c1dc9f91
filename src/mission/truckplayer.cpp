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

void truckplayer::start() {
    engine().set_time_scale(1);
}

// ---------------------------------------------------------------- the dispatch

void truckplayer::stop_truck() {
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

void truckplayer::checkpoint(snow::BoxCollider& zone, snow::ObjectRef& star) {
    CheckpopintSound->play();
    retire(zone);
    snow::GameObject* marker = zone.game_object().child(0);
    if (!marker) throw snow::MissingReference(zone.game_object().path() + ": no child marker");
    marker->set_active(false);
    star->set_active(true);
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
    if (z.tag() == "barrir") {
        stop_truck();
        retire(zone);
        procespnl->set_active(true);
        image->set_active(false);
        policman->set_active(true);
        start_sequence("barir", barir());
    }
    if (z.tag() == "checkpoint") {
        checkpoint(zone, Star);
        start_sequence("erning", erning());
    }
    if (z.tag() == "checkpoint1") {
        checkpoint(zone, Star1);
        start_sequence("erning1", erning1());
    }
    if (z.tag() == "checkpoint2") {
        checkpoint(zone, Star2);
        start_sequence("erning2", erning2());
    }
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
        gammanger7::Instance->bpnltext->set_text(pnlmsg);
        gammanger7::Instance->bpnl->set_active(true);
        start_sequence("load", load());
    }
    if (z.tag() == "barrir1") {
        stop_truck();
        retire(zone);
        procespnll5->set_active(true);
        image1->set_active(false);
        policmanl5->set_active(true);
        start_sequence("barir1", barir1());
    }
    if (z.tag() == "barrir2") {
        stop_truck();
        retire(zone);
        image3->set_active(true);
        imageproces->set_active(false);
        policmanl8->set_active(true);
        start_sequence("barir3", barir3());
    }
}

// ---------------------------------------------------------------- sequences

Sequence truckplayer::cmlet() {
    co_await wait(2);
    parkpnl->set_active(false);
    grenparking.at(mainscen7::Levelno)->set_active(false);
    gammanger7::Instance->endcam->set_active(true);
    co_await wait(5);
    bgmusic->set_active(false);
    gammanger7::Instance->completpnl->set_active(true);
    co_await wait(2);
    btnpanl->set_active(true);
    saved::add_coin_reward(engine().prefs());
}

Sequence truckplayer::barir() {
    co_await wait(9);
    policman->set_active(false);
    policman1->set_active(true);
    procespnl->set_active(false);
    procespnl1->set_active(true);
    co_await wait(2);
    park->get<snow::Animation>().set_enabled(true);
    release_truck();
}

Sequence truckplayer::barir1() {
    co_await wait(9);
    policmanl5->set_active(false);
    man->set_active(true);
    procespnll5->set_active(false);
    procespn5->set_active(true);
    co_await wait(2);
    parkrot->get<snow::Animation>().set_enabled(true);
    release_truck();
}

Sequence truckplayer::barir3() {
    co_await wait(9);
    policmanl8->set_active(false);
    man1->set_active(true);
    image3->set_active(false);
    image4->set_active(true);
    co_await wait(2);
    parkrot1->get<snow::Animation>().set_enabled(true);
    release_truck();
}

Sequence truckplayer::erning() {
    co_await wait(2);
    Star->set_active(false);
}

Sequence truckplayer::erning1() {
    co_await wait(2);
    Star1->set_active(false);
}

Sequence truckplayer::erning2() {
    co_await wait(2);
    Star2->set_active(false);
}

Sequence truckplayer::load() {
    co_await wait(4);
    gammanger7::Instance->cargogoods.at(mainscen7::Levelno)->set_active(true);
    gammanger7::Instance->bpnl->set_active(false);
    release_truck();
}
