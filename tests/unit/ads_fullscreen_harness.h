// What the tests of the ad manager's full-screen formats share (ads_fullscreen_test.cpp,
// ads_app_open_test.cpp): the test units, the interstitial holders by slot, and a game with the
// ad manager on the scripted SDK with the steps the tests take with it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ad_manager_scene.h"
#include "ads/AdsManager.h"
#include "support.h"

namespace test {

using Format = snow::ads::Format;
using Error = snow::ads::Error;
using Units = std::vector<std::string>;
using Ids = std::vector<std::uint64_t>;

inline const std::string test_interstitial = "ca-app-pub-3940256099942544/1033173712";
inline const std::string test_rewarded_interstitial = "ca-app-pub-3940256099942544/5354046379";
inline const std::string test_rewarded = "ca-app-pub-3940256099942544/5224354917";
inline const std::string test_app_open = "ca-app-pub-3940256099942544/9257395921";
inline const std::string fill_in_app_open = "ca-app-pub-3940256099942544/3419835294";

inline constexpr double frame_dt = 1.0 / 60;

inline const std::string five_interstitials =
    R"("admobInterstitialIds": ["i0", "i1", "i2", "i3", "i4"])";

using InterstitialHolder = std::unique_ptr<snow::ads::InterstitialAd> FullScreenSlots::*;
inline const InterstitialHolder interstitial_holders[] = {
    &FullScreenSlots::interstitialAd0, &FullScreenSlots::interstitialAd1,
    &FullScreenSlots::interstitialAd2, &FullScreenSlots::interstitialAd3,
    &FullScreenSlots::interstitialAd4};

inline std::string interstitial_field(std::size_t slot) {
    return "interstitialAd" + std::to_string(slot);
}
inline std::string interstitial_load_op(std::size_t slot) {
    return "loadAdMobInterstital" + std::to_string(slot);
}

// A delayed call is due at its wake time and runs in the first frame at or after it.
inline void expect_due(double at, double due, const std::string& what) {
    EXPECT_GE(at, due - 1e-9) << what;
    EXPECT_LT(at, due + frame_dt + 1e-6) << what;
}

// One game with the ad manager of the given settings, and the steps the tests take with it.
class AdsHarness {
  public:
    explicit AdsHarness(const std::string& settings = "") {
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

}  // namespace test
