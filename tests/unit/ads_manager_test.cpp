// The ad manager's core and its banners on the scripted SDK: the singleton, the low-memory gate,
// the fill-in identifiers, the start-up timeline, the 25 banner slots with their rotation, flags
// and hide groups, the scene ad trigger, a build without an SDK, and notifications fired from
// many threads at once.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <random>
#include <thread>

#include "ad_manager_scene.h"
#include "ads/AdsManager.h"
#include "ads/BannerAds.h"
#include "support.h"

namespace {

using Format = snow::ads::Format;

// Google's public sample units. The banner one is what a banner request is expected to carry when
// its entry is empty, when the list is empty, or when ShowTestAds is on; the tests below compare
// against it.
const std::string test_banner = "ca-app-pub-3940256099942544/6300978111";
const std::string test_interstitial = "ca-app-pub-3940256099942544/1033173712";

using test::ad_events;
using test::call;
using test::manager_scene;

// Keeps the order of the events, so comparing the result with a list checks the sequence as well
// as the set. An event without a slot gives an empty string instead of throwing.
std::vector<std::string> slots_of(const std::vector<nlohmann::json>& events) {
    std::vector<std::string> out;
    out.reserve(events.size());
    for (auto& e : events)
        out.push_back(e.value("slot", ""));
    return out;
}

// Each test gets its own fixture object and therefore its own game. A test must call make() before
// it touches ads, which is null until then.
class AdsBanners : public ::testing::Test {
  protected:
    // The settings are a fragment of JSON members without the outer braces, placed among the
    // manager's fields in the scene. An empty string leaves the scene's defaults.
    void make(const std::string& settings = "") {
        game.show(manager_scene("splash", settings));
        ads = &game.component<AdsManager>("Ads");
    }
    // Loads whatever the slot's view is and runs the notification.
    void load_banner(std::unique_ptr<snow::ads::BannerView>& view) {
        // A fatal assertion only returns from this helper, not from the calling test. It keeps the
        // null view from being dereferenced, and the caller's own checks still run afterwards.
        ASSERT_TRUE(view);
        // The notification only takes effect when a frame delivers it, so both steps are needed
        // before a test may look at the loaded and showing flags.
        game.ads.banner_loaded(view->id());
        game.frame();
    }
    // Counts over the whole recording, so a test that calls this repeatedly sees running totals
    // unless it clears game.ads.calls.
    std::size_t calls(const std::string& op) { return game.ads.ops(op).size(); }

    test::TestGame game;
    AdsManager* ads = nullptr;
};

// ---------------------------------------------------------- the 25 slots, as the text has them

// The slots' rows as the ad manager makes them (BannerSlotTable.h); what each kind and
// position must request is spelled out here.
const char* size_text(BannerSlots::Kind kind) {
    switch (kind) {
        case BannerSlots::Kind::standard:
            return "standard";
        case BannerSlots::Kind::rectangle:
            return "medium_rectangle";
        case BannerSlots::Kind::full_adaptive:
            return "adaptive_full_width";
        case BannerSlots::Kind::custom_adaptive:
            return "adaptive_500";
        case BannerSlots::Kind::smart:
            return "smart";
    }
    // Reached only for a value outside the enumerators above. The switch has no default label, so
    // a compiler that warns about unhandled enumerators can point here when a kind is added.
    return "";
}

// One slot described by data: the operation that shows it, the texts its request must carry, and
// pointers to its three members. Writing banners().*row.view reaches the member in a live object,
// so one loop can check every slot without naming it.
struct SlotRow {
    const char* show_op;
    const char* field;
    const char* size;
    const char* pos;
    std::unique_ptr<snow::ads::BannerView> BannerSlots::*view;
    bool BannerSlots::*loaded;
    bool BannerSlots::*showing;
};
// Turns one entry of the slot list into a SlotRow. The name TopLeft, for example, yields the text
// "bannerViewTopLeft" and the members bannerViewTopLeft, bannerViewTopLeftLoaded and
// bannerViewTopLeftShowing. A slot whose members break this naming pattern does not compile.
#define SNOWHAUL_SLOT_TEST_ROW(name, id, kind, position, op) \
    SlotRow{#op,                                             \
            "bannerView" #name,                              \
            size_text(BannerSlots::Kind::kind),              \
            #position,                                       \
            &BannerSlots::bannerView##name,                  \
            &BannerSlots::bannerView##name##Loaded,          \
            &BannerSlots::bannerView##name##Showing},
// Follows the manager's own list, so an added slot joins the loops below by itself. The literal
// totals of 25 and the hide groups are written out by hand and need changing along with it.
const SlotRow slot_rows[] = {SNOWHAUL_BANNER_SLOTS(SNOWHAUL_SLOT_TEST_ROW)};
#undef SNOWHAUL_SLOT_TEST_ROW

// ---------------------------------------------------------------- core

TEST(AdsCore, ALaterDuplicateRemovesItselfAtTheEndOfTheFrame) {
    // Both scenes carry a manager, and only the one in b turns on ShowTestAds. That difference
    // shows later whether the duplicate's settings reached the first manager.
    test::TestGame game({.scenes = {{"a", manager_scene("a")},
                                    {"b", manager_scene("b", R"("ShowTestAds": true)")}}});
    game.engine().start();
    game.frame();
    AdsManager* first = AdsManager::instance.get();
    ASSERT_NE(first, nullptr);
    first->showAdMobBannerTopLeft();
    // Remembered so that the end of the test can tell the same view from a new one made in its
    // place.
    const std::uint64_t view = first->banners().bannerViewTopLeft->id();

    // Searches the objects of every loaded scene instead of asking the singleton, because the
    // duplicate never becomes AdsManager::instance.
    auto managers = [&game] {
        std::vector<AdsManager*> out;
        for (snow::Scene* s : game.engine().loaded_scenes())
            for (snow::GameObject* o : s->objects_in_order())
                if (auto* m = o->find<AdsManager>()) out.push_back(m);
        return out;
    };
    // Brings b in beside what is already loaded, so for the rest of this frame two managers exist.
    game.show(manager_scene("b", R"("ShowTestAds": true)"), 1);
    auto both = managers();
    ASSERT_EQ(both.size(), 2u) << "the duplicate stays until the end of the frame";
    // Picks whichever of the two is not the first, so the test does not depend on the order of the
    // scenes.
    AdsManager* duplicate = both[0] == first ? both[1] : both[0];
    EXPECT_TRUE(duplicate->game_object().destroyed());
    EXPECT_EQ(duplicate->minRamSize, 2048) << "its creation runs all the same";
    EXPECT_EQ(AdsManager::instance.get(), first);
    // The duplicate goes at the end of this frame. Its pointer must not be used below this line.
    game.frame();

    EXPECT_EQ(managers(), std::vector<AdsManager*>{first});
    EXPECT_EQ(AdsManager::instance.get(), first);
    // The first manager keeps its own setting, and below its view keeps its id with no destroy
    // call recorded: the duplicate left neither its configuration nor any clean-up behind.
    EXPECT_FALSE(first->ShowTestAds);
    ASSERT_TRUE(first->banners().bannerViewTopLeft);
    EXPECT_EQ(first->banners().bannerViewTopLeft->id(), view);
    EXPECT_EQ(game.ads.ops("destroy").size(), 0u);
    EXPECT_TRUE(game.log.contains("[ads] a second ad manager on Ads removes itself"));
    // It serves every later scene.
    game.engine().load_scene("a");
    // Scene a contains a manager as well, so this load also meets the duplicate rule, and the
    // first manager has to outlive the scene change.
    game.frame();
    EXPECT_EQ(AdsManager::instance.get(), first);
}

TEST(AdsCore, TheLowMemoryGate) {
    // One device and scene setting, with the expected verdict. The memory is given in megabytes,
    // the same unit as minRamSize.
    struct Case {
        std::int32_t memory_mb;
        bool stop_on_low_end;
        const char* scene_min;  // what the scene puts in minRamSize
        bool gated;
    };
    // The limit itself passes: 2048 is let through and 2047 is gated, but only with the stop flag
    // on. The last two cases show that creation overwrites the scene's minimum with 2048: 3000 is
    // not gated despite 4096 in the scene, and 1000 is gated although the scene asks for just 512.
    for (auto c :
         {Case{2048, true, "0", false}, Case{2047, true, "0", true}, Case{2047, false, "0", false},
          Case{3000, true, "4096", false}, Case{1000, true, "512", true}}) {
        SCOPED_TRACE(std::to_string(c.memory_mb) + (c.stop_on_low_end ? " stop" : "") + " min " +
                     c.scene_min);
        std::string settings = std::string(R"("minRamSize": )") + c.scene_min +
                               R"(, "StopShowingAdsOnLowEndDevices": )" +
                               (c.stop_on_low_end ? "true" : "false") +
                               R"(, "showAppOpenAd": true, "admobInterstitialIds": ["i0"])";
        test::TestGame game({.scenes = {{"splash", manager_scene("splash", settings)},
                                        {"next", test::scene_json("next", "[]")}}});
        // Has to be set before the engine starts, because the manager takes the device's memory
        // into deviceRam while it is being created.
        game.backend.memory_mb = c.memory_mb;
        game.engine().start();
        game.frame();
        AdsManager& ads = game.component<AdsManager>("Ads");
        EXPECT_EQ(ads.minRamSize, 2048);
        EXPECT_EQ(ads.deviceRam, static_cast<float>(c.memory_mb));
        EXPECT_EQ(ads.low_memory(), c.gated);

        ads.InitializeAdmob();
        if (c.gated) {
            // The consent fallback: the scene after the active one, loaded in the background.
            auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            // The background load takes an unknown number of frames, so the loop runs until the
            // scene changes. The real-time limit turns a load that never ends into a failed check
            // below instead of a hang.
            while (game.engine().active_scene()->name() == "splash" &&
                   std::chrono::steady_clock::now() < until)
                game.frame();
            EXPECT_EQ(game.engine().active_scene()->name(), "next");
            EXPECT_TRUE(game.ads.calls.empty());
        } else {
            // A few frames give a wrongly started scene change time to show itself before the test
            // claims there was none.
            game.frames(3);
            EXPECT_EQ(game.engine().active_scene()->name(), "splash");
            EXPECT_EQ(game.ads.ops("initialize").size(), 1u);
        }

        // Drops the initialize call recorded above, so the check after the operations sees only
        // what they caused.
        game.ads.calls.clear();
        for (const SlotRow& row : slot_rows)
            call(ads, row.show_op);
        for (const char* op : {"showAdmobInterstitial", "loadAdMobInterstital0", "LoadVideoAD",
                               "loadAdmobRewardedInterstitial", "ShowAdmobRewardedInterstitial",
                               "ShowAdmobRewardedVideoAd", "ShowAdmobRewardVideoRewardInter",
                               "LoadAppOpenAd", "ShowAdmobAppOpenAd"})
            call(ads, op);
        // Works in both directions. A gated manager must reach the SDK with none of these
        // operations; otherwise at least one call must have arrived, which proves the gated result
        // is not empty for some other reason.
        EXPECT_EQ(game.ads.calls.empty(), c.gated);
        if (c.gated) {
            EXPECT_FALSE(ads.full_screen().checkIfAdmobRewardedInterstitialIsLoaded());
            EXPECT_FALSE(ads.full_screen().CheckIfAdmobRewardedVideoIsReady());
            EXPECT_FALSE(ads.full_screen().CheckIfAdmobRewardVideoRewardInterIsLoaded());
            // Set by hand because no banner can come on screen behind the gate. The hide must
            // still clear the flag, and must do so without calling the SDK.
            ads.banners().bannerViewTopShowing = true;  // hides only clear flags here
            ads.hideAllAdmobBanners();
            EXPECT_FALSE(ads.banners().bannerViewTopShowing);
            EXPECT_TRUE(game.ads.calls.empty());
        }
    }
}

TEST(AdsCore, InitializeFillsInTheEmptyIdentifiers) {
    using List = std::vector<std::string>;
    const std::string ri = "ca-app-pub-3940256099942544/5354046379";
    const std::string rv = "ca-app-pub-3940256099942544/5224354917";
    const std::string ao = "ca-app-pub-3940256099942544/3419835294";
    struct Case {
        std::string settings;
        List banners, interstitials;
        std::string rewarded_interstitial, rewarded, app_open;
    };
    // The cases separate the two list rules. Only the first banner entry is filled in: ["", "B",
    // ""] keeps its empty last entry, and ["A", ""] stays as it is. Every empty interstitial entry
    // is filled in, wherever it stands. An empty list stays empty, and identifiers that are
    // already set are left alone.
    const Case cases[] = {
        {R"("admobBannerIds": ["", "B", ""], "admobInterstitialIds": ["", "X"])",
         {test_banner, "B", ""},
         {test_interstitial, "X"},
         ri,
         rv,
         ao},
        {R"("admobBannerIds": ["A", ""], "admobInterstitialIds": ["X", ""],
            "admobRewardedInterstitialID": "ri", "admobRewardedVideoID": "rv",
            "appOpenAdID": "ao")",
         {"A", ""},
         {"X", test_interstitial},
         "ri",
         "rv",
         "ao"},
        {"", {}, {}, ri, rv, ao},
        // Test ads change the requests, not the configuration: that is still filled in.
        {R"("ShowTestAds": true, "admobBannerIds": [""], "admobInterstitialIds": ["", "", ""])",
         {test_banner},
         {test_interstitial, test_interstitial, test_interstitial},
         ri,
         rv,
         ao},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings);
        test::TestGame game;
        game.show(manager_scene("splash", c.settings));
        AdsManager& ads = game.component<AdsManager>("Ads");
        // Neither a frame nor the SDK's completion follows before the checks, so the identifiers
        // have to be filled in during this call itself.
        ads.InitializeAdmob();
        EXPECT_EQ(ads.admobBannerIds.items, c.banners);
        EXPECT_EQ(ads.admobInterstitialIds.items, c.interstitials);
        EXPECT_EQ(ads.admobRewardedInterstitialID, c.rewarded_interstitial);
        EXPECT_EQ(ads.admobRewardedVideoID, c.rewarded);
        EXPECT_EQ(ads.appOpenAdID, c.app_open);
    }
}

TEST(AdsCore, TheStartUpTimeline) {
    // Runs the whole timeline twice, since the app-open ad adds a load at the front but must not
    // shift the others.
    for (bool app_open : {true, false}) {
        SCOPED_TRACE(app_open ? "app-open on" : "app-open off");
        test::TestGame game;
        game.show(manager_scene(
            "splash", std::string(R"("admobInterstitialIds": ["i0", "i1", "i2", "i3", "i4"],
                "admobRewardedInterstitialID": "ri", "admobRewardedVideoID": "rv",
                "appOpenAdID": "ao", "showAppOpenAd": )") +
                          (app_open ? "true" : "false")));
        AdsManager& ads = game.component<AdsManager>("Ads");
        ads.InitializeAdmob();
        // A full second is longer than the first interstitial's delay of 0.5, so a timeline that
        // started at InitializeAdmob instead of at the SDK's completion would be caught here.
        game.run_for(1);
        EXPECT_TRUE(game.ads.ops("load").empty()) << "nothing before the SDK is ready";
        game.ads.finish_initialize();
        game.frame();
        // The game time of the frame that delivered the completion. All delays below count from
        // this moment.
        const double t0 = game.engine().time().time;
        ASSERT_EQ(ad_events(game, "initialized").size(), 1u);
        // Runs one second past the last expected load at 6, so a surplus load would also turn up
        // in the count.
        game.run_for(7);

        struct Load {
            const char* slot;
            const char* id;
            double at;
        };
        // The interstitials follow each other at half-second steps, the fifth at 2.5, then the
        // rewarded video at 5 and the rewarded interstitial at 6. The list is in time order
        // because the loads are compared by index.
        std::vector<Load> expected = {
            {"interstitialAd0", "i0", 0.5},     {"interstitialAd1", "i1", 1.0},
            {"interstitialAd2", "i2", 1.5},     {"interstitialAd3", "i3", 2.0},
            {"interstitialAd4", "i4", 2.5},     {"videoAD", "rv", 5},
            {"rewardedInterstitialAD", "ri", 6}};
        if (app_open) expected.insert(expected.begin(), {"thisAppOpenAd", "ao", 0});
        auto loads = ad_events(game, "load");
        // Fatal on purpose: the loop indexes both lists with one counter and would run past the
        // shorter one.
        ASSERT_EQ(loads.size(), expected.size());
        for (std::size_t i = 0; i < loads.size(); ++i) {
            EXPECT_EQ(loads[i]["slot"], expected[i].slot);
            EXPECT_EQ(loads[i]["id"], expected[i].id);
            // Due at the wake time, run by the first frame at or after it.
            double at = loads[i]["t"].get<double>() - t0;
            // At sixty frames a second the first interstitial, due at 0.5, may start anywhere from
            // 0.5 to about 0.5167. The tiny margins absorb rounding in the summed frame times.
            EXPECT_GE(at, expected[i].at - 1e-9) << expected[i].slot;
            EXPECT_LT(at, expected[i].at + 1.0 / 60 + 1e-6) << expected[i].slot;
        }
    }
}

TEST(AdsCore, WithoutAnSdkEveryOperationDoesNothing) {
    // Builds the engine by hand instead of using TestGame, which brings its scripted SDK along.
    // The configuration below is given everything except an ads SDK.
    test::TempDir dir;
    snow::ComponentTypes types;
    register_all_types(types);
    snow::Log log;
    snow::HeadlessBackend backend;
    snow::PrefsStore prefs(dir.path(), log);
    snow::EngineConfig config;
    // The configuration holds plain addresses of the locals above. They are declared before the
    // engine and so are destroyed after it.
    config.types = &types;
    config.backend = &backend;
    config.log = &log;
    config.prefs = &prefs;
    config.wall_clock = [] { return 0.0; };
    snow::Engine engine(std::move(config));
    auto data =
        snow::parse_scene(manager_scene("splash", R"("showAppOpenAd": true)"), "t.json", types);
    engine.activate_scene(engine.scenes().instantiate(*data, 0));
    ASSERT_NE(AdsManager::instance.get(), nullptr);
    AdsManager& ads = *AdsManager::instance;
    // Goes through the registered operations instead of a written list, so an operation added to
    // the manager later is covered too.
    for (const snow::OpInfo& op : types.of<AdsManager>()->ops)
        op.call(ads, 0);
    // A trip to the background and back with showAppOpenAd on, followed by half a second of
    // frames, gives event handlers and delayed work a chance to trip over the absent SDK.
    engine.set_background(true);
    engine.set_background(false);
    for (int i = 0; i < 30; ++i)
        engine.frame(1.0 / 60);
    EXPECT_FALSE(ads.banners().bannerViewTopLeft);
    EXPECT_EQ(log.error_count(), 0u);
    // Every operation above ran without an SDK, yet the notice may appear exactly once, neither
    // missing nor repeated for each call.
    int notes = 0;
    for (auto& line : log.lines())
        notes += line.text == "[ads] this build has no ads SDK; ads are off";
    EXPECT_EQ(notes, 1);
}

// ---------------------------------------------------------------- banners

TEST_F(AdsBanners, EverySlotRequestsItsKindAtItsPosition) {
    // With a single identifier every request carries A, so the rotation has no influence on this
    // test.
    make(R"("admobBannerIds": ["A"])");
    for (const SlotRow& row : slot_rows) {
        SCOPED_TRACE(row.show_op);
        // Clearing first makes calls 0 and 1 belong to this slot alone. The order counts: the view
        // has to be created before it can be loaded.
        game.ads.calls.clear();
        call(*ads, row.show_op);
        ASSERT_EQ(game.ads.calls.size(), 2u);
        EXPECT_EQ(game.ads.calls[0].op, "create_banner");
        EXPECT_EQ(game.ads.calls[0].target, "A");
        EXPECT_EQ(game.ads.calls[0].detail, std::string(row.size) + " " + row.pos);
        EXPECT_EQ(game.ads.calls[1].op, "load");
        ASSERT_TRUE(ads->banners().*row.view);
        EXPECT_EQ(game.ads.calls[1].target, std::to_string((ads->banners().*row.view)->id()));
        // Since the earlier slots have already been loaded in this loop, this also catches one of
        // their notifications setting this slot's flag.
        EXPECT_FALSE(ads->banners().*row.loaded) << "the flags wait for the notification";
        // The event log is kept apart from the recorded SDK calls and is not cleared in this loop,
        // so the newest entry is the one for this slot. It adds the slot's name, which the SDK
        // call does not carry.
        auto created = ad_events(game, "create_banner").back();
        EXPECT_EQ(created["slot"], row.field);
        EXPECT_EQ(created["id"], "A");
        EXPECT_EQ(created["size"], row.size);
        EXPECT_EQ(created["pos"], row.pos);
        load_banner(ads->banners().*row.view);
        EXPECT_TRUE(ads->banners().*row.loaded);
        EXPECT_TRUE(ads->banners().*row.showing);
    }
    // Only the slot that owns a view hears from it.
    int loaded = 0;
    // Adds up booleans after all loads, so a flag that a later slot's notification had cleared
    // would lower the total.
    for (const SlotRow& row : slot_rows)
        loaded += ads->banners().*row.loaded;
    EXPECT_EQ(loaded, 25);
}

TEST(AdsRotation, EveryNewBannerTakesTheNextEntry) {
    // One expected unit for each request in turn, and the value of bannerInc afterwards.
    struct Case {
        const char* settings;
        std::vector<std::string> units;
        std::int32_t index_after;
    };
    // In the first case the requests use entries 0, 1 and 2 and wrap to 0, which leaves the index
    // at 1; the empty entry still takes its turn and becomes the test unit. With an empty list or
    // with test ads the index does not move.
    const Case cases[] = {
        {R"("admobBannerIds": ["A", "", "B"])", {"A", test_banner, "B", "A"}, 1},
        {R"("admobBannerIds": ["A", "B"])", {"A", "B", "A"}, 1},
        {R"("admobBannerIds": [])", {test_banner, test_banner}, 0},
        {R"("ShowTestAds": true, "admobBannerIds": ["A", "B"])",
         {test_banner, test_banner, test_banner},
         0},
    };
    // A different slot for each request, so each one makes a new view, and of several kinds, which
    // shows that they share one index. A case may hold at most four units.
    const char* shows[] = {"showAdMobBannerTopLeft", "showAdMobBannerTopRight",
                           "showAdmobSmartBannerBottom", "showAdMobRectangleBannerCenter"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings);
        test::TestGame game;
        game.show(manager_scene("splash", c.settings));
        AdsManager& ads = game.component<AdsManager>("Ads");
        for (std::size_t i = 0; i < c.units.size(); ++i)
            call(ads, shows[i]);
        std::vector<std::string> units;
        for (auto& call : game.ads.calls)
            if (call.op == "create_banner") units.push_back(call.target);
        EXPECT_EQ(units, c.units);
        EXPECT_EQ(ads.bannerInc, c.index_after);
    }
}

TEST_F(AdsBanners, AShowBeforeTheFirstLoadReplacesTheView) {
    make(R"("admobBannerIds": ["A", "B", "C"])");
    ads->showAdMobBannerTopLeft();
    const std::uint64_t first = ads->banners().bannerViewTopLeft->id();
    // The first view has not loaded yet, so this show makes a new request with the next entry and
    // destroys the old view.
    ads->showAdMobBannerTopLeft();
    EXPECT_EQ(game.ads.ops("create_banner"),
              (std::vector<std::string>{"A standard top_left", "B standard top_left"}));
    EXPECT_EQ(game.ads.ops("destroy"),
              (std::vector<std::string>{std::to_string(first) + " banner"}));
    EXPECT_EQ(ads->bannerInc, 2);
    EXPECT_EQ(game.ads.live("banner"),
              (std::vector<std::uint64_t>{ads->banners().bannerViewTopLeft->id()}));
    // The destroyed view has nothing more to say; a stale id matches no slot.
    game.ads.banner_loaded(first);
    game.frame();
    // Calls the slots directly with the old id, so the check does not depend on whether the
    // scripted SDK delivers anything for a destroyed view.
    ads->banners().changeBannerBools(first, true);
    EXPECT_FALSE(ads->banners().bannerViewTopLeftLoaded);
    load_banner(ads->banners().bannerViewTopLeft);
    EXPECT_TRUE(ads->banners().bannerViewTopLeftLoaded);
    EXPECT_TRUE(ads->banners().bannerViewTopLeftShowing);
}

TEST_F(AdsBanners, ALoadedBannerShowsAgainWithoutARequest) {
    make(R"("admobBannerIds": ["A"])");
    ads->showAdMobRectangleBannerBottomLeft();
    load_banner(ads->banners().bannerViewRectangleBottomLeft);
    const std::string id = std::to_string(ads->banners().bannerViewRectangleBottomLeft->id());
    // Hides the whole bottom left position, but only one slot there has a view, so exactly one
    // hide reaches the SDK.
    ads->hideAdmobBottomLeftBanner();
    EXPECT_EQ(game.ads.ops("hide"), (std::vector<std::string>{id + " banner"}));
    EXPECT_FALSE(ads->banners().bannerViewRectangleBottomLeftShowing);
    EXPECT_TRUE(ads->banners().bannerViewRectangleBottomLeftLoaded)
        << "hides leave the loaded flag";
    ads->showAdMobRectangleBannerBottomLeft();
    EXPECT_EQ(game.ads.ops("show"), (std::vector<std::string>{id + " banner"}));
    // Still the one creation from the start: the second show used the loaded view.
    EXPECT_EQ(calls("create_banner"), 1u);
    EXPECT_TRUE(ads->banners().bannerViewRectangleBottomLeftShowing);
}

TEST_F(AdsBanners, AHideBeforeTheFirstLoadIsUndoneByTheLoad) {
    make();
    ads->showAdMobBannerTopRight();
    ads->hideAdmobTopRightBanner();
    EXPECT_EQ(calls("hide"), 1u) << "the requested view is hidden too";
    EXPECT_FALSE(ads->banners().bannerViewTopRightShowing);
    // The load notification sets both flags whatever was hidden before it, so the slot counts as
    // showing again.
    load_banner(ads->banners().bannerViewTopRight);
    EXPECT_TRUE(ads->banners().bannerViewTopRightLoaded);
    EXPECT_TRUE(ads->banners().bannerViewTopRightShowing);
}

TEST_F(AdsBanners, AFailedLoadClearsBothFlags) {
    make(R"("admobBannerIds": ["A", "B", "C"])");
    // From loading, and from on screen.
    ads->showAdMobBannerTop();
    // The first failure hits a view that is still loading; the second one below hits a view that
    // is loaded and showing. Both must end with the same cleared flags.
    game.ads.banner_failed(ads->banners().bannerViewTop->id());
    game.frame();
    EXPECT_FALSE(ads->banners().bannerViewTopLoaded);
    EXPECT_FALSE(ads->banners().bannerViewTopShowing);
    ads->showAdMobBannerTop();
    EXPECT_EQ(calls("create_banner"), 2u) << "a failed slot requests again";
    load_banner(ads->banners().bannerViewTop);
    game.ads.banner_failed(ads->banners().bannerViewTop->id());
    game.frame();
    EXPECT_FALSE(ads->banners().bannerViewTopLoaded);
    EXPECT_FALSE(ads->banners().bannerViewTopShowing);
    ads->showAdMobBannerTop();
    EXPECT_EQ(game.ads.ops("create_banner").back(), "C standard top");
    // Three requests took A, B and C, and each new one destroyed the failed view before it, which
    // leaves two destroys and one live view.
    EXPECT_EQ(calls("destroy"), 2u);
    EXPECT_EQ(game.ads.live("banner").size(), 1u);
}

TEST_F(AdsBanners, HideGroupsTakeEveryKindAtTheirPosition) {
    // The order inside each list matters, because the hide events are compared as a sequence. The
    // seven lists together name each of the 25 slots once.
    const std::vector<std::string> top = {"bannerViewTop", "bannerViewRectangleTop",
                                          "bannerViewFullAdaptiveTop",
                                          "bannerViewCustomWidthAdaptiveTop", "bannerViewSmartTop"};
    const std::vector<std::string> bottom = {
        "bannerViewBottom", "bannerViewRectangleBottom", "bannerViewFullAdaptiveBottom",
        "bannerViewCustomWidthAdaptiveBottom", "bannerViewSmartBottom"};
    const std::vector<std::string> bottom_left = {"bannerViewBottomLeft",
                                                  "bannerViewRectangleBottomLeft",
                                                  "bannerViewCustomWidthAdaptiveBottomLeft"};
    const std::vector<std::string> bottom_right = {"bannerViewBottomRight",
                                                   "bannerViewRectangleBottomRight",
                                                   "bannerViewCustomWidthAdaptiveBottomRight"};
    const std::vector<std::string> center = {"bannerViewCenter", "bannerViewRectangleCenter",
                                             "bannerViewFullAdaptiveCentre"};
    const std::vector<std::string> top_left = {"bannerViewTopLeft", "bannerViewRectangleTopLeft",
                                               "bannerViewCustomWidthAdaptiveTopLeft"};
    const std::vector<std::string> top_right = {"bannerViewTopRight", "bannerViewRectangleTopRight",
                                                "bannerViewCustomWidthAdaptiveTopRight"};
    // Joined in the order in which hiding everything must go through the positions, so the list
    // doubles as the expected sequence for hideAllAdmobBanners.
    std::vector<std::string> all;
    for (auto* g : {&top, &bottom, &bottom_left, &bottom_right, &center, &top_left, &top_right})
        all.insert(all.end(), g->begin(), g->end());
    const std::pair<const char*, const std::vector<std::string>*> groups[] = {
        {"hideAdmobTopBanner", &top},
        {"hideAdmobBottomBanner", &bottom},
        {"hideAdmobBottomLeftBanner", &bottom_left},
        {"hideAdmobBottomRightBanner", &bottom_right},
        {"hideAdmobCenterBanner", &center},
        {"hideAdmobTopLeftBanner", &top_left},
        {"hideAdmobTopRightBanner", &top_right},
        {"hideAllAdmobBanners", &all}};

    make();
    for (const SlotRow& row : slot_rows)
        call(*ads, row.show_op);
    // Every slot must be loaded before the groups are tried. A slot without a loaded banner would
    // answer the next show with a new request and upset the final count.
    for (const SlotRow& row : slot_rows)
        game.ads.banner_loaded((ads->banners().*row.view)->id());
    game.frame();
    for (auto& [op, hidden] : groups) {
        SCOPED_TRACE(op);
        for (const SlotRow& row : slot_rows)
            call(*ads, row.show_op);  // every slot up again
        // Events pile up over the whole test. The count taken here lets the older hides be cut
        // off, so only those of this operation are compared.
        std::size_t before = ad_events(game, "hide").size();
        call(*ads, op);
        auto hides = ad_events(game, "hide");
        hides.erase(hides.begin(), hides.begin() + static_cast<std::ptrdiff_t>(before));
        EXPECT_EQ(slots_of(hides), *hidden);
        for (const SlotRow& row : slot_rows) {
            bool in_group = std::find(hidden->begin(), hidden->end(), row.field) != hidden->end();
            // Checks the slots outside the group as well: they must stay on screen, and no hide
            // may touch a loaded flag.
            EXPECT_EQ(ads->banners().*row.showing, !in_group) << row.field;
            EXPECT_TRUE(ads->banners().*row.loaded) << row.field;
        }
    }
    EXPECT_EQ(calls("create_banner"), 25u) << "loaded slots never request again";
}

// ---------------------------------------------------------------- the scene ad trigger

class StandInAds : public AdsManager {
  public:
    static constexpr const char* type_name = "StandInAds";
    static void describe(snow::Schema<StandInAds>&) {}
    // Replaces the manager's own creation and only registers the object as the singleton, so the
    // trigger finds it while none of the real start-up runs.
    void awake() override { AdsManager::instance = snow::Ref<AdsManager>(this); }
    void showAdMobBannerTopRight() override { asked.push_back("banner top right"); }
    void showAdMobRectangleBannerBottomLeft() override { asked.push_back("rectangle bottom left"); }
    void showAdmobInterstitial() override { asked.push_back("interstitial"); }
    // What the trigger asked for, in the order of the calls. Nothing goes on to the real manager.
    std::vector<std::string> asked;
};

TEST(AdsBannerAds, EveryEnablingAsksForAnInterstitialAndTwoBanners) {
    test::TestGame game({.types = [](snow::ComponentTypes& t) { t.add<StandInAds>(); }});
    game.show(test::scene_json("s", R"([{"name": "Ads", "components": [{"type": "StandInAds"}]},
        {"name": "Trigger", "components": [{"type": "BannerAds"}]}])"));
    auto& stand_in = game.component<StandInAds>("Ads");
    const std::vector<std::string> once = {"interstitial", "banner top right",
                                           "rectangle bottom left"};
    EXPECT_EQ(stand_in.asked, once) << "active at the scene start";
    game.object("Trigger").set_active(false);
    // Switching the object off must ask for nothing, so the count stays at three.
    EXPECT_EQ(stand_in.asked.size(), 3u);
    game.object("Trigger").set_active(true);
    std::vector<std::string> twice = once;
    twice.insert(twice.end(), once.begin(), once.end());
    EXPECT_EQ(stand_in.asked, twice);
    // Switching only the component off and on counts as an enabling too: a third round of three
    // requests makes nine.
    game.object("Trigger").get<BannerAds>().set_enabled(false);
    game.object("Trigger").get<BannerAds>().set_enabled(true);
    EXPECT_EQ(stand_in.asked.size(), 9u);
}

TEST(AdsBannerAds, LoadedBannersShowAgainWithoutANewRequest) {
    test::TestGame game;
    game.show(test::scene_json("s", R"([{"name": "Ads", "components": [{"type": "AdsManager"}]},
        {"name": "Trigger", "components": [{"type": "BannerAds"}]}])"));
    auto& ads = game.component<AdsManager>("Ads");
    // The scene gives no identifiers, so both requests carry the test unit. They are made while
    // the scene starts, before any further frame.
    EXPECT_EQ(game.ads.ops("create_banner"),
              (std::vector<std::string>{test_banner + " standard top_right",
                                        test_banner + " medium_rectangle bottom_left"}));
    game.ads.banner_loaded(ads.banners().bannerViewTopRight->id());
    game.ads.banner_loaded(ads.banners().bannerViewRectangleBottomLeft->id());
    game.frame();
    game.object("Trigger").set_active(false);
    // Both banners are loaded by now, so this enabling must show the existing views and leave the
    // number of creations at two.
    game.object("Trigger").set_active(true);
    EXPECT_EQ(game.ads.ops("create_banner").size(), 2u);
    EXPECT_EQ(game.ads.ops("show").size(), 2u);
    EXPECT_EQ(ad_events(game, "show").size(), 2u);
}

TEST(AdsBannerAds, WithoutAManagerNothingHappens) {
    test::TestGame game;
    game.show(
        test::scene_json("s", R"([{"name": "Trigger", "components": [{"type": "BannerAds"}]}])"));
    // Repeats the enabling after the scene start, so the trigger meets the empty singleton twice.
    game.object("Trigger").set_active(false);
    game.object("Trigger").set_active(true);
    game.frames(3);
    EXPECT_EQ(AdsManager::instance.get(), nullptr);
    EXPECT_TRUE(game.ads.calls.empty());
    EXPECT_EQ(game.log.error_count(), 0u);
}

// ---------------------------------------------------------------- many threads

// SDK threads fire notifications and completions for whatever the game holds while the main
// thread runs frames and calls the manager. Everything must reach the manager one at a time on
// the main thread (ThreadSanitizer checks the build for it), and ownership must come out right.
TEST(AdsStress, NotificationsFromManyThreadsWhileTheGamePlays) {
    test::TestGame game;
    game.show(manager_scene("splash", R"("admobBannerIds": ["A", "", "B"], "showAppOpenAd": true,
        "admobInterstitialIds": ["i0", "i1", "i2", "i3", "i4"])"));
    AdsManager& ads = game.component<AdsManager>("Ads");
    // The SDK is made ready before the threads start, so requests can go out and the threads have
    // something to complete.
    ads.InitializeAdmob();
    game.ads.finish_initialize();
    game.frame();

    constexpr int threads = 4;
    constexpr int rounds = 3000;
    std::atomic<int> finished{0};
    std::vector<std::thread> sdk_threads;
    sdk_threads.reserve(threads);
    for (int t = 0; t < threads; ++t) {
        sdk_threads.emplace_back([&game, &finished, t] {
            // Fixed seeds, 1 for the first thread and 7920 for the second, give each thread its
            // own stream of numbers. The interleaving, and with it the ads that are live at each
            // step, still differs between runs.
            std::mt19937 rng(static_cast<unsigned>(t) * 7919u + 1u);
            const char* kinds[] = {"interstitial", "rewarded", "rewarded_interstitial", "app_open"};
            // Matches kinds entry by entry, because k indexes both. A change to one list needs the
            // same change in the other.
            const Format formats[] = {Format::interstitial, Format::rewarded,
                                      Format::rewarded_interstitial, Format::app_open};
            // Gives 0 when nothing is live. The chosen ad may be destroyed by the main thread
            // between this choice and the notification, so late notifications are part of the
            // test.
            auto pick = [&rng](const std::vector<std::uint64_t>& ids) {
                return ids.empty() ? 0 : ids[rng() % ids.size()];
            };
            for (int i = 0; i < rounds; ++i) {
                const std::size_t k = rng() % 4;
                // Seven of the eight values act on the SDK. The last one only yields, which
                // loosens the timing between the threads.
                switch (rng() % 8) {
                    case 0:
                        game.ads.banner_loaded(pick(game.ads.live("banner")));
                        break;
                    case 1:
                        game.ads.banner_failed(pick(game.ads.live("banner")));
                        break;
                    case 2:
                        // About a third of the completions fail, so the failure paths run under
                        // load together with the successes.
                        if (rng() % 3 == 0)
                            game.ads.complete(formats[k], snow::ads::Error{3, "no fill"});
                        else
                            game.ads.complete(formats[k]);
                        break;
                    case 3:
                        game.ads.impression(pick(game.ads.live(kinds[k])));
                        break;
                    case 4:
                        game.ads.closed(pick(game.ads.live(kinds[k])));
                        break;
                    case 5:
                        game.ads.failed_to_show(pick(game.ads.live(kinds[k])));
                        break;
                    case 6:
                        game.ads.set_can_show(pick(game.ads.live(kinds[k])), rng() % 2);
                        break;
                    default:
                        std::this_thread::yield();
                        break;
                }
            }
            // Counted after a thread's last round, so the main loop keeps running frames as long
            // as any thread can still send something.
            finished.fetch_add(1);
        });
    }
    const char* main_ops[] = {"showAdMobBannerTopLeft",
                              "showAdMobBannerTopRight",
                              "showAdMobRectangleBannerBottomLeft",
                              "showAdmobSmartBannerTop",
                              "hideAdmobTopLeftBanner",
                              "hideAdmobBottomLeftBanner",
                              "hideAllAdmobBanners",
                              "showAdmobInterstitial",
                              "ShowAdmobRewardVideoRewardInter",
                              "ShowAdmobAppOpenAd",
                              "CheckIfAdmobRewardedVideoIsReady"};
    std::size_t n = 0;
    while (finished.load() < threads) {
        call(ads, main_ops[n % std::size(main_ops)]);
        // The first pass and every 97th after it send the game to the background and back. As 97
        // is not a multiple of the eleven operations, the trip follows a different one each time
        // until all have had a turn.
        if (n % 97 == 0) {
            game.engine().set_background(true);
            game.engine().set_background(false);
        }
        ++n;
        game.frame();
    }
    // After the joins no new notification can arrive, so everything below looks at a state that
    // only the main thread changes.
    for (auto& t : sdk_threads)
        t.join();
    game.run_for(8);  // the last deliveries, delayed loads and released ads
    // The player closes what is still on screen: an ad kept there after its holder moved on
    // goes with its close.
    for (const char* kind : {"interstitial", "rewarded", "rewarded_interstitial", "app_open"})
        for (std::uint64_t id : game.ads.live(kind))
            if (ads.on_screen(id)) game.ads.closed(id);
    // Lets the closes just sent be delivered and their ads be released before anything is counted.
    game.run_for(1);

    std::size_t held_banners = 0;
    for (const SlotRow& row : slot_rows) {
        // Holds in one direction only: a showing slot must be loaded, while a hidden one may be
        // loaded as well.
        if (ads.banners().*row.showing) {
            EXPECT_TRUE(ads.banners().*row.loaded) << row.field;
        }
        held_banners += static_cast<bool>(ads.banners().*row.view);
    }
    // More live views than held ones would mean a leak, and fewer would mean a slot that holds a
    // view already destroyed.
    EXPECT_EQ(game.ads.live("banner").size(), held_banners) << "every view is held once";
    std::size_t held_interstitials = 0;
    for (auto* ad : {&ads.full_screen().interstitialAd0, &ads.full_screen().interstitialAd1,
                     &ads.full_screen().interstitialAd2, &ads.full_screen().interstitialAd3,
                     &ads.full_screen().interstitialAd4})
        held_interstitials += static_cast<bool>(*ad);
    EXPECT_EQ(game.ads.live("interstitial").size(), held_interstitials);
    // These formats have a single holder each, so one live ad is right when it is filled and none
    // when it is empty.
    EXPECT_EQ(game.ads.live("rewarded").size(), ads.full_screen().videoAD ? 1u : 0u);
    EXPECT_EQ(game.ads.live("rewarded_interstitial").size(),
              ads.full_screen().rewardedInterstitialAD ? 1u : 0u);
    EXPECT_EQ(game.ads.live("app_open").size(), ads.app_open().thisAppOpenAd ? 1u : 0u);
    // Guards against passing for the wrong reason: without arriving notifications the ownership
    // checks above would prove little.
    EXPECT_GT(ad_events(game, "loaded").size(), 100u) << "the notifications did arrive";
    // The only errors are the app-open ad's failed loads.
    for (auto& line : game.log.lines()) {
        if (line.level == snow::LogLevel::error) {
            // Searching backwards from position 0 can only match at the start, so this tests for
            // the prefix. Failed loads of the other formats were sent as well and must not appear
            // as errors.
            EXPECT_EQ(line.text.rfind("[ads] app-open ad failed to load: ", 0), 0u) << line.text;
        }
    }
}

}  // namespace
