// The level manager on a small gameplay scene: set-up by level, the intro timings, the
// objective panel, the buttons and the scene flow they drive.
#include <gtest/gtest.h>

#include "frontend/mainscen7.h"
#include "gameplay/gammanger7.h"
#include "platform/scene/animation.h"
#include "platform/scene/input.h"
#include "support.h"

namespace {

// Ten levels, intro cameras for the levels with an intro, cargo for every level.
std::string gameplay_objects() {
    // The array opened here stays open through the loop below and is closed by the text that ends
    // the manager. Panels, buttons and cameras start inactive, and the crane's Animation starts
    // disabled, so a test that finds one on knows that the level manager turned it on.
    std::string o = R"([
      {"name": "Truck", "position": [0, 0, 0]},
      {"name": "ui"},
      {"name": "objectpnl", "parent": "ui", "active": false},
      {"name": "lvltext", "parent": "objectpnl", "components": [{"type": "Text"}]},
      {"name": "lvltext1", "parent": "objectpnl", "components": [{"type": "Text"}]},
      {"name": "lvltext2", "parent": "objectpnl", "components": [{"type": "Text"}]},
      {"name": "startbtn", "parent": "ui", "active": false},
      {"name": "gameplybtn", "parent": "ui", "active": false},
      {"name": "bpnl", "parent": "ui", "active": false},
      {"name": "bpnltext", "parent": "bpnl", "components": [{"type": "Text", "text": "scene text"}]},
      {"name": "pasuepnl", "parent": "ui", "active": false},
      {"name": "label", "parent": "ui", "components": [{"type": "Text"}]},
      {"name": "beltclose", "parent": "ui", "active": false},
      {"name": "beltopn", "parent": "ui", "active": false},
      {"name": "belt", "components": [{"type": "Animation", "clip": {"length": 1, "loop": true, "tracks": []}}]},
      {"name": "crane", "components": [{"type": "Animation", "enabled": false, "clip": {"length": 4, "tracks": []}}]},
      {"name": "endcam", "active": false},
      {"name": "completpnl", "active": false},
      {"name": "pauser", "components": [{"type": "LevelPause"}]})";
    // Five JSON lists for the manager's arrays, filled in the same loop that writes the objects
    // they name, so entry i of each belongs to level i. Adding a level means extending all of them
    // together.
    std::string levels, starts, cams, cargo, msgs;
    for (int i = 0; i < 10; ++i) {
        std::string n = std::to_string(i);
        o += R"(, {"name": "level)" + n + R"(", "active": false})";
        // Each start has its own x and its own turn about y, so the truck's place tells which one
        // was used: start3 is at (300, 2, 5), turned by 30 degrees.
        o += R"(, {"name": "start)" + n + R"(", "position": [)" + std::to_string(i * 100) +
             R"(, 2, 5], "rotation": [0, )" + std::to_string(i * 10) + R"(, 0]})";
        o += R"(, {"name": "cam)" + n + R"(", "active": false})";
        o += R"(, {"name": "cargo)" + n + R"(", "parent": "Truck", "active": false})";
        // The separator goes before every entry but the first, because a trailing comma would not
        // be valid JSON.
        levels += std::string(i ? ", " : "") + "\"level" + n + "\"";
        starts += std::string(i ? ", " : "") + "\"start" + n + "\"";
        cams += std::string(i ? ", " : "") + "\"cam" + n + "\"";
        cargo += std::string(i ? ", " : "") + "\"cargo" + n + "\"";
        msgs += std::string(i ? ", " : "") + "\"Deliver load " + n + "\"";
    }
    // The manager refers to the objects above by name, so renaming one there means renaming it
    // here too. lvlmsg2 is null on purpose: the intro test expects its text to come out empty.
    o += R"(, {"name": "manager", "components": [{"type": "gammanger7",
        "Levels": [)" +
         levels + R"(], "startpostion": [)" + starts + R"(], "levelcam": [)" + cams +
         R"(], "cargogoods": [)" + cargo + R"(], "Truck": "Truck", "startbtn": "startbtn",
        "objectpnl": "objectpnl", "crane": "crane", "bpnl": "bpnl", "gameplybtn": "gameplybtn",
        "endcam": "endcam", "completpnl": "completpnl", "pasuepnl": "pasuepnl",
        "beltclose": "beltclose", "beltopn": "beltopn", "belt": "belt", "Levelno": "label",
        "lvltext": "lvltext", "lvltext1": "lvltext1", "bpnltext": "bpnltext", "lvltext2": "lvltext2",
        "lvlmsg1": "Drive carefully", "lvlmsg2": null, "pnlmsg": "Cargo on board", "lvlmsg": [)" +
         msgs + "]}]}]";
    return o;
}

// Gives each test its own game, but the selected level is a static of mainscen7 that outlives any
// one game. A test therefore has to set it before the gameplay scene is set up, or it runs with
// the value an earlier test left.
class LevelManager : public ::testing::Test {
  protected:
    // The two empty scenes are there for the scene flow: Home, and next after the last level, load
    // mainscen7, and splash is somewhere to be before gameplay is loaded.
    test::TestGame game{
        {.scenes = {{"splash", test::scene_json("splash", "[]")},
                    {"mainscen7", test::scene_json("mainscen7", "[]")},
                    {"GamePlaySnow", test::scene_json("GamePlaySnow", gameplay_objects())}}}};
    // Takes the zero-based level number. When it returns, set-up has run: a level without an intro
    // already shows its objective panel, and an intro has just begun.
    void play(int level) {
        mainscen7::Levelno = level;
        game.engine().start();
        game.engine().load_scene("GamePlaySnow");
        game.frame();  // the load applies and set-up runs in this frame
    }
    // Checks the whole chain of parents, so a panel below an inactive ui counts as not shown.
    // Where a test uses active_self instead, it asks about the object's own switch.
    bool active(const char* path) { return game.object(path).active_in_hierarchy(); }
    std::string text(const char* path) { return game.component<snow::Text>(path).text(); }
    // Seconds of game time from set-up until the objective panel shows.
    double objective_after(int level) {
        play(level);
        double t0 = game.engine().time().time;
        while (!active("ui/objectpnl") && game.engine().time().time - t0 < 30)
            game.frame();
        return game.engine().time().time - t0;
    }
};

// Level 3 is used because its neighbours give different results: x is 3 * 100 = 300, and the label
// counts from one, so it reads 4.
TEST_F(LevelManager, SetUpPlacesTheTruckAndLabelsTheLevel) {
    play(3);
    EXPECT_EQ(gammanger7::Instance.get(), &game.component<gammanger7>("manager"));
    EXPECT_TRUE(active("level3"));
    EXPECT_FALSE(active("level2"));
    auto p = game.object("Truck").position();
    EXPECT_FLOAT_EQ(p.x, 300);
    EXPECT_FLOAT_EQ(p.z, 5);
    // Compared with the start object itself rather than with numbers, so the check follows the
    // rotations that the scene builder writes.
    EXPECT_TRUE(game.object("Truck").rotation().near(game.object("start3").rotation()));
    EXPECT_EQ(text("ui/label"), "Level : 4");
    EXPECT_EQ(game.engine().time().time_scale, 1);
    EXPECT_EQ(game.engine().target_frame_rate(), 0);
}

// Expected times are seconds of game time from set-up to the objective panel, indexed by level; 0
// marks a level without an intro. The same table decides whether the intro camera must have been
// on.
TEST_F(LevelManager, IntroTimingsByLevel) {
    // Levels with an intro show the objective panel after it; the others at once.
    const double expected[10] = {17, 0, 7, 4, 9, 0, 8, 0, 5, 0};
    for (int level = 0; level < 10; ++level) {
        // With gameplay as the single scene, start() and one frame are enough to reach set-up,
        // with no load_scene in between. A new game per level keeps one intro's timers and panels
        // out of the next.
        test::TestGame fresh{
            {.scenes = {{"GamePlaySnow", test::scene_json("GamePlaySnow", gameplay_objects())}}}};
        mainscen7::Levelno = level;
        fresh.engine().start();
        fresh.frame();
        // Read after the frame that ran set-up, so that frame's own time is not counted. For a
        // level without an intro the loop below ends before its first frame and the difference is
        // exactly 0.
        double t0 = fresh.engine().time().time;
        auto& panel = fresh.object("ui/objectpnl");
        // Has to be read before the wait: by the time the panel shows, the camera is off again, as
        // the check after the loop requires.
        bool cam_seen = fresh.object("cam" + std::to_string(level)).active_self();
        // The 30 s limit is well above the longest intro, 17 s. A panel that never appears ends
        // the loop and fails the time check instead of hanging the test.
        while (!panel.active_in_hierarchy() && fresh.engine().time().time - t0 < 30)
            fresh.frame();
        // The panel is looked for once a frame, so it can be noticed a little after the exact
        // moment; the tolerance allows for that.
        EXPECT_NEAR(fresh.engine().time().time - t0, expected[level], 0.02) << "level " << level;
        EXPECT_EQ(cam_seen, expected[level] > 0) << "intro camera of level " << level;
        EXPECT_FALSE(fresh.object("cam" + std::to_string(level)).active_self()) << level;
        EXPECT_EQ(fresh.component<snow::Text>("ui/objectpnl/lvltext").text(),
                  "Deliver load " + std::to_string(level));
        EXPECT_EQ(fresh.component<snow::Text>("ui/objectpnl/lvltext1").text(), "Drive carefully");
        EXPECT_EQ(fresh.component<snow::Text>("ui/objectpnl/lvltext2").text(), "");
    }
}

// Covers the three ways cargo can appear: with set-up (levels 2 and 8), partway through an intro
// (level 0 at 16 s of 17, level 4 at 3 s of 9), or not at all while the intro runs (levels 1 and
// 6).
TEST_F(LevelManager, CargoShowsFromTheStartOrDuringTheIntro) {
    struct Case {
        int level;
        double at;  // seconds after set-up; 0: at once; -1: never by the intro
    };
    for (auto c : {Case{2, 0}, Case{8, 0}, Case{0, 16}, Case{4, 3}, Case{1, -1}, Case{6, -1}}) {
        test::TestGame fresh{
            {.scenes = {{"GamePlaySnow", test::scene_json("GamePlaySnow", gameplay_objects())}}}};
        mainscen7::Levelno = c.level;
        fresh.engine().start();
        fresh.frame();
        auto& cargo = fresh.object("Truck/cargo" + std::to_string(c.level));
        double t0 = fresh.engine().time().time;
        // 20 s is later than the latest expected time, 16 s, and longer than level 6's 8 s intro,
        // so for the -1 cases the loop runs to its limit and the cargo must still be off.
        while (!cargo.active_self() && fresh.engine().time().time - t0 < 20)
            fresh.frame();
        if (c.at < 0)
            EXPECT_FALSE(cargo.active_self()) << c.level;
        else
            EXPECT_NEAR(fresh.engine().time().time - t0, c.at, 0.02) << c.level;
    }
}

// The run times stop 0.05 s past each step. On level 4 the message is up at 3.05 s and gone at
// 9.05 s, just after the 9 s intro. On level 0 the crane moves by 8.05 s, the message is up at
// 16.05 s, and both are gone at 17.05 s.
TEST_F(LevelManager, CraneAndMessageOfTheIntros) {
    play(4);
    game.run_for(3.05);
    EXPECT_TRUE(active("ui/bpnl"));
    EXPECT_EQ(text("ui/bpnl/bpnltext"), "Cargo on board");
    game.run_for(6);
    EXPECT_FALSE(active("ui/bpnl"));

    test::TestGame crane_level{
        {.scenes = {{"GamePlaySnow", test::scene_json("GamePlaySnow", gameplay_objects())}}}};
    mainscen7::Levelno = 0;
    crane_level.engine().start();
    crane_level.frame();
    crane_level.run_for(8.05);
    EXPECT_TRUE(crane_level.component<snow::Animation>("crane").enabled());
    crane_level.run_for(8);
    EXPECT_TRUE(crane_level.object("ui/bpnl").active_self());
    // Level 0 shows the panel with the text it has in the scene, while level 4 writes pnlmsg into
    // it. The scene's different wording is what lets the two be told apart.
    EXPECT_EQ(crane_level.component<snow::Text>("ui/bpnl/bpnltext").text(), "scene text");
    crane_level.run_for(1);
    EXPECT_FALSE(crane_level.object("crane").active_self());
    EXPECT_FALSE(crane_level.object("ui/bpnl").active_self());
    EXPECT_TRUE(crane_level.object("Truck/cargo0").active_self()) << "the cargo stays";
}

// Level 2 has a 7 s intro. One second passes before the pause and none during it, so 5.9 s more
// makes 6.9 s, still too early, and another 0.2 s makes 7.1 s, when the panel must be up.
TEST_F(LevelManager, PauseHoldsTheIntroAndTimeUntilResume) {
    play(2);
    auto& m = game.component<gammanger7>("manager");
    game.run_for(1);
    m.pause();
    EXPECT_EQ(game.engine().listener_volume(), 0);
    EXPECT_TRUE(active("ui/pasuepnl"));
    EXPECT_EQ(game.engine().time().time_scale, 0);
    const double paused_at = game.engine().time().time;
    // run_for still returns although the time scale is 0, so its 30 s are not counted on the game
    // clock; that clock must read exactly what it did before.
    game.run_for(30);
    EXPECT_EQ(game.engine().time().time, paused_at) << "no game time passes under the panel";
    EXPECT_FALSE(active("ui/objectpnl")) << "the 7 s intro waits while paused";
    m.resume();
    EXPECT_EQ(game.engine().listener_volume(), 1);
    EXPECT_EQ(game.engine().time().time_scale, 1);
    EXPECT_FALSE(active("ui/pasuepnl"));
    game.run_for(5.9);
    EXPECT_FALSE(active("ui/objectpnl"));
    game.run_for(0.2);
    EXPECT_TRUE(active("ui/objectpnl")) << "the intro ends 7 s of game time after set-up";
    m.resume();  // without a pause: the same, harmlessly
    EXPECT_EQ(game.engine().listener_volume(), 1);
    EXPECT_EQ(game.engine().time().time_scale, 1);
}

// The three buttons can be pressed while the time scale and the volume are 0. Both must be back at
// 1 as soon as the call returns, before the next frame applies the load, or the next scene would
// start frozen and silent.
TEST_F(LevelManager, RestartHomeAndNextFromThePausePanelLeaveTimeRunning) {
    struct Case {
        // A pointer to the member function lets one loop body press all three buttons; it is
        // called through (m.*c.button)().
        void (gammanger7::*button)();
        const char* scene;
        int level_after;
    };
    for (auto c :
         {Case{&gammanger7::restart, "GamePlaySnow", 3}, Case{&gammanger7::Home, "mainscen7", 3},
          Case{&gammanger7::next, "GamePlaySnow", 4}}) {
        test::TestGame fresh{
            {.scenes = {{"splash", test::scene_json("splash", "[]")},
                        {"mainscen7", test::scene_json("mainscen7", "[]")},
                        {"GamePlaySnow", test::scene_json("GamePlaySnow", gameplay_objects())}}}};
        // Set again for each case, because next changes it: 3 becomes 4, while restart and Home
        // leave it at 3.
        mainscen7::Levelno = 3;
        fresh.engine().start();
        fresh.engine().load_scene("GamePlaySnow");
        fresh.frame();
        auto& m = fresh.component<gammanger7>("manager");
        m.pause();
        (m.*c.button)();
        EXPECT_EQ(fresh.engine().time().time_scale, 1) << c.scene;
        EXPECT_EQ(fresh.engine().listener_volume(), 1) << c.scene;
        fresh.frame();
        EXPECT_EQ(fresh.engine().active_scene()->name(), c.scene);
        EXPECT_EQ(mainscen7::Levelno, c.level_after);
        // Measured in the newly loaded scene: one second of running must give one second of game
        // time, which fails if a time scale of 0 was carried over the load.
        const double t0 = fresh.engine().time().time;
        fresh.run_for(1);
        EXPECT_NEAR(fresh.engine().time().time - t0, 1, 1e-6) << c.scene;
    }
}

// Level 1 has no intro, so nothing else is being timed. Losing focus pauses within the call
// itself, which is why no frame is run before the checks.
TEST_F(LevelManager, LookingAwayPausesTheLevelAndABackgroundReturnLetsTheAdCheckRunFirst) {
    play(1);
    auto& m = game.component<gammanger7>("manager");
    // The window loses the input but stays on screen: paused at once.
    game.engine().set_focus(false);
    EXPECT_TRUE(active("ui/pasuepnl"));
    EXPECT_EQ(game.engine().time().time_scale, 0);
    game.engine().set_focus(true);
    EXPECT_TRUE(active("ui/pasuepnl")) << "the player resumes, not the window";
    m.resume();

    // Back from the background (already paused or not): the panel shows, and game time runs
    // on for a moment, for the app-open ad's check 0.15 s after the return.
    for (bool paused_before : {false, true}) {
        // The first round enters the background with time running, thanks to the resume above, and
        // the second from a pause. Both must come back in the same state, even though the second
        // had a time scale of 0.
        if (paused_before) m.pause();
        game.engine().set_background(true);
        game.run_for(5);  // no frames reach the game meanwhile
        game.engine().set_background(false);
        EXPECT_TRUE(active("ui/pasuepnl")) << paused_before;
        EXPECT_EQ(game.engine().listener_volume(), 0) << paused_before;
        EXPECT_EQ(game.engine().time().time_scale, 1) << paused_before;
        const double back_at = game.engine().time().time;
        // Of this half second only about 0.2 s counts as game time, after which the delayed pause
        // sets the scale to 0. That leaves room for the ad's check at 0.15 s; a shorter delay
        // would stop the clock before it.
        game.run_for(0.5);
        EXPECT_EQ(game.engine().time().time_scale, 0) << paused_before;
        EXPECT_NEAR(game.engine().time().time - back_at, 0.2, 0.02) << paused_before;
        m.resume();
    }

    // A finished level is not paused.
    game.object("completpnl").set_active(true);
    // Both ways into the pause are tried, the lost focus and the return from the background, since
    // each one must respect the completed panel.
    game.engine().set_focus(false);
    game.engine().set_background(true);
    game.engine().set_background(false);
    EXPECT_FALSE(active("ui/pasuepnl"));
    EXPECT_EQ(game.engine().time().time_scale, 1);
}

TEST_F(LevelManager, OkThenStart) {
    // A level without an intro, so the objective panel is already up when play returns and ok()
    // can be pressed at once.
    play(1);
    EXPECT_TRUE(active("ui/objectpnl"));
    game.component<gammanger7>("manager").ok();
    EXPECT_FALSE(active("ui/objectpnl"));
    EXPECT_TRUE(active("ui/startbtn"));
}

// Each press runs its own 1.5 s timer, and a later press does not extend an earlier one. setbelon
// at 0 s and again at 1 s still hides beltclose by 1.55 s, while beltopn, shown by setbelof at 1
// s, stays until 2.5 s and is checked at 2.55 s.
TEST_F(LevelManager, SeatBeltObjectsShowForOneAndAHalfSecondsFromEachPress) {
    play(1);
    auto& m = game.component<gammanger7>("manager");
    m.setbelon();
    game.run_for(1.0);
    m.setbelon();  // a second press within 1.5 s
    m.setbelof();
    EXPECT_FALSE(game.component<snow::Animation>("belt").enabled());
    EXPECT_TRUE(active("ui/beltclose"));
    EXPECT_TRUE(active("ui/beltopn"));
    game.run_for(0.55);
    EXPECT_FALSE(active("ui/beltclose")) << "1.5 s after the first press";
    EXPECT_TRUE(active("ui/beltopn"));
    game.run_for(1.0);
    EXPECT_FALSE(active("ui/beltopn"));
    EXPECT_FALSE(active("ui/beltclose")) << "the second run ends with it still off";
    m.setbelon();
    EXPECT_FALSE(game.component<snow::Animation>("belt").enabled()) << "nothing enables it again";
}

// Walks one game through the buttons in turn. next on level 9 leaves the number at 10, which has
// no level, so it goes to mainscen7; from level 4 it reloads gameplay with level 5.
TEST_F(LevelManager, SceneFlowOfTheButtons) {
    play(9);
    auto& m = game.component<gammanger7>("manager");
    m.pause();
    m.next();
    EXPECT_EQ(mainscen7::Levelno, 10);
    EXPECT_EQ(game.engine().listener_volume(), 1);
    game.frame();
    EXPECT_EQ(game.engine().active_scene()->name(), "mainscen7");
    EXPECT_EQ(mainscen7::Levelno, 10);
    EXPECT_FALSE(gammanger7::Instance) << "its scene is gone: a use is a missing reference";
    // The cast discards the value; what matters is that reaching through the reference throws
    // rather than reading a destroyed manager.
    EXPECT_THROW((void)gammanger7::Instance->gameplybtn, snow::MissingReference);

    mainscen7::Levelno = 4;
    game.engine().load_scene("GamePlaySnow");
    game.frame();
    // From here on the manager is reached through Instance, because m refers to the one that went
    // with its scene. Each load of gameplay brings a new manager, so a reference must not be kept
    // across a frame that applies a load.
    gammanger7::Instance->next();
    game.frame();
    EXPECT_EQ(game.engine().active_scene()->name(), "GamePlaySnow");
    EXPECT_TRUE(active("level5"));
    gammanger7::Instance->pause();
    gammanger7::Instance->restart();
    EXPECT_EQ(game.engine().listener_volume(), 1);
    game.frame();
    EXPECT_TRUE(active("level5"));
    EXPECT_EQ(mainscen7::Levelno, 5);
    gammanger7::Instance->pause();
    gammanger7::Instance->Home();
    EXPECT_EQ(game.engine().listener_volume(), 1);
    game.frame();
    EXPECT_EQ(game.engine().active_scene()->name(), "mainscen7");
    // Home asks for the load first and sets the volume after it.
    auto all = game.events();
    // The loop keeps overwriting both indexes, so they end at the last such events, the ones from
    // Home. This matters because next had already loaded mainscen7 earlier in the same log.
    int load_at = -1, volume_at = -1;
    for (int i = 0; i < static_cast<int>(all.size()); ++i) {
        if (all[i]["ev"] == "load" && all[i]["name"] == "mainscen7") load_at = i;
        if (all[i]["ev"] == "volume") volume_at = i;
    }
    EXPECT_LT(load_at, volume_at);
}

TEST_F(LevelManager, ControlSchemeButtons) {
    play(1);
    auto& m = game.component<gammanger7>("manager");
    m.Btns();
    EXPECT_EQ(snow::control_scheme(game.engine()), snow::ControlScheme::buttons);
    m.Steer();
    EXPECT_EQ(snow::control_scheme(game.engine()), snow::ControlScheme::wheel);
    auto ev = game.events("control_scheme");
    // An assertion that stops the test, so the list is not indexed when events are missing. Two
    // presses must log exactly two events, in the order pressed.
    ASSERT_EQ(ev.size(), 2u);
    EXPECT_EQ(ev[0]["value"], "buttons");
}

// 10 is the number that next leaves after the last level, so gameplay can be asked for it. Set-up
// must log one error and turn on no level.
TEST_F(LevelManager, ALevelOutsideTheTenLeavesTheSceneEmpty) {
    play(10);
    EXPECT_TRUE(game.log.contains("[level] selected level 10 is not one of 0 to 9"));
    EXPECT_EQ(game.log.error_count(), 1u);
    for (int i = 0; i < 10; ++i)
        EXPECT_FALSE(active(("level" + std::to_string(i)).c_str()));
    // Longer than the longest intro, 17 s, so a panel started by some intro would have shown by
    // now.
    game.run_for(20);
    EXPECT_FALSE(active("ui/objectpnl"));
}

}  // namespace
