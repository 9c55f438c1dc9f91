// The ad manager's full-screen formats on the scripted SDK: the five interstitial slots with
// their staggered reloads, the rewarded interstitial and the rewarded ad, and the app-open ad
// with the background round trip and the banners it takes down and brings back.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ad_manager_scene.h"
#include "ads/AdsManager.h"
#include "support.h"

namespace {

using Format = snow::ads::Format;
using Error = snow::ads::Error;
using Units = std::vector<std::string>;
using Ids = std::vector<std::uint64_t>;

const std::string test_interstitial = "ca-app-pub-3940256099942544/1033173712";
const std::string test_rewarded_interstitial = "ca-app-pub-3940256099942544/5354046379";
const std::string test_rewarded = "ca-app-pub-3940256099942544/5224354917";
const std::string test_app_open = "ca-app-pub-3940256099942544/9257395921";
const std::string fill_in_app_open = "ca-app-pub-3940256099942544/3419835294";

constexpr double frame_dt = 1.0 / 60;

const std::string five_interstitials = R"("admobInterstitialIds": ["i0", "i1", "i2", "i3", "i4"])";

using InterstitialHolder = std::unique_ptr<snow::ads::InterstitialAd> FullScreenSlots::*;
const InterstitialHolder interstitial_holders[] = {
    &FullScreenSlots::interstitialAd0, &FullScreenSlots::interstitialAd1,
    &FullScreenSlots::interstitialAd2, &FullScreenSlots::interstitialAd3,
    &FullScreenSlots::interstitialAd4};

std::string interstitial_field(std::size_t slot) {
    return "interstitialAd" + std::to_string(slot);
}
std::string interstitial_load_op(std::size_t slot) {
    return "loadAdMobInterstital" + std::to_string(slot);
}

using test::ad_events;
using test::call;
using test::manager_scene;

// A delayed call is due at its wake time and runs in the first frame at or after it.
void expect_due(double at, double due, const std::string& what) {
    EXPECT_GE(at, due - 1e-9) << what;
    EXPECT_LT(at, due + frame_dt + 1e-6) << what;
}

// One game with the ad manager of the given settings, and the steps the tests take with it.
class Harness {
  public:
    explicit Harness(const std::string& settings = "") {
        game.show(manager_scene("splash", settings));
        ads = &game.component<AdsManager>("Ads");
    }

    double now() { return game.engine().time().time; }

    // The units the SDK was asked to load for `format`, oldest first.
    Units loads(Format format) {
        Units out;
        for (auto& c : game.ads.calls)
            if (c.op == "load" && c.detail == snow::ads::to_string(format)) out.push_back(c.target);
        return out;
    }
    // The objects of one kind that an object call ("show", "hide", "destroy") went to.
    Ids calls_on(const std::string& op, const std::string& kind) {
        Ids out;
        for (auto& c : game.ads.calls)
            if (c.op == op && c.detail == kind) out.push_back(std::stoull(c.target));
        return out;
    }
    // (slot, game time since `since`) of the full-screen `ads` events of `op` and `format`.
    std::vector<std::pair<std::string, double>> timeline(const std::string& op, Format format,
                                                         double since) {
        std::vector<std::pair<std::string, double>> out;
        for (auto& e : ad_events(game, op)) {
            double t = e["t"].get<double>();
            if (e.value("format", "") == snow::ads::to_string(format) && t >= since - 1e-9)
                out.emplace_back(e.value("slot", ""), t - since);
        }
        return out;
    }

    // Completes the oldest pending load of `format` and runs the frame that delivers it.
    void complete(Format format, std::optional<Error> error = std::nullopt, bool with_ad = true) {
        ASSERT_TRUE(game.ads.complete(format, std::move(error), with_ad))
            << snow::ads::to_string(format);
        game.frame();
    }
    void impression(std::uint64_t id) {
        game.ads.impression(id);
        game.frame();
    }
    void closed(std::uint64_t id) {
        game.ads.closed(id);
        game.frame();
    }

    // Runs slot `slot`'s load step and completes it with an ad; returns the ad's id.
    std::uint64_t load_interstitial(std::size_t slot) {
        call(*ads, interstitial_load_op(slot));
        complete(Format::interstitial);
        const auto& held = ads->full_screen().*interstitial_holders[slot];
        return held ? held->id() : 0;
    }

    // A banner slot asked for and loaded: on screen, as far as the manager knows.
    void banner_on_screen(const char* show_op, std::unique_ptr<snow::ads::BannerView>& view) {
        call(*ads, show_op);
        ASSERT_TRUE(view);
        game.ads.banner_loaded(view->id());
        game.frame();
    }

    // Requests an app-open ad and completes it; returns its id.
    std::uint64_t load_app_open() {
        test::call(*ads, "LoadAppOpenAd");
        complete(Format::app_open);
        return ads->app_open().thisAppOpenAd ? ads->app_open().thisAppOpenAd->id() : 0;
    }
    // The player leaves the game and comes back; returns the game time of the return.
    double leave_and_return() {
        game.engine().set_background(true);
        game.engine().set_background(false);
        return now();
    }

    test::TestGame game;
    AdsManager* ads = nullptr;
};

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

// ---------------------------------------------------------------- app-open ad

const std::string app_open_settings =
    R"("showAppOpenAd": true, "appOpenAdID": "ao", "admobBannerIds": ["b"],
       "admobInterstitialIds": ["i0"])";

TEST(AdsAppOpen, TestAdsRequestTheTestUnitNotTheFillIn) {
    struct Case {
        std::string settings;
        std::string unit;
    };
    const Case cases[] = {
        {R"(, "ShowTestAds": true)", test_app_open},
        {R"(, "ShowTestAds": true, "appOpenAdID": "ao")", test_app_open},
        {R"(, "appOpenAdID": "ao")", "ao"},
        {"", fill_in_app_open},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings);
        Harness h(R"("showAppOpenAd": true)" + c.settings);
        h.ads->InitializeAdmob();
        h.game.ads.finish_initialize();
        h.game.frame();
        auto events = ad_events(h.game, "load");
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0]["slot"], "thisAppOpenAd");
        EXPECT_EQ(events[0]["id"], c.unit);
        EXPECT_EQ(h.loads(Format::app_open), Units{c.unit});
    }
}

TEST(AdsAppOpen, AFailedLoadGoesToTheErrorLog) {
    struct Case {
        const char* name;
        std::optional<Error> error;
        bool with_ad;
        std::string line;
    };
    const Case cases[] = {
        {"an error", Error{2, "no fill"}, true,
         "[ads] app-open ad failed to load: no fill (code 2)"},
        {"no ad", std::nullopt, false, "[ads] app-open ad failed to load: no ad"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h(app_open_settings);
        test::call(*h.ads, "LoadAppOpenAd");
        h.complete(Format::app_open, c.error, c.with_ad);
        EXPECT_FALSE(h.ads->app_open().thisAppOpenAd);
        EXPECT_EQ(h.game.ads.pending(Format::app_open), 0u) << "no retry";
        auto lines = h.game.log.lines();
        ASSERT_EQ(h.game.log.error_count(), 1u);
        bool found = false;
        for (auto& line : lines)
            found |= line.level == snow::LogLevel::error && line.text == c.line;
        EXPECT_TRUE(found) << c.line;
    }
}

TEST(AdsAppOpen, AReturnShowsTheAdAndItsCloseBringsBackWhatWasShowing) {
    for (bool hidden_before : {false, true}) {
        SCOPED_TRACE(hidden_before ? "top-left hidden before" : "top-left showing");
        Harness h(app_open_settings);
        h.banner_on_screen("showAdMobBannerTopLeft", h.ads->banners().bannerViewTopLeft);
        if (hidden_before) test::call(*h.ads, "hideAdmobTopLeftBanner");
        h.ads->showAdMobBannerTop();  // requested, never loaded: not on screen
        const std::uint64_t top_left = h.ads->banners().bannerViewTopLeft->id();
        const std::uint64_t id = h.load_app_open();
        h.game.ads.calls.clear();
        const Ids showing = hidden_before ? Ids{} : Ids{top_left};

        const double back = h.leave_and_return();
        EXPECT_TRUE(h.ads->wentToBackground);
        h.game.run_for(0.1);
        EXPECT_TRUE(h.calls_on("show", "app_open").empty()) << "not before 0.15 s";
        h.game.run_for(0.1);
        EXPECT_EQ(h.calls_on("show", "app_open"), Ids{id});
        auto shown = h.timeline("show", Format::app_open, back);
        ASSERT_EQ(shown.size(), 1u);
        expect_due(shown[0].second, 0.15, "the app-open ad");
        EXPECT_EQ(h.calls_on("hide", "banner"), showing);
        EXPECT_EQ(h.ads->banners().bannerViewTopLeftShowing, !hidden_before) << "the flags stay";

        h.impression(id);
        EXPECT_TRUE(h.ads->isShowingAppOpenAd);
        // A return while it is on screen shows nothing more.
        h.leave_and_return();
        h.game.run_for(0.3);
        EXPECT_EQ(h.calls_on("show", "app_open"), Ids{id});
        EXPECT_TRUE(h.loads(Format::app_open).empty());

        h.closed(id);
        EXPECT_FALSE(h.ads->wentToBackground);
        EXPECT_FALSE(h.ads->isShowingAppOpenAd);
        EXPECT_FALSE(h.ads->app_open().thisAppOpenAd);
        EXPECT_EQ(h.calls_on("show", "banner"), showing);
        EXPECT_TRUE(h.calls_on("destroy", "app_open").empty()) << "a closed ad is dropped";
        EXPECT_EQ(h.loads(Format::app_open), Units{"ao"});
        h.game.frame();  // the closed ad goes once its handler has returned
        EXPECT_TRUE(h.game.ads.live("app_open").empty());
    }
}

TEST(AdsAppOpen, TwoQuickReturnsCheckOnceAfterTheSecond) {
    Harness h(app_open_settings);
    const std::uint64_t id = h.load_app_open();
    h.leave_and_return();
    h.game.run_for(0.1);
    const double second = h.leave_and_return();
    h.game.run_for(0.5);
    EXPECT_EQ(h.calls_on("show", "app_open"), Ids{id});
    auto shown = h.timeline("show", Format::app_open, second);
    ASSERT_EQ(shown.size(), 1u);
    expect_due(shown[0].second, 0.15, "the check after the second return");
}

TEST(AdsAppOpen, AReturnWithoutAnAdRequestsOneAndTheNextReturnShowsIt) {
    struct Case {
        const char* name;
        std::function<void(Harness&)> before;
        bool destroys;
    };
    const Case cases[] = {
        {"never requested", [](Harness&) {}, false},
        {"a failed load",
         [](Harness& h) {
             test::call(*h.ads, "LoadAppOpenAd");
             h.complete(Format::app_open, Error{3, "no fill"});
         },
         false},
        {"a spent ad", [](Harness& h) { h.game.ads.set_can_show(h.load_app_open(), false); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h(app_open_settings);
        c.before(h);
        h.banner_on_screen("showAdMobBannerTopLeft", h.ads->banners().bannerViewTopLeft);
        h.game.ads.calls.clear();
        h.leave_and_return();
        h.game.run_for(0.3);
        EXPECT_TRUE(h.calls_on("show", "app_open").empty());
        EXPECT_TRUE(h.calls_on("hide", "banner").empty());
        EXPECT_EQ(h.loads(Format::app_open), Units{"ao"});
        EXPECT_EQ(h.calls_on("destroy", "app_open").size(), c.destroys ? 1u : 0u);
        h.complete(Format::app_open);
        ASSERT_TRUE(h.ads->app_open().thisAppOpenAd);
        const std::uint64_t id = h.ads->app_open().thisAppOpenAd->id();

        h.leave_and_return();
        h.game.run_for(0.3);
        EXPECT_EQ(h.calls_on("show", "app_open"), Ids{id});
        EXPECT_EQ(h.calls_on("hide", "banner"), Ids{h.ads->banners().bannerViewTopLeft->id()});
        EXPECT_EQ(h.loads(Format::app_open).size(), 1u);
    }
}

TEST(AdsAppOpen, AReturnOpensNoAdWithTheSettingOffOrAfterAnInterstitial) {
    enum class Interstitial { none, on_screen, closed_while_away };
    struct Case {
        const char* name;
        bool setting;
        Interstitial interstitial;
    };
    const Case cases[] = {
        {"the setting off", false, Interstitial::none},
        {"an interstitial still on screen", true, Interstitial::on_screen},
        {"an interstitial closed while away", true, Interstitial::closed_while_away},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h(app_open_settings);
        h.ads->showAppOpenAd = c.setting;
        const std::uint64_t app_open = h.load_app_open();
        std::uint64_t interstitial = 0;
        if (c.interstitial != Interstitial::none) {
            interstitial = h.load_interstitial(0);
            h.ads->showAdmobInterstitial();
            h.impression(interstitial);
        }
        h.game.ads.calls.clear();

        // An interstitial takes the player away; its close arrives with the return.
        h.game.engine().set_background(true);
        EXPECT_TRUE(h.ads->wentToBackground);
        if (c.interstitial == Interstitial::closed_while_away) h.game.ads.closed(interstitial);
        h.game.engine().set_background(false);
        h.game.run_for(0.3);
        EXPECT_TRUE(h.calls_on("show", "app_open").empty());
        EXPECT_TRUE(h.loads(Format::app_open).empty());
        const bool closed = c.interstitial == Interstitial::closed_while_away;
        EXPECT_EQ(h.ads->isAdAlreadyShowing, c.interstitial == Interstitial::on_screen);
        EXPECT_EQ(h.ads->wentToBackground, !closed);
        ASSERT_TRUE(h.ads->app_open().thisAppOpenAd);

        if (closed) {
            // The ad was there all along: the player's next return shows it.
            h.leave_and_return();
            h.game.run_for(0.3);
            EXPECT_EQ(h.calls_on("show", "app_open"), Ids{app_open});
        }
    }
}

TEST(AdsAppOpen, AFailedShowDropsTheAdAndRequestsNothing) {
    Harness h(app_open_settings);
    h.banner_on_screen("showAdMobBannerTopLeft", h.ads->banners().bannerViewTopLeft);
    const std::uint64_t top_left = h.ads->banners().bannerViewTopLeft->id();
    const std::uint64_t id = h.load_app_open();
    h.game.ads.calls.clear();
    h.leave_and_return();
    h.game.run_for(0.3);
    ASSERT_EQ(h.calls_on("show", "app_open"), Ids{id});
    EXPECT_EQ(h.calls_on("hide", "banner"), Ids{top_left});

    h.game.ads.failed_to_show(id);
    h.game.frame();
    EXPECT_FALSE(h.ads->app_open().thisAppOpenAd);
    EXPECT_FALSE(h.ads->isShowingAppOpenAd);
    EXPECT_TRUE(h.ads->wentToBackground) << "only a close clears it";
    EXPECT_EQ(h.calls_on("show", "banner"), Ids{top_left});
    EXPECT_TRUE(h.calls_on("destroy", "app_open").empty());
    EXPECT_TRUE(h.loads(Format::app_open).empty());
    h.game.frame();
    EXPECT_TRUE(h.game.ads.live("app_open").empty());
    // The next return asks for a new one.
    h.leave_and_return();
    h.game.run_for(0.3);
    EXPECT_EQ(h.loads(Format::app_open), Units{"ao"});
}

TEST(AdsAppOpen, ALoadDestroysTheHeldAdAndLeavesTheOneOnScreenUntilItCloses) {
    for (bool on_screen : {false, true}) {
        SCOPED_TRACE(on_screen ? "on screen" : "held, not shown");
        Harness h(app_open_settings);
        h.banner_on_screen("showAdMobBannerTopLeft", h.ads->banners().bannerViewTopLeft);
        const std::uint64_t top_left = h.ads->banners().bannerViewTopLeft->id();
        const std::uint64_t id = h.load_app_open();
        if (on_screen) {
            h.leave_and_return();
            h.game.run_for(0.3);
            ASSERT_EQ(h.calls_on("show", "app_open"), Ids{id});
            h.impression(id);
            ASSERT_TRUE(h.ads->isShowingAppOpenAd);
        }
        h.game.ads.calls.clear();

        test::call(*h.ads, "LoadAppOpenAd");
        EXPECT_EQ(h.calls_on("destroy", "app_open"), on_screen ? Ids{} : Ids{id});
        EXPECT_FALSE(h.ads->app_open().thisAppOpenAd);
        EXPECT_EQ(h.ads->isShowingAppOpenAd, on_screen) << "until the ad on screen closes";
        EXPECT_TRUE(h.calls_on("show", "banner").empty());
        EXPECT_EQ(h.loads(Format::app_open), Units{"ao"});
        // A destroyed ad reports nothing more; the one on screen reports its close.
        h.closed(id);
        EXPECT_FALSE(h.ads->wentToBackground);
        EXPECT_FALSE(h.ads->isShowingAppOpenAd);
        EXPECT_EQ(h.calls_on("show", "banner"), on_screen ? Ids{top_left} : Ids{});
        EXPECT_EQ(h.calls_on("destroy", "app_open"), Ids{id});
        EXPECT_EQ(h.loads(Format::app_open).size(), on_screen ? 2u : 1u) << "a close reloads";

        h.complete(Format::app_open);
        ASSERT_TRUE(h.ads->app_open().thisAppOpenAd);
        const std::uint64_t next = h.ads->app_open().thisAppOpenAd->id();
        h.game.ads.calls.clear();
        h.leave_and_return();
        h.game.run_for(0.3);
        EXPECT_EQ(h.calls_on("show", "app_open"), Ids{next}) << "a later return shows the next ad";
        EXPECT_EQ(h.calls_on("hide", "banner"), Ids{top_left});
    }
}

TEST(AdsAppOpen, ACheckUnderTheShownAdReplacesItAndLeavesItOnScreen) {
    Harness h(app_open_settings);
    h.banner_on_screen("showAdMobBannerTopLeft", h.ads->banners().bannerViewTopLeft);
    const std::uint64_t top_left = h.ads->banners().bannerViewTopLeft->id();
    const std::uint64_t shown = h.load_app_open();
    h.leave_and_return();
    h.game.run_for(0.3);
    ASSERT_EQ(h.calls_on("show", "app_open"), Ids{shown});
    h.impression(shown);
    // The app is back under the ad, and the SDK no longer offers the shown ad for showing.
    h.game.ads.set_can_show(shown, false);
    h.game.ads.calls.clear();

    h.leave_and_return();
    h.game.run_for(0.3);
    EXPECT_TRUE(h.calls_on("show", "app_open").empty());
    EXPECT_EQ(h.loads(Format::app_open), Units{"ao"}) << "the next ad is asked for";
    EXPECT_TRUE(h.calls_on("destroy", "app_open").empty()) << "not while it is on screen";
    EXPECT_TRUE(h.ads->isShowingAppOpenAd);
    EXPECT_TRUE(h.calls_on("show", "banner").empty()) << "the banners stay under the ad";
    h.complete(Format::app_open);
    ASSERT_TRUE(h.ads->app_open().thisAppOpenAd);
    const std::uint64_t fresh = h.ads->app_open().thisAppOpenAd->id();

    // A later check while the first ad is still up shows nothing over it.
    h.leave_and_return();
    h.game.run_for(0.3);
    EXPECT_TRUE(h.calls_on("show", "app_open").empty());
    EXPECT_TRUE(h.ads->app_open().thisAppOpenAd);

    h.closed(shown);
    EXPECT_FALSE(h.ads->isShowingAppOpenAd);
    EXPECT_FALSE(h.ads->wentToBackground);
    EXPECT_EQ(h.calls_on("show", "banner"), Ids{top_left});
    // The destroy that the check's load step held back comes now; the close reloads, as after
    // any close, which replaces the fresh ad.
    EXPECT_EQ(h.calls_on("destroy", "app_open"), (Ids{shown, fresh}));
    EXPECT_EQ(h.loads(Format::app_open), (Units{"ao", "ao"}));
    h.complete(Format::app_open);
    ASSERT_TRUE(h.ads->app_open().thisAppOpenAd);
    const std::uint64_t next = h.ads->app_open().thisAppOpenAd->id();
    h.leave_and_return();
    h.game.run_for(0.3);
    EXPECT_EQ(h.calls_on("show", "app_open"), Ids{next});
    EXPECT_EQ(h.game.ads.live("app_open"), Ids{next});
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
