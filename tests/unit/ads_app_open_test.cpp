// The ad manager's app-open ad on the scripted SDK: its unit, its loads and failures, the
// background round trip that shows it and the banners it takes down and brings back.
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
using test::fill_in_app_open;
using test::test_app_open;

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

}  // namespace
