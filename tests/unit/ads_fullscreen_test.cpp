// The ad manager's full-screen formats on the scripted SDK: the five interstitial slots with
// their staggered reloads, the rewarded interstitial and the rewarded ad, and an ad of each
// kind on screen while its holder reloads (the app-open ad's own cases:
// ads_app_open_test.cpp).
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ads_fullscreen_harness.h"

namespace {

using Format = snow::ads::Format;
using Error = snow::ads::Error;
using Units = std::vector<std::string>;
using Ids = std::vector<std::uint64_t>;
using Harness = test::AdsHarness;
using test::ad_events;
using test::call;
using test::expect_due;
using test::five_interstitials;
using test::interstitial_field;
using test::interstitial_holders;
using test::interstitial_load_op;
using test::test_interstitial;
using test::test_rewarded;
using test::test_rewarded_interstitial;

// ---------------------------------------------------------------- interstitials

TEST(AdsInterstitials, TheLoadStepOfASlotPicksItsUnit) {
    struct Case {
        std::string settings;
        std::size_t slot;
        std::optional<std::string> unit;  // none: the slot is not requested
    };
    const Case cases[] = {
        {five_interstitials, 3, "i3"},
        {R"("admobInterstitialIds": ["i0", "i1"])", 1, "i1"},
        {R"("admobInterstitialIds": ["i0", "i1"])", 2, std::nullopt},
        {R"("admobInterstitialIds": [])", 0, std::nullopt},
        {R"("ShowTestAds": true, "admobInterstitialIds": ["i0"])", 0, test_interstitial},
        {R"("ShowTestAds": true)", 4, test_interstitial},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings + " slot " + std::to_string(c.slot));
        Harness h(c.settings);
        call(*h.ads, interstitial_load_op(c.slot));
        auto events = ad_events(h.game, "load");
        if (!c.unit) {
            EXPECT_TRUE(h.game.ads.calls.empty());
            EXPECT_TRUE(events.empty());
            continue;
        }
        EXPECT_EQ(h.game.ads.ops("load"), Units{*c.unit + " interstitial"});
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0]["slot"], interstitial_field(c.slot));
        EXPECT_EQ(events[0]["id"], *c.unit);
        // The completion lands in this slot and no other.
        h.complete(Format::interstitial);
        for (std::size_t i = 0; i < std::size(interstitial_holders); ++i)
            EXPECT_EQ(static_cast<bool>(h.ads->full_screen().*interstitial_holders[i]), i == c.slot)
                << i;
    }
}

TEST(AdsInterstitials, TheLoadStepDestroysTheHeldAdAndAFailedLoadLeavesTheSlotEmpty) {
    struct Failure {
        const char* name;
        std::optional<Error> error;
        bool with_ad;
    };
    for (const Failure& f : {Failure{"an error", Error{3, "no fill"}, true},
                             Failure{"neither ad nor error", std::nullopt, false}}) {
        SCOPED_TRACE(f.name);
        Harness h(five_interstitials);
        const std::uint64_t held = h.load_interstitial(2);
        ASSERT_NE(held, 0u);
        h.game.ads.calls.clear();
        test::call(*h.ads, "loadAdMobInterstital2");
        EXPECT_EQ(h.calls_on("destroy", "interstitial"), Ids{held});
        EXPECT_FALSE(h.ads->full_screen().interstitialAd2)
            << "cleared before the new request completes";
        EXPECT_EQ(h.loads(Format::interstitial), Units{"i2"});
        h.complete(Format::interstitial, f.error, f.with_ad);
        EXPECT_FALSE(h.ads->full_screen().interstitialAd2);
        EXPECT_TRUE(h.game.ads.live("interstitial").empty()) << "the destroyed ad is released";
        EXPECT_EQ(h.game.ads.pending(Format::interstitial), 0u) << "no retry";
        h.ads->showAdmobInterstitial();
        EXPECT_TRUE(h.calls_on("show", "interstitial").empty());
    }
}

TEST(AdsInterstitials, EveryCompletionWithAnAdIsStored) {
    Harness h(five_interstitials);
    // Two requests out for one slot: each completion takes the holder in turn.
    test::call(*h.ads, "loadAdMobInterstital1");
    test::call(*h.ads, "loadAdMobInterstital1");
    ASSERT_EQ(h.game.ads.pending(Format::interstitial), 2u);
    h.complete(Format::interstitial);
    ASSERT_TRUE(h.ads->full_screen().interstitialAd1);
    const std::uint64_t first = h.ads->full_screen().interstitialAd1->id();
    h.complete(Format::interstitial);
    ASSERT_TRUE(h.ads->full_screen().interstitialAd1);
    const std::uint64_t second = h.ads->full_screen().interstitialAd1->id();
    EXPECT_NE(second, first);
    EXPECT_EQ(ad_events(h.game, "loaded").size(), 2u);
    EXPECT_EQ(h.game.ads.live("interstitial"), Ids{second}) << "the earlier ad is let go";
    // The stored ad carries the handlers.
    h.impression(second);
    EXPECT_TRUE(h.ads->isAdAlreadyShowing);
}

TEST(AdsInterstitials, AShowTakesTheLowestReadySlotThenReloadsEverySlot) {
    struct Case {
        const char* name;
        std::vector<std::size_t> loaded;
        std::vector<std::size_t> spent;  // held, but the SDK says they cannot be shown
        std::optional<std::size_t> shown;
    };
    const Case cases[] = {
        {"slots 0 and 2 ready", {0, 2}, {}, 0},
        {"none ready", {}, {}, std::nullopt},
        {"only slot 3 ready", {3}, {}, 3},
        {"slot 1 spent, slot 4 ready", {1, 4}, {1}, 4},
        {"only a spent slot", {1}, {1}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h(five_interstitials);
        Ids held(5, 0);
        for (std::size_t slot : c.loaded)
            held[slot] = h.load_interstitial(slot);
        for (std::size_t slot : c.spent)
            h.game.ads.set_can_show(held[slot], false);
        h.game.ads.calls.clear();

        const double t0 = h.now();
        h.ads->showAdmobInterstitial();
        EXPECT_EQ(h.calls_on("show", "interstitial"), c.shown ? Ids{held[*c.shown]} : Ids{});
        EXPECT_TRUE(h.loads(Format::interstitial).empty()) << "the reloads are staggered";
        h.game.run_for(3);

        // Every slot is requested anew, slot i at (i + 1) * 0.5 s; a slot that holds a ready
        // ad destroys it just before. The shown ad is on screen: it goes when it closes.
        EXPECT_EQ(h.loads(Format::interstitial), (Units{"i0", "i1", "i2", "i3", "i4"}));
        auto requested = h.timeline("load", Format::interstitial, t0);
        ASSERT_EQ(requested.size(), 5u);
        for (std::size_t i = 0; i < 5; ++i) {
            EXPECT_EQ(requested[i].first, interstitial_field(i));
            expect_due(requested[i].second, 0.5 * static_cast<double>(i + 1), requested[i].first);
        }
        Ids destroyed_ids;
        std::vector<std::size_t> destroyed_slots;
        for (std::size_t i = 0; i < 5; ++i)
            if (held[i] && c.shown != i) {
                destroyed_ids.push_back(held[i]);
                destroyed_slots.push_back(i);
            }
        EXPECT_EQ(h.calls_on("destroy", "interstitial"), destroyed_ids);
        auto destroyed = h.timeline("destroy", Format::interstitial, t0);
        ASSERT_EQ(destroyed.size(), destroyed_slots.size());
        for (std::size_t k = 0; k < destroyed.size(); ++k) {
            EXPECT_EQ(destroyed[k].first, interstitial_field(destroyed_slots[k]));
            expect_due(destroyed[k].second, 0.5 * static_cast<double>(destroyed_slots[k] + 1),
                       destroyed[k].first);
        }
        for (auto holder : interstitial_holders)
            EXPECT_FALSE(h.ads->full_screen().*holder);
        EXPECT_EQ(h.game.ads.live("interstitial"), c.shown ? Ids{held[*c.shown]} : Ids{});
        if (c.shown) {
            h.closed(held[*c.shown]);
            destroyed_ids.push_back(held[*c.shown]);
            EXPECT_EQ(h.calls_on("destroy", "interstitial"), destroyed_ids);
            h.game.frame();
            EXPECT_TRUE(h.game.ads.live("interstitial").empty());
        }
    }
}

TEST(AdsInterstitials, AOneEntryListOnlyEverLoadsSlotZero) {
    Harness h(R"("admobInterstitialIds": ["only"])");
    h.ads->showAdmobInterstitial();
    h.game.run_for(3);
    EXPECT_EQ(h.loads(Format::interstitial), Units{"only"});
    h.complete(Format::interstitial);
    ASSERT_TRUE(h.ads->full_screen().interstitialAd0);
    const std::uint64_t id = h.ads->full_screen().interstitialAd0->id();
    h.ads->showAdmobInterstitial();
    EXPECT_EQ(h.calls_on("show", "interstitial"), Ids{id});
    h.impression(id);
    h.closed(id);
    h.game.run_for(3);
    EXPECT_EQ(h.loads(Format::interstitial), (Units{"only", "only", "only"}));
    for (auto& e : ad_events(h.game, "load"))
        EXPECT_EQ(e["slot"], "interstitialAd0");
}

TEST(AdsInterstitials, TheCloseRequestsItsSlotAtOnceAndTheStaggerAgain) {
    for (std::size_t slot = 0; slot < 5; ++slot) {
        SCOPED_TRACE(interstitial_field(slot));
        Harness h(five_interstitials);
        const std::uint64_t id = h.load_interstitial(slot);
        h.ads->wentToBackground = true;
        h.game.ads.calls.clear();

        const double t0 = h.now();
        h.ads->showAdmobInterstitial();
        EXPECT_EQ(h.calls_on("show", "interstitial"), Ids{id});
        h.impression(id);
        EXPECT_TRUE(h.ads->isAdAlreadyShowing);
        EXPECT_TRUE(h.ads->wentToBackground);
        h.closed(id);
        const double closed_at = h.now() - t0;
        EXPECT_FALSE(h.ads->isAdAlreadyShowing);
        EXPECT_FALSE(h.ads->wentToBackground);
        EXPECT_EQ(h.calls_on("destroy", "interstitial"), Ids{id});
        EXPECT_EQ(h.loads(Format::interstitial), Units{"i" + std::to_string(slot)});
        h.game.run_for(3);

        std::vector<double> requests;
        for (auto& [field, at] : h.timeline("load", Format::interstitial, t0))
            if (field == interstitial_field(slot)) requests.push_back(at);
        ASSERT_EQ(requests.size(), 2u);
        EXPECT_NEAR(requests[0], closed_at, 1e-9) << "the close requests at once";
        expect_due(requests[1], 0.5 * static_cast<double>(slot + 1), "the staggered reload");
        EXPECT_TRUE(h.game.ads.live("interstitial").empty()) << "the closed ad is released";
    }
}

// ---------------------------------------------------------------- rewarded formats

struct RewardedFormat {
    const char* name;
    Format format;
    const char* kind;  // the SDK object's kind
    const char* field;
    const char* load_op;
    const char* show_op;
    std::string test_unit;
    std::string unit;  // the scene's
    std::function<snow::ads::FullScreenAd*(AdsManager&)> held;
};
const RewardedFormat rewarded_formats[] = {
    {"rewarded", Format::rewarded, "rewarded", "videoAD", "LoadVideoAD", "ShowAdmobRewardedVideoAd",
     test_rewarded, "rv",
     [](AdsManager& m) -> snow::ads::FullScreenAd* { return m.full_screen().videoAD.get(); }},
    {"rewarded interstitial", Format::rewarded_interstitial, "rewarded_interstitial",
     "rewardedInterstitialAD", "loadAdmobRewardedInterstitial", "ShowAdmobRewardedInterstitial",
     test_rewarded_interstitial, "ri",
     [](AdsManager& m) -> snow::ads::FullScreenAd* {
         return m.full_screen().rewardedInterstitialAD.get();
     }},
};
const std::string rewarded_units =
    R"("admobRewardedVideoID": "rv", "admobRewardedInterstitialID": "ri")";

TEST(AdsRewarded, TheLoadPicksTheUnitAndReplacesTheHeldAd) {
    for (const RewardedFormat& f : rewarded_formats) {
        for (bool test_ads : {false, true}) {
            SCOPED_TRACE(std::string(f.name) + (test_ads ? ", test ads" : ""));
            Harness h(rewarded_units + R"(, "ShowTestAds": )" + (test_ads ? "true" : "false"));
            const std::string& unit = test_ads ? f.test_unit : f.unit;
            call(*h.ads, f.load_op);
            auto events = ad_events(h.game, "load");
            ASSERT_EQ(events.size(), 1u);
            EXPECT_EQ(events[0]["slot"], f.field);
            EXPECT_EQ(events[0]["id"], unit);
            h.complete(f.format);
            ASSERT_NE(f.held(*h.ads), nullptr);
            const std::uint64_t first = f.held(*h.ads)->id();

            call(*h.ads, f.load_op);
            EXPECT_EQ(h.calls_on("destroy", f.kind), Ids{first});
            EXPECT_EQ(f.held(*h.ads), nullptr);
            EXPECT_EQ(h.loads(f.format), (Units{unit, unit}));
        }
    }
}

TEST(AdsRewarded, AShowBeforeTheLoadRequestsOneAndTheCloseRequestsTheNext) {
    for (const RewardedFormat& f : rewarded_formats) {
        SCOPED_TRACE(f.name);
        Harness h(rewarded_units);
        call(*h.ads, f.show_op);
        EXPECT_TRUE(h.calls_on("show", f.kind).empty());
        EXPECT_EQ(h.loads(f.format), Units{f.unit});
        h.complete(f.format);
        ASSERT_NE(f.held(*h.ads), nullptr);
        const std::uint64_t id = f.held(*h.ads)->id();

        call(*h.ads, f.show_op);
        EXPECT_EQ(h.calls_on("show", f.kind), Ids{id});
        EXPECT_EQ(h.loads(f.format).size(), 1u) << "a ready ad is shown, not replaced";
        h.ads->wentToBackground = true;
        h.impression(id);
        EXPECT_TRUE(h.ads->isAdAlreadyShowing);
        h.closed(id);
        EXPECT_FALSE(h.ads->isAdAlreadyShowing);
        EXPECT_FALSE(h.ads->wentToBackground);
        EXPECT_EQ(h.calls_on("destroy", f.kind), Ids{id});
        EXPECT_EQ(h.loads(f.format), (Units{f.unit, f.unit}));
        EXPECT_EQ(f.held(*h.ads), nullptr);
        h.game.frame();  // the closed ad goes once its handler has returned
        EXPECT_TRUE(h.game.ads.live(f.kind).empty());
    }
}

TEST(AdsRewarded, TheReadyCheckReplacesOnlyASpentAd) {
    struct Case {
        const char* name;
        std::optional<Error> load_error;
        bool can_show;
        bool ready;
        bool starts_load;
    };
    for (const Case& c : {Case{"after a failed load", Error{3, "no fill"}, true, false, false},
                          Case{"a spent ad", std::nullopt, false, false, true},
                          Case{"a ready ad", std::nullopt, true, true, false}}) {
        SCOPED_TRACE(c.name);
        Harness h(rewarded_units);
        test::call(*h.ads, "LoadVideoAD");
        h.complete(Format::rewarded, c.load_error);
        const std::uint64_t id =
            h.ads->full_screen().videoAD ? h.ads->full_screen().videoAD->id() : 0;
        if (!c.can_show) h.game.ads.set_can_show(id, false);

        EXPECT_EQ(h.ads->full_screen().CheckIfAdmobRewardedVideoIsReady(), c.ready);
        EXPECT_EQ(h.loads(Format::rewarded).size(), c.starts_load ? 2u : 1u);
        EXPECT_EQ(h.calls_on("destroy", "rewarded"), c.starts_load ? Ids{id} : Ids{});
    }
}

TEST(AdsRewarded, TheCombinedShowPrefersTheRewardedAd) {
    struct Case {
        bool rewarded_ready, rewarded_interstitial_ready;
        std::string shown;        // the kind shown, or empty
        Units at_once;            // rewarded loads the show requests
        bool interstitial_later;  // the rewarded interstitial requested 1 s later
    };
    const Case cases[] = {
        {false, false, "", {"rv"}, true},
        {true, false, "rewarded", {}, false},
        {false, true, "rewarded_interstitial", {"rv"}, false},
        {true, true, "rewarded", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.rewarded_ready ? "rewarded ready" : "rewarded not ready") +
                     (c.rewarded_interstitial_ready ? ", rewarded interstitial ready" : ""));
        Harness h(rewarded_units);
        if (c.rewarded_ready) {
            test::call(*h.ads, "LoadVideoAD");
            h.complete(Format::rewarded);
        }
        if (c.rewarded_interstitial_ready) {
            test::call(*h.ads, "loadAdmobRewardedInterstitial");
            h.complete(Format::rewarded_interstitial);
        }
        h.game.ads.calls.clear();
        EXPECT_EQ(h.ads->full_screen().CheckIfAdmobRewardVideoRewardInterIsLoaded(),
                  c.rewarded_ready || c.rewarded_interstitial_ready);
        EXPECT_TRUE(h.game.ads.calls.empty()) << "asking loads nothing";

        const double t0 = h.now();
        test::call(*h.ads, "ShowAdmobRewardVideoRewardInter");
        for (const char* kind : {"rewarded", "rewarded_interstitial"})
            EXPECT_EQ(h.calls_on("show", kind).size(), c.shown == kind ? 1u : 0u) << kind;
        EXPECT_EQ(h.loads(Format::rewarded), c.at_once);
        EXPECT_TRUE(h.loads(Format::rewarded_interstitial).empty());
        h.game.run_for(1.5);
        auto later = h.timeline("load", Format::rewarded_interstitial, t0);
        ASSERT_EQ(later.size(), c.interstitial_later ? 1u : 0u);
        if (c.interstitial_later) {
            EXPECT_EQ(h.loads(Format::rewarded_interstitial), Units{"ri"});
            expect_due(later[0].second, 1.0, "the rewarded interstitial");
        }
        EXPECT_EQ(h.loads(Format::rewarded), c.at_once) << "nothing more later";
    }
}
// ---------------------------------------------------------------- the ad on screen

// A full-screen ad is on screen from its show to its close. Frames may run under it (the app
// back in the foreground under the ad), and a load step of its holder may run then: the
// stagger that its show started, or a ready check that finds the shown ad spent.
struct OnScreenCase {
    const char* name;
    Format format;
    const char* kind;
    const char* field;
    std::function<std::uint64_t(Harness&)> show;  // loads and shows the ad; returns its id
    std::function<void(Harness&, std::uint64_t)> reload;
    std::function<snow::ads::FullScreenAd*(AdsManager&)> held;
};

const OnScreenCase on_screen_cases[] = {
    {"interstitial, the stagger's reload", Format::interstitial, "interstitial", "interstitialAd0",
     [](Harness& h) {
         const std::uint64_t id = h.load_interstitial(0);
         h.ads->showAdmobInterstitial();
         return id;
     },
     [](Harness& h, std::uint64_t) { h.game.run_for(0.6); },
     [](AdsManager& m) -> snow::ads::FullScreenAd* {
         return m.full_screen().interstitialAd0.get();
     }},
    {"rewarded, the ready check", Format::rewarded, "rewarded", "videoAD",
     [](Harness& h) {
         test::call(*h.ads, "LoadVideoAD");
         h.complete(Format::rewarded);
         const std::uint64_t id = h.ads->full_screen().videoAD->id();
         test::call(*h.ads, "ShowAdmobRewardedVideoAd");
         return id;
     },
     [](Harness& h, std::uint64_t id) {
         h.game.ads.set_can_show(id, false);
         EXPECT_FALSE(h.ads->full_screen().CheckIfAdmobRewardedVideoIsReady());
     },
     [](AdsManager& m) -> snow::ads::FullScreenAd* { return m.full_screen().videoAD.get(); }},
    {"rewarded interstitial, a second show", Format::rewarded_interstitial, "rewarded_interstitial",
     "rewardedInterstitialAD",
     [](Harness& h) {
         test::call(*h.ads, "loadAdmobRewardedInterstitial");
         h.complete(Format::rewarded_interstitial);
         const std::uint64_t id = h.ads->full_screen().rewardedInterstitialAD->id();
         test::call(*h.ads, "ShowAdmobRewardedInterstitial");
         return id;
     },
     [](Harness& h, std::uint64_t id) {
         h.game.ads.set_can_show(id, false);
         test::call(*h.ads, "ShowAdmobRewardedInterstitial");
     },
     [](AdsManager& m) -> snow::ads::FullScreenAd* {
         return m.full_screen().rewardedInterstitialAD.get();
     }},
};

TEST(AdsOnScreen, TheCloseOfTheAdOnScreenCountsAfterItsHolderWasReloaded) {
    for (const OnScreenCase& c : on_screen_cases) {
        SCOPED_TRACE(c.name);
        Harness h(R"("showAppOpenAd": true, "appOpenAdID": "ao", )" + five_interstitials + ", " +
                  rewarded_units);
        const std::uint64_t app_open = h.load_app_open();
        const std::uint64_t id = c.show(h);
        ASSERT_EQ(h.calls_on("show", c.kind), Ids{id});
        h.impression(id);
        ASSERT_TRUE(h.ads->isAdAlreadyShowing);
        h.ads->wentToBackground = true;
        h.game.ads.calls.clear();

        // The holder asks for its next ad; the one on screen stays until it closes.
        c.reload(h, id);
        EXPECT_EQ(h.loads(c.format).size(), 1u);
        EXPECT_EQ(c.held(*h.ads), nullptr);
        EXPECT_TRUE(h.calls_on("destroy", c.kind).empty()) << "not while it is on screen";
        EXPECT_EQ(h.game.ads.live(c.kind), Ids{id});
        h.complete(c.format);
        ASSERT_NE(c.held(*h.ads), nullptr);
        const std::uint64_t next = c.held(*h.ads)->id();
        EXPECT_TRUE(h.ads->isAdAlreadyShowing) << "the ad is still on screen";

        h.closed(id);
        EXPECT_FALSE(h.ads->isAdAlreadyShowing);
        EXPECT_FALSE(h.ads->wentToBackground);
        // The close's own load step replaces the next ad, as after any close.
        EXPECT_EQ(h.calls_on("destroy", c.kind), (Ids{id, next}));
        EXPECT_EQ(h.loads(c.format).size(), 2u);
        h.game.frame();  // the closed ad goes once its handler has returned
        EXPECT_TRUE(h.game.ads.live(c.kind).empty());
        // Nothing on screen now: the next return shows the app-open ad.
        h.leave_and_return();
        h.game.run_for(0.3);
        EXPECT_EQ(h.calls_on("show", "app_open"), Ids{app_open});
    }
}

}  // namespace
