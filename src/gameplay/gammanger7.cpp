/*
 * Sets up the shared gameplay scene from the level index the menu leaves in mainscen7::Levelno,
 * then answers the level's buttons. start() either begins a timed intro or shows the objective
 * panel at once; an intro ends by hiding its camera and showing that same panel, and ok() swaps
 * the panel for the start button. The index is static, so it carries the choice across the scene
 * loads of restart() and next(). pause() stops scaled time, so resume(), restart(), Home() and
 * next() each set the time scale and the listener volume back to 1.
 */
#include "gameplay/gammanger7.h"

#include "ads/AdsManager.h"
#include "frontend/mainscen7.h"
#include "platform/core/engine.h"
#include "platform/core/schema.h"
#include "platform/scene/animation.h"
#include "platform/scene/input.h"

using snow::Sequence;
using snow::wait;

snow::Ref<gammanger7> gammanger7::Instance;

void gammanger7::describe(snow::Schema<gammanger7>& s) {
    s.field("Levels", &gammanger7::Levels);
    s.field("startpostion", &gammanger7::startpostion);
    s.field("levelcam", &gammanger7::levelcam);
    s.field("cargogoods", &gammanger7::cargogoods);
    s.field("Truck", &gammanger7::Truck);
    s.field("startbtn", &gammanger7::startbtn);
    s.field("objectpnl", &gammanger7::objectpnl);
    s.field("crane", &gammanger7::crane);
    s.field("bpnl", &gammanger7::bpnl);
    s.field("gameplybtn", &gammanger7::gameplybtn);
    s.field("endcam", &gammanger7::endcam);
    s.field("completpnl", &gammanger7::completpnl);
    s.field("pasuepnl", &gammanger7::pasuepnl);
    s.field("beltclose", &gammanger7::beltclose);
    s.field("beltopn", &gammanger7::beltopn);
    s.field("belt", &gammanger7::belt);
    s.field("Levelno", &gammanger7::Levelno);
    s.field("lvltext", &gammanger7::lvltext);
    s.field("lvltext1", &gammanger7::lvltext1);
    s.field("bpnltext", &gammanger7::bpnltext);
    s.field("lvltext2", &gammanger7::lvltext2);
    s.field("lvlmsg1", &gammanger7::lvlmsg1);
    s.field("lvlmsg2", &gammanger7::lvlmsg2);
    s.field("pnlmsg", &gammanger7::pnlmsg);
    s.field("lvlmsg", &gammanger7::lvlmsg);
    s.op("pause", &gammanger7::pause);
    s.op("resume", &gammanger7::resume);
    s.op("restart", &gammanger7::restart);
    s.op("Home", &gammanger7::Home);
    s.op("next", &gammanger7::next);
    s.op("ok", &gammanger7::ok);
    s.op("setbelon", &gammanger7::setbelon);
    s.op("setbelof", &gammanger7::setbelof);
    s.op("Steer", &gammanger7::Steer);
    s.op("Btns", &gammanger7::Btns);
    s.statics([] { Instance = {}; });
}

void gammanger7::start() {
    engine().set_time_scale(1);
    engine().set_target_frame_rate(0);
    // Counts from 0 and indexes the per-level lists, while the label adds one: index 4 reads
    // "Level : 5".
    const std::int32_t L = mainscen7::Levelno;
    if (L < 0 || L > 9) {
        // The menu never loads this scene with another level; if something does, the scene
        // stays empty rather than indexing past its lists.
        Instance = snow::Ref<gammanger7>(this);
        engine().log().error("[level] selected level " + std::to_string(L) +
                             " is not one of 0 to 9; no level set up");
        return;
    }
    // Indexes 1, 5, 7 and 9 have no intro and take the default. The sequence names do not follow
    // the index: 2 runs Levl3, but 8 runs Levl2. Only 2 and 8 show their cargo here; Levl1 and
    // Levl5 show it partway through, and for the rest nothing in this class does.
    switch (L) {
        case 0:
            levelcam.at(0)->set_active(true);
            start_sequence("Levl1", Levl1());
            break;
        case 2:
            cargogoods.at(2)->set_active(true);
            levelcam.at(2)->set_active(true);
            start_sequence("Levl3", Levl3());
            break;
        case 3:
            levelcam.at(3)->set_active(true);
            start_sequence("Levl4", Levl4());
            break;
        case 4:
            levelcam.at(4)->set_active(true);
            start_sequence("Levl5", Levl5());
            break;
        case 6:
            levelcam.at(6)->set_active(true);
            start_sequence("Levl7", Levl7());
            break;
        case 8:
            cargogoods.at(8)->set_active(true);
            levelcam.at(8)->set_active(true);
            start_sequence("Levl2", Levl2());
            break;
        default:
            show_objective_panel();
            break;
    }
    // The truck's zones reach the level's panels through this reference. Setting it after the
    // switch is early enough for the intros, which begin with a wait.
    Instance = snow::Ref<gammanger7>(this);
    Levels.at(L)->set_active(true);
    Truck->set_position(startpostion.at(L)->position());
    Truck->set_rotation(startpostion.at(L)->rotation());
    Levelno->set_text("Level : " + std::to_string(L + 1));
    with_ads([](AdsManager& ads) {
        ads.showAdMobBannerTopLeft();
        ads.hideAdmobBottomLeftBanner();
        ads.hideAdmobTopRightBanner();
    });
}

// Only the first text depends on the level, so lvlmsg needs an entry for each of the ten indexes;
// the other two texts are shared.
void gammanger7::show_objective_panel() {
    objectpnl->set_active(true);
    lvltext->set_text(lvlmsg.at(mainscen7::Levelno));
    lvltext1->set_text(lvlmsg1);
    lvltext2->set_text(lvlmsg2);
}

void gammanger7::end_intro() {
    levelcam.at(mainscen7::Levelno)->set_active(false);
    show_objective_panel();
}

// ---------------------------------------------------------------- buttons

void gammanger7::pause() {
    engine().set_listener_volume(0);
    pasuepnl->set_active(true);
    with_ads([](AdsManager& ads) { ads.showAdMobRectangleBannerBottomLeft(); });
    // The level stands still under the panel: physics, the truck and every timed sequence.
    engine().set_time_scale(0);
}

// Undoes pause(): without the time scale back at 1, the waits of running sequences would never
// end.
void gammanger7::resume() {
    engine().set_listener_volume(1);
    engine().set_time_scale(1);
    pasuepnl->set_active(false);
    with_ads([](AdsManager& ads) {
        ads.hideAdmobTopRightBanner();
        ads.hideAdmobBottomLeftBanner();
    });
}

// Leaves the level index alone, so start() sets the same level up again.
void gammanger7::restart() {
    engine().set_listener_volume(1);
    engine().set_time_scale(1);
    engine().load_scene("GamePlaySnow");
    with_ads([](AdsManager& ads) { ads.hideAdmobBottomLeftBanner(); });
}

void gammanger7::Home() {
    engine().load_scene("mainscen7");
    engine().set_listener_volume(1);
    engine().set_time_scale(1);
    with_ads([](AdsManager& ads) { ads.hideAdmobBottomLeftBanner(); });
}

// The index moves on before the load, so that the new scene's start() reads the new level. From 4
// it becomes 5 and gameplay loads; from 9 it becomes 10, which has no level, so the menu loads
// instead.
void gammanger7::next() {
    mainscen7::Levelno += 1;
    engine().set_listener_volume(1);
    engine().set_time_scale(1);
    engine().load_scene(mainscen7::Levelno == 10 ? "mainscen7" : "GamePlaySnow");
    with_ads([](AdsManager& ads) { ads.hideAdmobBottomLeftBanner(); });
}

void gammanger7::ok() {
    objectpnl->set_active(false);
    startbtn->set_active(true);
}

// beltclose stays up for 1.5 s of scaled time; belton() takes it down.
void gammanger7::setbelon() {
    beltclose->set_active(true);
    start_sequence("belton", belton());
}

void gammanger7::setbelof() {
    belt->get<snow::Animation>().set_enabled(false);
    beltopn->set_active(true);
    start_sequence("beltof", beltof());
}

void gammanger7::Steer() {
    snow::set_control_scheme(engine(), snow::ControlScheme::wheel);
}

void gammanger7::Btns() {
    snow::set_control_scheme(engine(), snow::ControlScheme::buttons);
}

// ---------------------------------------------------------------- sequences

Sequence gammanger7::Levl1() {
    // Lasts 17 s: the crane's animation starts at 8, bpnl and the cargo appear at 16, and the
    // camera, bpnl and crane go at 17. end_intro() would hide the camera alone.
    co_await wait(8);
    crane->get<snow::Animation>().set_enabled(true);
    co_await wait(8);
    bpnl->set_active(true);
    cargogoods.at(mainscen7::Levelno)->set_active(true);
    co_await wait(1);
    levelcam.at(mainscen7::Levelno)->set_active(false);
    bpnl->set_active(false);
    crane->set_active(false);
    show_objective_panel();
}

Sequence gammanger7::Levl2() {
    co_await wait(5);
    end_intro();
}

Sequence gammanger7::Levl3() {
    co_await wait(7);
    end_intro();
}

Sequence gammanger7::Levl4() {
    co_await wait(4);
    end_intro();
}

Sequence gammanger7::Levl5() {
    // bpnl gets its text before it shows, so the old text is never seen. It appears with the cargo
    // at 3 s, and the intro ends at 9.
    co_await wait(3);
    bpnltext->set_text(pnlmsg);
    bpnl->set_active(true);
    cargogoods.at(mainscen7::Levelno)->set_active(true);
    co_await wait(6);
    levelcam.at(mainscen7::Levelno)->set_active(false);
    bpnl->set_active(false);
    show_objective_panel();
}

Sequence gammanger7::Levl7() {
    co_await wait(8);
    end_intro();
}

Sequence gammanger7::belton() {
    co_await wait(1.5);
    beltclose->set_active(false);
}

Sequence gammanger7::beltof() {
    co_await wait(1.5);
    beltopn->set_active(false);
}
