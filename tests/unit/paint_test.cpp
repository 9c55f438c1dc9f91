// The paint shop's accounts: a colour costs what it says from the coins earned and not yet
// spent, once; "coins" itself never moves; a choice of a colour not owned (a hand-edited
// file) falls back to the truck's own.
#include <gtest/gtest.h>

#include "flow/paint.h"
#include "flow/saved_state.h"
#include "platform/core/log.h"
#include "platform/core/prefs.h"
#include "temp_dir.h"

namespace {

TEST(Paint, AColourIsBoughtOnceFromTheCoinsNotYetSpent) {
    test::TempDir dir;
    snow::Log log;
    snow::PrefsStore prefs(dir.path(), log);
    saved::coins.set(prefs, 900);
    const struct {
        int colour;
        bool bought;
        std::int32_t left;
    } steps[] = {
        {0, false, 900},  // the factory red is owned from the start
        {7, false, 900},  // 1500: not enough
        {2, true, 600},   // 300
        {2, false, 600},  // owned already
        {5, false, 600},  // 900, with 600 left
        {3, true, 0},     // 600
        {1, false, 0},    // 300, none left
        {8, false, 0},    // no such colour
        {-1, false, 0},
    };
    for (const auto& s : steps) {
        EXPECT_EQ(paint::buy(prefs, s.colour), s.bought) << s.colour;
        EXPECT_EQ(paint::spendable(prefs), s.left) << s.colour;
    }
    EXPECT_EQ(saved::coins.get(prefs), 900);  // the earned total stays as the game keeps it
    EXPECT_EQ(saved::coins_spent.get(prefs), 900);
    for (int c : {0, 2, 3})
        EXPECT_TRUE(paint::owned(prefs, c)) << c;
    for (int c : {1, 4, 5, 6, 7})
        EXPECT_FALSE(paint::owned(prefs, c)) << c;
    // More coins earned later can be spent.
    saved::add_coin_reward(prefs);
    EXPECT_EQ(paint::spendable(prefs), 300);
    EXPECT_TRUE(paint::buy(prefs, 1));
}

TEST(Paint, AChoiceOfAColourNotOwnedIsTheTrucksOwn) {
    test::TempDir dir;
    snow::Log log;
    snow::PrefsStore prefs(dir.path(), log);
    saved::body_paint.set(prefs, 6);
    saved::cover_paint.set(prefs, 42);
    EXPECT_EQ(paint::body_choice(prefs), 0);
    EXPECT_EQ(paint::cover_choice(prefs), 0);
    saved::coins_spent.set(prefs, -5000);  // spent can never make coins
    EXPECT_EQ(paint::spendable(prefs), 0);
    saved::paints_owned.set(prefs, 1 << 6);
    EXPECT_EQ(paint::body_choice(prefs), 6);

    snow::Paint p;
    paint::apply(p, 0, 0);
    EXPECT_EQ(p.body.a, 0);  // the model's own
    EXPECT_EQ(p.cover.a, 0);
    paint::apply(p, 2, 4);
    EXPECT_EQ(p.body, paint::color(2));
    EXPECT_EQ(p.cover, paint::color(4));
    EXPECT_NEAR(paint::color(2).b, 0xb5 / 255.0f, 1e-6f);
}

}  // namespace
