// The ads scenario as the trace tells it: the start-up timeline after the SDK reports ready,
// an interstitial at each of the menu's three loading stops, and the banners of the menu and
// of the level. The scenario itself checks what the player sees; this checks when and in which
// order the game asked the network for it.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <nlohmann/json.hpp>

#include "game_binary.h"
#include "temp_dir.h"

namespace {

class AdsScenario : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        dir_ = new test::TempDir;
        auto r = test::run_game(
            {"--headless", "--script", std::string(SNOWHAUL_SCENARIO_DIR) + "/ads.scn",
             "--data-dir", (dir_->path() / "data").string(), "--trace",
             (dir_->path() / "trace.jsonl").string()},
            dir_->path());
        code_ = r.code;
        err_ = r.err;
        std::ifstream in(dir_->path() / "trace.jsonl");
        events_ = new std::vector<nlohmann::json>;
        for (std::string line; std::getline(in, line);)
            events_->push_back(nlohmann::json::parse(line));
    }
    static void TearDownTestSuite() {
        delete events_;
        delete dir_;
    }
    void SetUp() override { ASSERT_EQ(code_, 0) << err_; }

    // The `ads` events of one op, in order.
    static std::vector<nlohmann::json> ads(const std::string& op) {
        std::vector<nlohmann::json> out;
        for (auto& e : *events_)
            if (e["ev"] == "ads" && e["op"] == op) out.push_back(e);
        return out;
    }
    // Game time at which the scene of that name started (the first time).
    static double scene_start(const std::string& name) {
        for (auto& e : *events_)
            if (e["ev"] == "scene" && e["name"] == name) return e["t"].get<double>();
        ADD_FAILURE() << "no scene " << name;
        return 0;
    }

    static inline test::TempDir* dir_ = nullptr;
    static inline int code_ = -1;
    static inline std::string err_;
    static inline std::vector<nlohmann::json>* events_ = nullptr;
};

TEST_F(AdsScenario, TheFullScreenAdsLoadOnTheStartUpTimeline) {
    auto ready = ads("initialized");
    ASSERT_EQ(ready.size(), 1u);
    const double t0 = ready[0]["t"].get<double>();
    // The first request of each holder, in game time after the SDK reported ready.
    std::map<std::string, double> first;
    for (auto& e : ads("load"))
        if (e["format"] != "banner")
            first.try_emplace(e["slot"].get<std::string>(), e["t"].get<double>() - t0);
    const std::map<std::string, double> expected = {
        {"thisAppOpenAd", 0},     {"interstitialAd0", 0.5},     {"interstitialAd1", 1.0},
        {"interstitialAd2", 1.5}, {"interstitialAd3", 2.0},     {"interstitialAd4", 2.5},
        {"videoAD", 5},           {"rewardedInterstitialAD", 6}};
    ASSERT_EQ(first.size(), expected.size());
    for (auto& [slot, at] : expected) {
        // Due at that time; run by the first frame at or after it.
        EXPECT_GE(first[slot], at - 1e-9) << slot;
        EXPECT_LT(first[slot], at + 1.0 / 60 + 1e-6) << slot;
    }
    // Test ads: every request names the service's published test unit of its format.
    for (auto& e : ads("load"))
        EXPECT_TRUE(e["id"].get<std::string>().starts_with("ca-app-pub-3940256099942544/")) << e;
}

TEST_F(AdsScenario, ThreeInterstitialsOnTheWayIntoTheLevel) {
    const double menu = scene_start("mainscen7");
    const double level = scene_start("GamePlaySnow");
    int shown = 0;
    for (auto& e : ads("show")) {
        double t = e["t"].get<double>();
        if (e.value("format", "") == "interstitial" && t > menu && t < level) ++shown;
    }
    EXPECT_EQ(shown, 3);
    // Each covered the game, and each close left the app-open ad alone on the return.
    EXPECT_EQ(ads("closed").size(), 3u);
    for (auto& e : ads("show"))
        EXPECT_NE(e.value("format", ""), "app_open") << e;
}

TEST_F(AdsScenario, TheMenuAndTheLevelHaveTheirBanners) {
    const double level = scene_start("GamePlaySnow");
    std::vector<std::string> menu_banners, level_banners;
    for (auto& e : ads("create_banner"))
        (e["t"].get<double>() < level ? menu_banners : level_banners)
            .push_back(e["slot"].get<std::string>() + " " + e["size"].get<std::string>() + " " +
                       e["pos"].get<std::string>());
    EXPECT_EQ(menu_banners, (std::vector<std::string>{"bannerViewTopLeft standard top_left",
                                                      "bannerViewTopRight standard top_right"}));
    // The level keeps the top-left banner (shown again, not requested) and adds the pause
    // rectangle.
    EXPECT_EQ(
        level_banners,
        (std::vector<std::string>{"bannerViewRectangleBottomLeft medium_rectangle bottom_left"}));
    bool top_right_hidden_at_level_start = false;
    for (auto& e : ads("hide"))
        if (e["t"].get<double>() >= level && e["slot"] == "bannerViewTopRight") {
            top_right_hidden_at_level_start = true;
            break;
        }
    EXPECT_TRUE(top_right_hidden_at_level_start);
}

}  // namespace
