// Saved state and scene flow: level keys, the level-completion marker, the coin reward, the
// selected level, and the splash loader.
#include <gtest/gtest.h>

#include <limits>

#include "flow/LevelLock.h"
#include "flow/saved_state.h"
#include "frontend/mainscen7.h"
#include "support.h"

namespace {

TEST(SavedState, LevelKeys) {
    struct Case {
        std::int32_t level;
        const char* key;
    };
    // The number in the key is one higher than the level: 0 gives "l1" and 9 gives "l10". Anything
    // outside 0 to 9 gives an empty key, down to the smallest 32-bit value.
    for (auto c : {Case{0, "l1"}, Case{1, "l2"}, Case{8, "l9"}, Case{9, "l10"}, Case{10, ""},
                   Case{-1, ""}, Case{std::numeric_limits<std::int32_t>::min(), ""}})
        EXPECT_EQ(saved::level_key(c.level), c.key) << c.level;
}

TEST(SavedState, CoinRewardAddsUpAndStopsAtTheTop) {
    test::TestGame game;
    saved::add_coin_reward(*game.prefs);
    saved::add_coin_reward(*game.prefs);
    // Two rewards of 300 each, starting from no saved balance.
    EXPECT_EQ(game.prefs->get_int("coins"), 600);
    // A balance near the top would wrap negative with a plain add.
    game.prefs->set_int("coins", std::numeric_limits<std::int32_t>::max() - 100);
    // The balance is 100 below the top and the reward is 300, so the plain sum would be 200 too
    // high; it stops at the maximum instead.
    saved::add_coin_reward(*game.prefs);
    EXPECT_EQ(game.prefs->get_int("coins"), std::numeric_limits<std::int32_t>::max());
    saved::add_coin_reward(*game.prefs);
    EXPECT_EQ(game.prefs->get_int("coins"), std::numeric_limits<std::int32_t>::max());
    // A float under "coins" reads as 0 for the integer read, so the reward starts from 0.
    game.prefs->set_float("coins", 12.5f);
    saved::add_coin_reward(*game.prefs);
    EXPECT_EQ(game.prefs->get_int("coins"), 300);
}

// The panel starts inactive, so the tests choose the moment its LevelLock is enabled.
const char* lock_scene = R"([
    {"name": "completpnl", "active": false, "components": [{"type": "LevelLock"}]}])";

TEST(LevelLockMarker, WritesTheKeyOfTheSelectedLevelEachTimeItIsEnabled) {
    struct Case {
        std::int32_t level;
        const char* key;  // nullptr: nothing written
    };
    for (auto c :
         {Case{0, "l1"}, Case{4, "l5"}, Case{9, "l10"}, Case{10, nullptr}, Case{-3, nullptr}}) {
        test::TestGame game;
        game.show(test::scene_json("GamePlaySnow", lock_scene));
        // Set after the game is constructed, because a new TestGame puts the level back to 0.
        mainscen7::Levelno = c.level;
        game.frame();
        EXPECT_TRUE(game.events("pref").empty()) << "inactive at scene start writes nothing";
        game.object("completpnl").set_active(true);
        if (c.key) {
            EXPECT_EQ(game.prefs->get_int(c.key), 1) << c.level;
            EXPECT_EQ(game.events("pref").size(), 1u);
        } else {
            EXPECT_TRUE(game.events("pref").empty()) << c.level;
        }
        // The marker writes on every enable, not just the first, so switching the panel off and on
        // adds a second event for the same key.
        game.object("completpnl").set_active(false);
        game.object("completpnl").set_active(true);
        if (c.key) {
            EXPECT_EQ(game.events("pref").size(), 2u) << "written again on re-enable";
        }
    }
}

TEST(LevelLockMarker, ActiveAtSceneStartWritesAtOnce) {
    test::TestGame game;
    // Has to be set before show(), since an active marker writes its key as the scene starts.
    // Level 9 gives "l10".
    mainscen7::Levelno = 9;
    game.show(test::scene_json("GamePlaySnow",
                               R"([{"name": "done", "components": [{"type": "LevelLock"}]}])"));
    EXPECT_EQ(game.prefs->get_int("l10"), 1);
}

TEST(SelectedLevel, StartsAtZeroInEveryRun) {
    {
        // This game is gone before the next one is made, so a 7 seen afterwards could only have
        // survived in the static.
        test::TestGame game;
        mainscen7::Levelno = 7;
    }
    test::TestGame next_run;
    EXPECT_EQ(mainscen7::Levelno, 0);
}

TEST(SplashLoader, OpensTheMenuAfterFourSecondsOfGameTime) {
    for (double scale : {1.0, 0.5}) {
        test::TestGame game({.real_data = true});
        game.engine().start();
        game.engine().set_time_scale(scale);
        // The scale slows game time, so at 0.5 the four seconds take 8 real ones. The scene is
        // checked at 7.9 and again at 8.1.
        double need = 4.0 / scale;
        game.run_for(need - 0.1);
        EXPECT_EQ(game.engine().active_scene()->name(), "splash") << scale;
        game.run_for(0.2);
        EXPECT_EQ(game.engine().active_scene()->name(), "mainscen7") << scale;
    }
}

TEST(SplashLoader, BackgroundTimeDoesNotCount) {
    test::TestGame game({.real_data = true});
    game.engine().start();
    game.run_for(2);
    game.engine().set_background(true);
    // If this minute counted, the menu would open at once on return.
    game.wall.store(game.wall.load() + 60);  // a minute away: no frames run
    game.frames(10);                         // the engine ignores frames while in the background
    game.engine().set_background(false);
    EXPECT_EQ(game.engine().active_scene()->name(), "splash");
    // 2 seconds before the break and 2.1 after it make 4.1, just past the four needed.
    game.run_for(2.1);
    EXPECT_EQ(game.engine().active_scene()->name(), "mainscen7");
}

}  // namespace
