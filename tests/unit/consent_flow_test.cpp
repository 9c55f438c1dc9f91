// The consent flow and the analytics start-up as they run in the game: the splash's consent
// manager starting the ads (or taking the fallback scene), the stand-alone consent form loop,
// the analytics dependency check on its worker thread, and a decision kept across two runs of
// the game binary.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <optional>
#include <thread>

#include "ad_manager_scene.h"
#include "ads/AdsManager.h"
#include "ads/GDPRScript.h"
#include "ads/PrivacyOptions.h"
#include "game_binary.h"
#include "support.h"

namespace {

using snow::consent::Region;
using snow::consent::Status;

// Polls `done` until it holds, running `step` in between, for at most 20 s of real time: what it
// waits for happens on another thread.
template <class Done, class Step>
bool within_real_time(Done done, Step step) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= until) return false;
        step();
    }
    return true;
}

std::string active(test::TestGame& game) {
    return game.engine().active_scene()->name();
}

// Runs frames of no game time, so the splash's own 4 s timer stands still, until `scene` is
// active; at most two: one for a consent completion to reach the game through the main-thread
// queue, one for the background load it asks for to land (at the first frame after).
bool await_scene(test::TestGame& game, const std::string& scene) {
    for (int i = 0; i < 2 && active(game) != scene; ++i)
        game.frame(0);
    return active(game) == scene;
}

void run_to(test::TestGame& game, double time) {
    while (game.engine().time().time < time)
        game.frame();
}

std::vector<nlohmann::json> async_loads(test::TestGame& game) {
    std::vector<nlohmann::json> out;
    for (auto& e : game.events("load"))
        if (e.value("async", false)) out.push_back(e);
    return out;
}

// Where in the whole trace the first event that `match` picks is; -1 if none.
template <class Match>
long position(const std::vector<nlohmann::json>& events, Match match) {
    for (std::size_t i = 0; i < events.size(); ++i)
        if (match(events[i])) return static_cast<long>(i);
    return -1;
}

std::vector<std::string> consent_ops(test::TestGame& game, std::size_t from = 0) {
    std::vector<std::string> out;
    auto events = game.events("consent");
    for (std::size_t i = from; i < events.size(); ++i)
        out.push_back(events[i]["op"]);
    return out;
}

int consent_errors(test::TestGame& game) {
    int n = 0;
    for (auto& l : game.log.lines())
        n += l.level == snow::LogLevel::error && l.text.starts_with("[consent]");
    return n;
}

// The game on its real data, on a device with enough memory unless told otherwise. The splash
// starts the analytics check too, whose worker thread writes to the trace: here it ends in its
// error line, its last act, and start() waits for that before the test reads the trace.
struct RealGame {
    explicit RealGame(Region region, std::int32_t memory_mb = 4096) {
        game.backend.memory_mb = memory_mb;
        game.consent->set_region(region);
        game.analytics->force_status(snow::analytics::DependencyStatus::unavailable_other);
    }
    // The first frame, and the analytics check over.
    void start() {
        game.engine().start();
        game.frame();
        ASSERT_TRUE(within_real_time(
            [this] { return game.log.contains("Could not resolve all Firebase dependencies"); },
            [] { std::this_thread::yield(); }));
    }
    test::TestGame game{{.real_data = true}};
};

// ---------------------------------------------------------------- the splash's consent manager

struct Answer {
    double at;  // game time
    bool accept;
};
struct FlowCase {
    const char* what;
    Region region;
    std::optional<Answer> answer;
    bool ads;  // the ads SDK is initialised
};

TEST(UmpManager, StartsTheAdsOnlyOnceConsentAllows) {
    for (const FlowCase& c : {
             FlowCase{"outside the EEA nothing is asked", Region::other, {}, true},
             FlowCase{"accepted on the splash", Region::eea, Answer{1, true}, true},
             FlowCase{"refused on the splash", Region::eea, Answer{1, false}, false},
             // The menu opens at 4 s whatever the form is doing; its answer still counts.
             FlowCase{"accepted once the menu is up", Region::eea, Answer{5, true}, true},
             FlowCase{"refused once the menu is up", Region::eea, Answer{5, false}, false},
         }) {
        SCOPED_TRACE(c.what);
        RealGame g(c.region);
        test::TestGame& game = g.game;
        g.start();
        run_to(game, 0.249);  // a quarter of a second
        EXPECT_TRUE(game.ads.ops("initialize").empty()) << "not before a quarter of a second";
        game.frames(5);
        EXPECT_EQ(game.ads.ops("initialize").size(), c.region == Region::other ? 1u : 0u);
        EXPECT_EQ(game.consent->form_open(), c.region == Region::eea);
        if (c.answer) {
            run_to(game, c.answer->at);
            EXPECT_EQ(active(game), c.answer->at > 4 ? "mainscen7" : "splash");
            ASSERT_TRUE(game.consent->form_open());
            ASSERT_TRUE(game.consent->answer(c.answer->accept));
            game.frames(3);
        }
        EXPECT_EQ(game.ads.ops("initialize").size(), c.ads ? 1u : 0u);
        run_to(game, 6);
        EXPECT_EQ(active(game), "mainscen7");
        EXPECT_EQ(game.ads.ops("initialize").size(), c.ads ? 1u : 0u);
        EXPECT_TRUE(async_loads(game).empty()) << "no fallback";
        EXPECT_EQ(consent_errors(game), 0);
    }
}

enum class Breaks { update, form_load, open_form_on_menu };
struct ErrorCase {
    const char* what;
    Region region;
    Breaks breaks;
    const char* error;    // the line logged after "[consent] "
    bool fallback_first;  // the fallback is asked for before the error is logged
    const char* next;     // the scene the fallback brings
};

TEST(UmpManager, AnErrorTakesTheFallbackScene) {
    for (const ErrorCase& c : {
             ErrorCase{"the update fails", Region::other, Breaks::update,
                       "the consent information could not be updated", true, "mainscen7"},
             ErrorCase{"the form does not load", Region::eea, Breaks::form_load,
                       "the consent form could not be loaded", false, "mainscen7"},
             // The splash is gone: the fallback is the scene after the menu.
             ErrorCase{"the open form breaks under the menu", Region::eea,
                       Breaks::open_form_on_menu, "the consent form stopped working", false,
                       "GamePlaySnow"},
         }) {
        SCOPED_TRACE(c.what);
        RealGame g(c.region);
        test::TestGame& game = g.game;
        if (c.breaks == Breaks::update) game.consent->fail_next_update();
        if (c.breaks == Breaks::form_load) game.consent->fail_next_form();
        g.start();
        run_to(game, 0.249);  // a quarter of a second
        game.frames(5);
        if (c.breaks == Breaks::open_form_on_menu) {
            run_to(game, 4.1);
            ASSERT_EQ(active(game), "mainscen7");
            ASSERT_TRUE(game.consent->form_open());
            game.consent->fail_next_form();
        }
        ASSERT_TRUE(await_scene(game, c.next)) << "found " << active(game);

        const std::string line = std::string("[consent] ") + c.error;
        auto events = game.events();
        long logged = position(events, [&](auto& e) {
            return e["ev"] == "log" && e["level"] == "error" && e["msg"] == line;
        });
        long fallback =
            position(events, [](auto& e) { return e["ev"] == "load" && e.value("async", false); });
        ASSERT_GE(logged, 0) << line;
        ASSERT_GE(fallback, 0);
        EXPECT_EQ(fallback < logged, c.fallback_first);
        auto loads = async_loads(game);
        ASSERT_EQ(loads.size(), 1u);
        EXPECT_EQ(loads[0]["index"], game.engine().build().index_of(c.next));
        auto scenes = game.events("scene");
        EXPECT_EQ(scenes.back()["name"], c.next);
        EXPECT_EQ(scenes.back()["f"], loads[0]["f"].get<int>() + 1)
            << "the frame after the request";
        if (c.breaks != Breaks::open_form_on_menu) {
            auto timer = [](auto& e) {
                return e["ev"] == "load" && e.value("name", "") == "mainscen7";
            };
            EXPECT_EQ(position(events, timer), -1)
                << "the menu came through the fallback, not the splash's timer";
        }
        EXPECT_TRUE(game.ads.ops("initialize").empty());
    }
}

// An information update slower than the splash's 4 s answers under the menu: the flow goes on
// from there, to the form where one is asked and then to the ads.
TEST(UmpManager, AnUpdateAnsweredAfterTheSplashStillStartsTheAds) {
    for (const FlowCase& c : {
             FlowCase{"outside the EEA", Region::other, {}, true},
             FlowCase{"accepted in the EEA", Region::eea, Answer{7, true}, true},
             FlowCase{"refused in the EEA", Region::eea, Answer{7, false}, false},
         }) {
        SCOPED_TRACE(c.what);
        RealGame g(c.region);
        test::TestGame& game = g.game;
        game.consent->set_update_latency(5);
        g.start();
        // The service answers as the device's clock passes its time, before each frame.
        auto run_pumped_to = [&game](double time) {
            while (game.engine().time().time < time) {
                game.consent->pump(game.wall.load());
                game.frame();
            }
        };
        run_pumped_to(5);
        EXPECT_EQ(active(game), "mainscen7");
        EXPECT_EQ(game.consent->status(), Status::unknown) << "not answered yet";
        EXPECT_TRUE(game.ads.ops("initialize").empty());
        run_pumped_to(5.5);
        EXPECT_NE(game.consent->status(), Status::unknown);
        EXPECT_EQ(game.consent->form_open(), c.region == Region::eea);
        if (c.answer) {
            run_pumped_to(c.answer->at);
            ASSERT_TRUE(game.consent->answer(c.answer->accept));
            game.frames(3);
        }
        EXPECT_EQ(game.ads.ops("initialize").size(), c.ads ? 1u : 0u);
        EXPECT_EQ(active(game), "mainscen7");
        EXPECT_TRUE(async_loads(game).empty()) << "no fallback";
        EXPECT_EQ(consent_errors(game), 0);
    }
}

TEST(UmpManager, OnALowMemoryDeviceTheAdsStartUpTakesTheFallback) {
    // The shipped splash stops ads below 2048 MB.
    RealGame g(Region::other, 2047);
    test::TestGame& game = g.game;
    g.start();
    run_to(game, 0.249);
    game.frames(5);
    EXPECT_EQ(consent_ops(game),
              (std::vector<std::string>{"updated", "load_and_show_if_required"}));
    ASSERT_TRUE(await_scene(game, "mainscen7"));
    EXPECT_LT(game.engine().time().time, 1.0) << "long before the splash's own 4 s";
    auto loads = async_loads(game);
    ASSERT_EQ(loads.size(), 1u);
    EXPECT_EQ(game.events("scene").back()["f"], loads[0]["f"].get<int>() + 1);
    EXPECT_TRUE(game.log.contains("[ads] low-memory device: ads are off"));
    EXPECT_TRUE(game.ads.calls.empty());
}

// The fallback's background load lands at a defined frame, so a script that takes it plays
// the same every time: the same trace, but for the wall-clock stamps and the lines of the
// analytics check, which completes on a worker thread of its own.
TEST(ConsentFallback, TheSameScriptGivesTheSameTraceEveryTime) {
    const std::string into_level_1 =
        "wait-until 6 scene mainscen7\nclick play_button\nwait-until 8 active modepnl\n"
        "click career_button\nwait-until 8 active levlpnl\nclick level_button_1\n"
        "wait-until 8 scene GamePlaySnow\nwait 3\nexpect scene GamePlaySnow\n";
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string script;
    };
    for (const Case& c : {Case{"the low-memory gate", {"--device-ram", "1024"}, into_level_1},
                          Case{"a consent error", {}, "consent fail update\n" + into_level_1}}) {
        SCOPED_TRACE(c.what);
        test::TempDir dir;
        std::ofstream(dir.path() / "s.scn") << c.script;
        std::optional<std::vector<std::string>> first;
        for (int run = 0; run < 20; ++run) {
            SCOPED_TRACE(testing::Message() << "run " << run);
            std::filesystem::remove_all(dir.path() / "data");
            auto args = c.args;
            args.insert(args.end(), {"--headless", "--script", (dir.path() / "s.scn").string(),
                                     "--data-dir", (dir.path() / "data").string(), "--trace",
                                     (dir.path() / "trace.jsonl").string()});
            auto r = test::run_game(args, dir.path());
            ASSERT_EQ(r.code, 0) << r.err;
            std::vector<std::string> events;
            std::ifstream in(dir.path() / "trace.jsonl");
            for (std::string line; std::getline(in, line);) {
                auto j = nlohmann::json::parse(line);
                if (j["ev"] == "analytics") continue;
                if (j["ev"] == "log" &&
                    (j["msg"] == "Dependicies Found" ||
                     j["msg"].get<std::string>().starts_with("Could not resolve")))
                    continue;
                j.erase("u");
                events.push_back(j.dump());
            }
            if (!first) {
                first = events;
                continue;
            }
            ASSERT_EQ(events.size(), first->size());
            for (std::size_t i = 0; i < events.size(); ++i)
                ASSERT_EQ(events[i], (*first)[i]) << "event " << i;
        }
    }
}

// ---------------------------------------------------------------- the stand-alone form loop

// A scene with the form loop, and an ad manager that it must leave alone.
const std::string privacy_scene =
    test::scene_json("privacy", R"([{"name": "Ads", "components": [{"type": "AdsManager"}]},
                   {"name": "Privacy", "components": [{"type": "GDPRScript"}]}])");

// The player decides through the service's own flow, before the form loop exists.
void decide(test::TestGame& game, bool accept) {
    game.consent->set_region(Region::eea);
    game.consent->request_info_update(
        {}, [&game](auto) { game.consent->load_and_show_form_if_required([](auto) {}); });
    game.frames(2);
    ASSERT_TRUE(game.consent->answer(accept));
    game.frames(1);
    // The loop's debug settings put the device in the EEA.
    game.consent->set_region(Region::other);
}

enum class Inject { none, update, form };
enum class Then { nothing, accept, refuse, form_breaks };
struct LoopCase {
    const char* what;
    std::optional<bool> decided;  // an earlier decision
    Inject inject;                // before the loop starts
    Then then;                    // once the loop has settled
    std::vector<std::string> ops;
    const char* error;  // after "[consent] ", or none
    bool form_kept;
};

TEST(GDPRScript, ShowsTheFormWhileConsentIsRequired) {
    const std::vector<std::string> shown = {"updated", "load_form", "show_form", "form_open"};
    auto then = [&shown](std::vector<std::string> more) {
        auto ops = shown;
        ops.insert(ops.end(), more.begin(), more.end());
        return ops;
    };
    for (const LoopCase& c : {
             LoopCase{"accepted earlier",
                      true,
                      Inject::none,
                      Then::nothing,
                      {"updated", "load_form"},
                      nullptr,
                      true},
             LoopCase{"refused earlier",
                      false,
                      Inject::none,
                      Then::nothing,
                      {"updated", "load_form"},
                      nullptr,
                      true},
             LoopCase{"accepted now",
                      {},
                      Inject::none,
                      Then::accept,
                      then({"accepted", "load_form"}),
                      nullptr,
                      true},
             LoopCase{"refused now",
                      {},
                      Inject::none,
                      Then::refuse,
                      then({"refused", "load_form"}),
                      nullptr,
                      true},
             LoopCase{"the update fails",
                      {},
                      Inject::update,
                      Then::nothing,
                      {"update_failed"},
                      "the consent information could not be updated",
                      false},
             LoopCase{"the form does not load",
                      {},
                      Inject::form,
                      Then::nothing,
                      {"updated", "load_form", "form_failed"},
                      "the consent form could not be loaded",
                      false},
             LoopCase{"the open form breaks",
                      {},
                      Inject::none,
                      Then::form_breaks,
                      then({"form_failed"}),
                      "the consent form stopped working",
                      true},
         }) {
        SCOPED_TRACE(c.what);
        test::TestGame game;
        if (c.decided) decide(game, *c.decided);
        const std::size_t before = game.events("consent").size();
        if (c.inject == Inject::update) game.consent->fail_next_update();
        if (c.inject == Inject::form) game.consent->fail_next_form();
        game.show(privacy_scene);
        game.frames(4);
        if (c.then != Then::nothing) {
            ASSERT_TRUE(game.consent->form_open());
            EXPECT_EQ(game.consent->status(), Status::required);
            if (c.then == Then::form_breaks)
                game.consent->fail_next_form();
            else
                ASSERT_TRUE(game.consent->answer(c.then == Then::accept));
            game.frames(4);
        }
        EXPECT_EQ(consent_ops(game, before), c.ops);
        EXPECT_FALSE(game.consent->form_open());
        EXPECT_EQ(game.component<GDPRScript>("Privacy")._consentForm != nullptr, c.form_kept);
        if (c.error) {
            EXPECT_TRUE(game.log.contains(std::string("[consent] ") + c.error));
        } else {
            EXPECT_EQ(game.log.error_count(), 0u);
        }
        EXPECT_TRUE(game.ads.calls.empty());
        EXPECT_TRUE(game.events("load").empty());
    }
}

// ---------------------------------------------------------------- the privacy options

// The menu's PRIVACY button, and an ad manager holding an ad of every format, with a rewarded
// interstitial still on its way, when the player answers the form.
class PrivacyOptionsAnswer : public ::testing::Test {
  protected:
    void SetUp() override {
        game.show(test::scene_json("menu", R"([
            {"name": "Ads", "components": [{"type": "AdsManager", "showAppOpenAd": true,
             "appOpenAdID": "ao", "admobBannerIds": ["b"], "admobInterstitialIds": ["i0"],
             "admobRewardedVideoID": "rv", "admobRewardedInterstitialID": "ri"}]},
            {"name": "Privacy", "components": [{"type": "PrivacyOptions"}]}])"));
        ads = &game.component<AdsManager>("Ads");
        // Outside the EEA: ads may be requested once the update has answered.
        game.consent->request_info_update({}, [](auto) {});
        game.frame();
        ASSERT_TRUE(game.consent->can_request_ads());
        ads->showAdMobBannerTopLeft();
        game.ads.banner_loaded(ads->banners().bannerViewTopLeft->id());
        test::call(*ads, "loadAdMobInterstital0");
        test::call(*ads, "LoadVideoAD");
        test::call(*ads, "LoadAppOpenAd");
        test::call(*ads, "loadAdmobRewardedInterstitial");
        for (Format f : {Format::interstitial, Format::rewarded, Format::app_open})
            ASSERT_TRUE(game.ads.complete(f));
        game.frame();
        ASSERT_TRUE(ads->banners().bannerViewTopLeftShowing);
        ASSERT_TRUE(ads->full_screen().interstitialAd0);
        ASSERT_TRUE(ads->full_screen().videoAD);
        ASSERT_TRUE(ads->app_open().thisAppOpenAd);
    }
    void answer(bool accept) {
        game.component<PrivacyOptions>("Privacy").ShowPrivacyOptionsForm();
        ASSERT_TRUE(game.consent->answer(accept));
        game.frame();
    }
    // Every way the game asks for an ad, and the time for the delayed loads to run.
    void ask_for_every_format() {
        ads->showAdMobBannerTopLeft();
        ads->showAdmobInterstitial();
        test::call(*ads, "ShowAdmobRewardVideoRewardInter");
        test::call(*ads, "ShowAdmobRewardedInterstitial");
        test::call(*ads, "LoadAppOpenAd");
        game.engine().set_background(true);
        game.engine().set_background(false);
        game.run_for(3);
    }

    // Calls of `op` on (or loads of) objects of `kind`.
    std::size_t calls(const std::string& op, const std::string& kind) const {
        return static_cast<std::size_t>(
            std::count_if(game.ads.calls.begin(), game.ads.calls.end(),
                          [&](auto& c) { return c.op == op && c.detail == kind; }));
    }

    using Format = snow::ads::Format;
    test::TestGame game;
    AdsManager* ads = nullptr;
};

TEST_F(PrivacyOptionsAnswer, ARefusalDropsEveryAdAndAsksForNoneUntilConsentIsBack) {
    game.ads.calls.clear();
    answer(false);
    ASSERT_FALSE(game.consent->can_request_ads());
    for (const char* kind : {"banner", "interstitial", "rewarded", "app_open"})
        EXPECT_EQ(calls("destroy", kind), 1u) << kind;
    auto slot = ads->banners().slot_state("bannerViewTopLeft");
    ASSERT_TRUE(slot);
    EXPECT_FALSE(slot->view || slot->loaded || slot->showing);
    EXPECT_FALSE(ads->full_screen().interstitialAd0);
    EXPECT_FALSE(ads->full_screen().videoAD);
    EXPECT_FALSE(ads->app_open().thisAppOpenAd);
    // The ad that was on its way when the player refused is not kept either.
    ASSERT_TRUE(game.ads.complete(Format::rewarded_interstitial));
    game.frames(2);
    EXPECT_FALSE(ads->full_screen().rewardedInterstitialAD);
    for (const char* kind :
         {"banner", "interstitial", "rewarded", "rewarded_interstitial", "app_open"})
        EXPECT_TRUE(game.ads.live(kind).empty()) << kind;

    game.ads.calls.clear();
    ask_for_every_format();
    EXPECT_TRUE(game.ads.calls.empty()) << game.ads.calls.size() << " calls";
    EXPECT_FALSE(ads->full_screen().CheckIfAdmobRewardVideoRewardInterIsLoaded());

    // Consent given back: the game's next asks are requested again.
    answer(true);
    ask_for_every_format();
    EXPECT_EQ(game.ads.ops("create_banner").size(), 1u);
    for (const char* format : {"interstitial", "rewarded", "rewarded_interstitial", "app_open"})
        EXPECT_GE(calls("load", format), 1u) << format;
}

// ---------------------------------------------------------------- analytics

struct AnalyticsCase {
    std::optional<snow::analytics::DependencyStatus> forced;  // else the data directory decides
    const char* line;
    snow::LogLevel level;
    bool started;  // "Game_Started" is logged
};

TEST(AnalyticsStartUp, LogsTheGameStartOnceTheDependenciesAreThere) {
    using snow::analytics::DependencyStatus;
    for (const AnalyticsCase& c : {
             AnalyticsCase{{}, "Dependicies Found", snow::LogLevel::info, true},
             AnalyticsCase{DependencyStatus::unavailable_permission,
                           "Could not resolve all Firebase dependencies: UnavailablePermission",
                           snow::LogLevel::error, false},
             AnalyticsCase{DependencyStatus::unavailable_updating,
                           "Could not resolve all Firebase dependencies: UnavailableUpdating",
                           snow::LogLevel::error, false},
         }) {
        SCOPED_TRACE(c.line);
        test::TestGame game;
        const auto file = game.user_dir() / "analytics.jsonl";
        game.analytics->force_status(c.forced);
        game.show(test::scene_json(
            "boot",
            R"([{"name": "Analytics", "components": [{"type": "FireBaseCustomScript"}]}])"));
        game.frame();
        // The continuation ends on its own, with the game running on.
        auto started_lines = [&file] {
            int n = 0;
            std::ifstream in(file);
            for (std::string l; std::getline(in, l);)
                n += l.find("\"event\":\"Game_Started\"") != std::string::npos;
            return n;
        };
        ASSERT_TRUE(within_real_time(
            [&] { return game.log.contains(c.line) && (!c.started || started_lines() > 0); },
            [] { std::this_thread::yield(); }));
        game.analytics.reset();  // joins the check: the trace is complete

        int matching = 0;
        for (auto& l : game.log.lines()) {
            if (l.text != c.line) continue;
            EXPECT_EQ(l.level, c.level);
            ++matching;
        }
        EXPECT_EQ(matching, 1);
        EXPECT_EQ(game.log.contains("Dependicies Found"), c.started);
        EXPECT_EQ(started_lines(), c.started ? 1 : 0);
        std::vector<std::string> events;
        for (auto& e : game.events("analytics"))
            events.push_back(e["event"]);
        EXPECT_EQ(events, c.started ? std::vector<std::string>{"Game_Started"}
                                    : std::vector<std::string>{});
    }
}

// ---------------------------------------------------------------- two runs of the game binary

// One data directory that two runs of the game share.
class ConsentAcrossRuns : public ::testing::Test {
  protected:
    test::Run play(const std::string& text) {
        auto script = dir.path() / "s.scn";
        std::ofstream(script) << text;
        return test::run_game({"--headless", "--script", script.string(), "--data-dir",
                               data().string(), "--trace", trace().string()},
                              dir.path());
    }
    std::filesystem::path data() const { return dir.path() / "data"; }
    std::filesystem::path trace() const { return dir.path() / "trace.jsonl"; }
    std::vector<std::string> consent_ops() const {
        std::vector<std::string> out;
        std::ifstream in(trace());
        for (std::string line; std::getline(in, line);) {
            auto j = nlohmann::json::parse(line);
            if (j["ev"] == "consent") out.push_back(j["op"]);
        }
        return out;
    }
    test::TempDir dir;
};

TEST_F(ConsentAcrossRuns, TheFirstRunAsksAndTheSecondRemembers) {
    // The build's region is "other": the scripts move the device to the EEA before the
    // consent manager's first step.
    auto first = play(
        "consent region eea\nwait 0.5\nexpect consent required\n"
        "consent answer accept\nwait 0.1\nexpect consent obtained\n");
    ASSERT_EQ(first.code, 0) << first.err;
    auto asked = consent_ops();
    EXPECT_NE(std::find(asked.begin(), asked.end(), "form_open"), asked.end());
    EXPECT_TRUE(std::filesystem::exists(data() / "consent.json"));

    auto second = play(
        "consent region eea\nwait 0.5\nexpect consent obtained\n"
        "consent answer accept\n");
    EXPECT_EQ(second.code, 1);
    EXPECT_NE(second.err.find("s.scn:4: no consent form is open to accept"), std::string::npos)
        << second.err;
    auto again = consent_ops();
    EXPECT_EQ(std::find(again.begin(), again.end(), "form_open"), again.end());
}

}  // namespace
