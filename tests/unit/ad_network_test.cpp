// The sandbox ad network on its own: a main-thread queue the test drains stands in for the
// engine, and the test moves the device clock by pumping it.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>
#include <thread>

#include "platform/core/log.h"
#include "platform/core/main_thread.h"
#include "platform/sandbox/ad_network.h"

namespace {

using snow::ads::Error;
using snow::ads::Format;
using snow::ads::Position;
using snow::ads::Size;
using snow::sandbox::AdNetwork;
using snow::sandbox::AdNetworkSettings;

// Tolerances of one slot in the tests come from here: an event due between two pumps is heard at
// the later one.
constexpr double slot = 1.0 / 60;

// A network attached to a queue; each step is one frame slot: pump, then the frame's drain.
class Device {
  public:
    // hooked() runs while net_ is being built, and its lambda uses covers_, so covers_ must be
    // declared before net_. The network also keeps working with queue_ once attached, so queue_ is
    // declared first too and outlives it. The lambda holds this Device's address, so a Device must
    // stay where it was constructed.
    explicit Device(AdNetworkSettings settings = {}) : net_(hooked(std::move(settings))) {
        net_.attach(queue_);
    }
    AdNetwork& net() { return net_; }
    const std::vector<bool>& covers() const { return covers_; }
    double now() const { return static_cast<double>(slot_) * slot; }
    std::int64_t slot_index() const { return slot_; }

    // The slot advances first, so callbacks run by the drain read from now() the same time the
    // pump was given. A notification that the pump has queued is heard within the same step.
    void step() {
        ++slot_;
        net_.pump(now());
        drain();
    }
    // The clock jumps: one pump at the new time, as a phone left asleep.
    void jump(double seconds) {
        // Rounding rather than truncating keeps a quotient that lands just under a whole number
        // from losing a slot, since 1/60 has no exact binary form. Nothing is pumped for the time
        // in between.
        slot_ += static_cast<std::int64_t>(std::lround(seconds / slot));
        net_.pump(now());
        drain();
    }
    void run_for(double seconds) {
        // The end is fixed as a whole slot number, so no error builds up over a long run. For
        // example, 1.1 s is 66 steps, enough for a load at the default latency, which tops out at
        // 1.0 s.
        std::int64_t end = slot_ + static_cast<std::int64_t>(std::lround(seconds / slot));
        while (slot_ < end)
            step();
    }
    void drain() {
        // Ad callbacks run here, on the test's thread, which is why the tests can count and
        // collect in plain variables without a lock.
        queue_.drain([](snow::MainThreadQueue::Job& job) { job(); });
    }

  private:
    // Replaces any on_cover already in the settings. The hook records true when an ad covers the
    // game and false when the cover lifts, so covers_ reads as a history in order.
    AdNetworkSettings hooked(AdNetworkSettings s) {
        s.on_cover = [this](bool covered) { covers_.push_back(covered); };
        return s;
    }

    std::vector<bool> covers_;
    snow::MainThreadQueue queue_;
    AdNetwork net_;
    // Time is kept as a count and turned into seconds only on reading. A test that pumps the
    // network directly does not move this count, so now() then lags behind what the network was
    // told.
    std::int64_t slot_ = 0;
};

// done tells "no answer yet" from "failed", since ad is null in both cases.
template <class Ad>
struct Result {
    std::unique_ptr<Ad> ad;
    std::optional<Error> error;
    bool done = false;
};

// The callback writes through a reference, so r has to outlive any drain that could still deliver
// the answer.
template <class Ad>
snow::ads::Loaded<Ad> into(Result<Ad>& r) {
    return [&r](std::unique_ptr<Ad> ad, std::optional<Error> error) {
        r = {std::move(ad), std::move(error), true};
    };
}

// A loaded interstitial, shown; returns once its load completed.
std::unique_ptr<snow::ads::InterstitialAd> loaded_interstitial(Device& d) {
    Result<snow::ads::InterstitialAd> r;
    d.net().load_interstitial("ca-app-pub-0000000000000000/0000000005", {}, into(r));
    // Waiting here also keeps r alive for the callback that refers to it. A load that fails ends
    // the wait as well, and the function then returns null, so callers check the pointer.
    while (!r.done)
        d.step();
    // r.ad is a member and not a local of its own, so it would not be moved implicitly; the
    // explicit move is needed.
    return std::move(r.ad);
}

// What a run of requests of every format got, and in which frame slot.
std::vector<std::string> request_story(std::uint64_t seed) {
    AdNetworkSettings s;
    s.seed = seed;
    // With even odds for each format, the outcome of a request depends on the random draws, so a
    // change of seed can show in the story.
    s.fill = {0.5, 0.5, 0.5, 0.5, 0.5};
    Device d(s);
    std::vector<std::string> story;
    // The slot number goes into the text, so two stories are equal only if the latencies agree as
    // well as the fills.
    auto note = [&](const std::string& what) {
        story.push_back(std::to_string(d.slot_index()) + " " + what);
    };
    std::vector<std::unique_ptr<snow::ads::BannerView>> banners;
    for (int i = 0; i < 6; ++i) {
        auto b = d.net().create_banner("ca-app-pub-0000000000000000/0000000003", Size::standard(),
                                       Position::top);
        b->on_loaded = [&note, i] { note("banner " + std::to_string(i) + " loaded"); };
        b->on_load_failed = [&note, i](const Error&) {
            note("banner " + std::to_string(i) + " no");
        };
        b->load({});
        // The view must be kept: one destroyed before its notification runs hears nothing, and its
        // line would be missing from the story.
        banners.push_back(std::move(b));
        // Makes a completion callback that fits all three ad types, because its ad parameter is
        // generic. The index and the label are copied in, since done itself is gone at the end of
        // the round while the answer comes later; note lives until the function returns.
        auto done = [&note, i](const char* what) {
            return [&note, i, what](auto ad, const std::optional<Error>&) {
                note(std::string(what) + " " + std::to_string(i) + (ad ? " loaded" : " no"));
            };
        };
        d.net().load_interstitial("ca-app-pub-0000000000000000/0000000005", {},
                                  done("interstitial"));
        d.net().load_rewarded("ca-app-pub-0000000000000000/0000000006", {}, done("rewarded"));
        d.net().load_app_open("ca-app-pub-0000000000000000/0000000001", {}, done("app_open"));
        d.step();
    }
    // The slowest answer takes about a second, so two seconds let even the requests of the last
    // round finish before the story is returned.
    d.run_for(2);
    return story;
}

TEST(AdNetwork, TheSameSeedGivesTheSameStory) {
    auto a = request_story(7);
    auto b = request_story(7);
    // Six rounds of four requests (banner, interstitial, rewarded, app open) give 6 x 4 = 24
    // lines, one per request whether it filled or not.
    ASSERT_EQ(a.size(), 24u);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, request_story(8)) << "the seed decides fill and latency";
}

TEST(AdNetwork, NoFillFailsTheLoad) {
    Device d;
    // A fill of 0 makes each later request of that format fail. It is set before the loads so that
    // they meet it.
    d.net().set_fill(Format::interstitial, 0);
    d.net().set_fill(Format::banner, 0);
    Result<snow::ads::InterstitialAd> r;
    d.net().load_interstitial("ca-app-pub-0000000000000000/0000000005", {}, into(r));
    auto banner = d.net().create_banner("ca-app-pub-0000000000000000/0000000003", Size::standard(),
                                        Position::top);
    std::optional<Error> banner_error;
    bool banner_loaded = false;
    banner->on_load_failed = [&](const Error& e) { banner_error = e; };
    banner->on_loaded = [&] { banner_loaded = true; };
    banner->load({});
    d.run_for(1.1);
    ASSERT_TRUE(r.done);
    EXPECT_FALSE(r.ad);
    ASSERT_TRUE(r.error);
    // Code 3 is the "no fill" answer, the same one a frequency cap gives further down.
    EXPECT_EQ(r.error->code, 3);
    ASSERT_TRUE(banner_error);
    EXPECT_EQ(banner_error->code, 3);
    EXPECT_FALSE(banner_loaded);
    EXPECT_TRUE(d.net().screen().banners.empty());
    // Other formats keep their fill.
    Result<snow::ads::RewardedAd> rewarded;
    d.net().load_rewarded("ca-app-pub-0000000000000000/0000000006", {}, into(rewarded));
    d.run_for(1.1);
    EXPECT_TRUE(rewarded.ad);
}

TEST(AdNetwork, LatencyStaysInItsRange) {
    Device d;
    std::vector<double> at;
    // All requests are made before the first pump, so the time at which each is heard is its
    // latency. Two hundred of them make it very likely that both ends of the range are reached.
    for (int i = 0; i < 200; ++i)
        d.net().load_app_open("ca-app-pub-0000000000000000/0000000001", {},
                              [&](auto, const std::optional<Error>&) { at.push_back(d.now()); });
    bool ready = false;
    double ready_at = 0;
    d.net().initialize([&] {
        ready = true;
        ready_at = d.now();
    });
    d.run_for(1.2);
    ASSERT_EQ(at.size(), 200u);
    auto [lo, hi] = std::minmax_element(at.begin(), at.end());
    // Delivered at the first slot at or after the due time.
    EXPECT_GE(*lo, 0.3);
    // A load due at 0.31 s falls between slot 18 (0.300 s) and slot 19 (0.317 s) and is heard at
    // slot 19. One due close to 1.0 s can thus be heard up to a slot after it; the 1e-9 absorbs
    // floating-point rounding.
    EXPECT_LE(*hi, 1.0 + slot + 1e-9);
    EXPECT_LT(*lo, 0.4) << "spread over the range";
    EXPECT_GT(*hi, 0.9) << "spread over the range";
    ASSERT_TRUE(ready) << "initialisation completes";
    EXPECT_GE(ready_at, 0.3);
    EXPECT_LE(ready_at, 1.0 + slot + 1e-9);
}

TEST(AdNetwork, AFixedLatencyIsDueExactlyThen) {
    Device d;
    // Equal bounds leave no randomness in the latency, so the exact moment can be tested.
    d.net().set_latency(0.5, 0.5);
    int loaded = 0;
    for (int i = 0; i < 5; ++i)
        d.net().load_interstitial("ca-app-pub-0000000000000000/0000000005", {},
                                  [&](auto ad, const std::optional<Error>&) { loaded += !!ad; });
    // The network is pumped directly because 0.4999 s lies between two slots, which step() could
    // not reach. The drain is still needed, as a delivered load is only a queued job until then.
    d.net().pump(0.4999);
    d.drain();
    EXPECT_EQ(loaded, 0);
    d.net().pump(0.5);
    d.drain();
    EXPECT_EQ(loaded, 5);
}

TEST(AdNetwork, FailNextFailsOneRequestOfThatFormat) {
    Device d;
    // The mark is used up by the first rewarded request after it. The interstitial requested in
    // between neither uses it nor fails, and the second rewarded request fills as usual.
    d.net().fail_next(Format::rewarded);
    Result<snow::ads::RewardedAd> first, second;
    Result<snow::ads::InterstitialAd> other;
    d.net().load_rewarded("ca-app-pub-0000000000000000/0000000006", {}, into(first));
    d.net().load_interstitial("ca-app-pub-0000000000000000/0000000005", {}, into(other));
    d.net().load_rewarded("ca-app-pub-0000000000000000/0000000006", {}, into(second));
    d.run_for(1.1);
    ASSERT_TRUE(first.done && second.done && other.done);
    EXPECT_FALSE(first.ad);
    ASSERT_TRUE(first.error);
    // Code 0 sets a forced failure apart from an empty answer, which carries code 3.
    EXPECT_EQ(first.error->code, 0);
    EXPECT_TRUE(second.ad);
    EXPECT_TRUE(other.ad);
}

TEST(AdNetwork, AFullScreenAdCoversTheGameUntilClosed) {
    Device d;
    // Zero turns autoclose off, so the ad stays up until close() is called.
    d.net().set_autoclose(0);
    auto ad = loaded_interstitial(d);
    ASSERT_TRUE(ad);
    std::vector<std::string> events;
    ad->on_impression = [&] { events.push_back("impression"); };
    ad->on_closed = [&] { events.push_back("closed"); };
    ad->on_failed_to_show = [&](const Error&) { events.push_back("failed"); };
    EXPECT_TRUE(ad->can_show());
    EXPECT_FALSE(d.net().close()) << "nothing on screen yet";
    ad->show();
    // The ad is spent as soon as show() is called, before it has opened.
    EXPECT_FALSE(ad->can_show()) << "an ad shows once";
    d.step();
    EXPECT_TRUE(d.covers().empty()) << "it opens a moment later";
    // One step was too short for the opening delay; these six slots take it past that delay.
    d.run_for(0.1);
    EXPECT_EQ(d.covers(), std::vector<bool>{true});
    EXPECT_EQ(events, std::vector<std::string>{"impression"});
    auto screen = d.net().screen();
    ASSERT_TRUE(screen.full_screen);
    EXPECT_EQ(screen.full_screen->format, Format::interstitial);
    EXPECT_EQ(screen.full_screen->unit_id, "ca-app-pub-0000000000000000/0000000005");
    EXPECT_EQ(screen.full_screen->title, "Test Ad: interstitial");

    d.run_for(60);
    EXPECT_TRUE(d.net().screen().full_screen) << "stays up without autoclose";
    // The cover lifts before close() returns, with no drain in between, whereas on_closed is
    // queued and reaches the ad only at the drain below.
    EXPECT_TRUE(d.net().close());
    EXPECT_EQ(d.covers(), (std::vector<bool>{true, false})) << "the game is back at once";
    EXPECT_FALSE(d.net().screen().full_screen);
    d.drain();
    EXPECT_EQ(events, (std::vector<std::string>{"impression", "closed"}));

    // Showing a used ad reports a failure through the queue, hence the step, and adds no entry to
    // the cover history.
    ad->show();
    d.step();
    EXPECT_EQ(events.back(), "failed");
    EXPECT_EQ(d.covers().size(), 2u);
}

TEST(AdNetwork, AutocloseClosesAndARewardComesFirst) {
    Device d;
    d.net().set_autoclose(2);
    Result<snow::ads::RewardedAd> r;
    d.net().load_rewarded("ca-app-pub-0000000000000000/0000000006", {}, into(r));
    while (!r.done)
        d.step();
    ASSERT_TRUE(r.ad);
    std::vector<std::string> events;
    r.ad->on_closed = [&] { events.push_back("closed"); };
    r.ad->show([&](const snow::ads::Reward& reward) {
        events.push_back("reward " + reward.type + " " + std::to_string(int(reward.amount)));
    });
    d.run_for(0.1);
    ASSERT_TRUE(d.net().screen().full_screen);
    // Autoclose counts from the opening and not from show(), so the start is read from the screen.
    double opened = d.net().screen().full_screen->opened_at;
    // Direct pumps land just short of the two seconds and then exactly on them, finer than a slot.
    // They run ahead of the Device's own count, so a step() after them would hand the network an
    // earlier time.
    d.net().pump(opened + 1.99);
    d.drain();
    EXPECT_TRUE(d.net().screen().full_screen);
    EXPECT_TRUE(events.empty());
    d.net().pump(opened + 2.0);
    d.drain();
    EXPECT_FALSE(d.net().screen().full_screen);
    // The reward must be queued ahead of the close, so that a game can still grant it before it
    // resumes.
    EXPECT_EQ(events, (std::vector<std::string>{"reward coins 10", "closed"}));
    EXPECT_EQ(d.covers(), (std::vector<bool>{true, false}));
}

TEST(AdNetwork, OneFullScreenAdAtATime) {
    Device d;
    auto first = loaded_interstitial(d);
    auto second = loaded_interstitial(d);
    std::optional<Error> error;
    second->on_failed_to_show = [&](const Error& e) { error = e; };
    // Both ads are asked to show before either has opened. The first request holds the screen, the
    // second is told it failed, and a single cover is recorded.
    first->show();
    second->show();
    d.run_for(0.2);
    ASSERT_TRUE(error);
    EXPECT_EQ(d.covers(), std::vector<bool>{true});
    EXPECT_EQ(d.net().screen().full_screen->id, first->id());
}

TEST(AdNetwork, BannerSizesFollowTheService) {
    using snow::sandbox::banner_size_dp;
    // The arguments are the requested size, then the screen's width and height in dp; the result
    // is the banner's width and height.
    auto size = [](Size s, int w, int h) { return banner_size_dp(s, w, h); };
    using P = std::pair<int, int>;
    // A phone in landscape, a phone upright, a tablet, a very short window.
    EXPECT_EQ(size(Size::standard(), 800, 360), P(320, 50));
    EXPECT_EQ(size(Size::medium_rectangle(), 800, 360), P(300, 250));
    // A smart banner takes the full width, and its height goes by the screen's height: 360 dp
    // gives 32, 640 gives 50 and 800 gives 90.
    EXPECT_EQ(size(Size::smart(), 800, 360), P(800, 32));
    EXPECT_EQ(size(Size::smart(), 360, 640), P(360, 50));
    EXPECT_EQ(size(Size::smart(), 1280, 800), P(1280, 90));
    // The height is held to 15% of the screen's: 0.15 x 360 = 54.
    EXPECT_EQ(size(Size::anchored_adaptive(Size::full_width), 800, 360), P(800, 54));
    // Here 15% of 640 would allow 96, so the width decides: 360 x 50 / 320 = 56.25, cut to 56.
    EXPECT_EQ(size(Size::anchored_adaptive(Size::full_width), 360, 640), P(360, 56));
    // 15% of 800 would be 120, but the height stops at 90.
    EXPECT_EQ(size(Size::anchored_adaptive(Size::full_width), 1280, 800), P(1280, 90));
    EXPECT_EQ(size(Size::anchored_adaptive(320), 800, 360), P(320, 50));
    // 15% of 300 is only 45, but the height does not go below 50.
    EXPECT_EQ(size(Size::anchored_adaptive(600), 600, 300), P(600, 50));
}

TEST(AdNetwork, TheScreenShowsLoadedVisibleBannersWhereTheyAreAnchored) {
    Device d;
    auto tl = d.net().create_banner("ca-app-pub-0000000000000000/0000000008", Size::standard(),
                                    Position::top_left);
    auto bl = d.net().create_banner("ca-app-pub-0000000000000000/0000000007",
                                    Size::medium_rectangle(), Position::bottom_left);
    auto bottom =
        d.net().create_banner("ca-app-pub-0000000000000000/0000000002",
                              Size::anchored_adaptive(Size::full_width), Position::bottom);
    auto centre = d.net().create_banner("ca-app-pub-0000000000000000/0000000004", Size::standard(),
                                        Position::center);
    auto tr = d.net().create_banner("ca-app-pub-0000000000000000/0000000009", Size::standard(),
                                    Position::top_right);
    EXPECT_TRUE(d.net().screen().banners.empty()) << "nothing before a load";
    for (auto* b : {tl.get(), bl.get(), bottom.get(), centre.get()})
        b->load({});
    tr->load({});
    d.run_for(1.1);
    // The hide has to follow the load, because a load that succeeds puts the view on screen even
    // if it was hidden earlier.
    tr->hide();
    auto banners = d.net().screen().banners;
    ASSERT_EQ(banners.size(), 4u) << "the hidden one is not on screen";
    auto rect = [](const snow::sandbox::BannerOnScreen& b) {
        return std::vector<int>{b.x, b.y, b.width, b.height};
    };
    EXPECT_EQ(banners[0].unit_id, "ca-app-pub-0000000000000000/0000000008");
    EXPECT_EQ(rect(banners[0]), (std::vector<int>{0, 0, 320, 50}));
    EXPECT_EQ(banners[0].title, "Test Ad: banner 320x50");
    // On the 800 x 360 screen the bottom edge sets y: 360 - 250 = 110 here, and 360 - 54 = 306 for
    // the adaptive banner below.
    EXPECT_EQ(rect(banners[1]), (std::vector<int>{0, 110, 300, 250}));
    EXPECT_EQ(rect(banners[2]), (std::vector<int>{0, 306, 800, 54}));
    // Centred both ways: (800 - 320) / 2 = 240 and (360 - 50) / 2 = 155.
    EXPECT_EQ(rect(banners[3]), (std::vector<int>{240, 155, 320, 50}));
    // A wider screen (a resized window): the full-width banner follows, the others keep their
    // size at their anchors.
    d.net().set_screen_dp(960, 540);
    banners = d.net().screen().banners;
    EXPECT_EQ(rect(banners[0]), (std::vector<int>{0, 0, 320, 50}));
    EXPECT_EQ(rect(banners[2]), (std::vector<int>{0, 540 - 81, 960, 81}));  // 15% of 540 dp
    // Back to the first size before the next checks: the top-right banner's x of 480 is 800 - 320.
    d.net().set_screen_dp(800, 360);
    tr->show();
    // Hiding, destroying and dropping the owner each take a banner off the screen, which leaves
    // the top-left one and the top-right one just shown again.
    bl->hide();
    centre->destroy();
    bottom.reset();
    banners = d.net().screen().banners;
    ASSERT_EQ(banners.size(), 2u);
    EXPECT_EQ(banners[1].unit_id, "ca-app-pub-0000000000000000/0000000009");
    EXPECT_EQ(rect(banners[1]), (std::vector<int>{480, 0, 320, 50}));
}

TEST(AdNetwork, AnObjectGoneBeforeItsNotificationRunsHearsNothing) {
    Device d;
    d.net().set_latency(0.5, 0.5);
    int heard = 0;
    // Destroyed before the load is due.
    auto early = d.net().create_banner("unit-1", Size::standard(), Position::top);
    early->on_loaded = [&] { ++heard; };
    early->load({});
    early->destroy();
    // Gone after the worker delivered, before the frame runs the notification.
    auto late = d.net().create_banner("unit-2", Size::standard(), Position::top);
    late->on_loaded = [&] { ++heard; };
    late->load({});
    d.net().pump(0.5);
    late.reset();
    d.drain();
    EXPECT_EQ(heard, 0);
    EXPECT_TRUE(d.net().screen().banners.empty());

    // A shown ad dropped while on screen still closes, but says nothing.
    auto ad = loaded_interstitial(d);
    ad->on_closed = [&] { ++heard; };
    ad->show();
    d.run_for(0.2);
    // What is on screen belongs to the network and not to the ad object, so dropping the object
    // leaves the ad up. close() still finds it and lifts the cover; only the callback is lost.
    ad.reset();
    EXPECT_TRUE(d.net().close());
    d.drain();
    EXPECT_EQ(heard, 0);
    EXPECT_EQ(d.covers(), (std::vector<bool>{true, false}));
}

TEST(AdNetwork, NotificationsComeFromTheNetworksOwnThread) {
    std::vector<std::thread::id> writers;
    std::mutex m;
    // Declared before the Device, so it outlives the network that holds its address. The mutex and
    // the vector come earlier still, because the sink refers to them.
    snow::Log log;
    // The sink runs on whichever thread writes the line, so recording that thread's id shows where
    // the network does its work. The lock is needed because that is not the test's thread.
    log.add_sink([&](snow::LogLevel, std::string_view line) {
        std::lock_guard lock(m);
        if (line.starts_with("[ads-sandbox] ")) writers.push_back(std::this_thread::get_id());
    });
    AdNetworkSettings s;
    s.log = &log;
    Device d(s);
    auto ad = loaded_interstitial(d);
    ASSERT_TRUE(ad);
    EXPECT_TRUE(
        log.contains("[ads-sandbox] interstitial loaded (ca-app-pub-0000000000000000/0000000005)"));
    std::lock_guard lock(m);
    // With no recorded lines the loop below would pass without checking anything.
    ASSERT_FALSE(writers.empty());
    for (auto id : writers)
        EXPECT_NE(id, std::this_thread::get_id());
}

TEST(AdNetwork, StressUnderManyRequestsAndAReader) {
    AdNetworkSettings s;
    s.fill = {0.5, 0.7, 0.7, 0.7, 0.7};
    // Times of three slots or less (0.05 s is 3 slots, 0.03 s under 2, 0.01 s under 1) make loads,
    // openings and closings overlap constantly.
    s.latency_min = 0;
    s.latency_max = 0.05;
    s.autoclose_seconds = 0.03;
    s.open_delay = 0.01;
    Device d(s);
    // The flag and the sum are shared with the reader thread, so they are atomic. The counters
    // further down are touched only on this thread, by the loop and by callbacks run in a drain.
    std::atomic<bool> stop{false};
    std::atomic<std::size_t> seen{0};
    // Reads the screen as fast as it can while the main loop changes it, to exercise the network's
    // own locking.
    std::thread reader([&] {
        while (!stop.load()) {
            seen += d.net().screen().banners.size();
            std::this_thread::sleep_for(std::chrono::microseconds(20));
        }
    });
    // Declared after the Device, so the views and ads are destroyed before the network they came
    // from.
    std::vector<std::unique_ptr<snow::ads::BannerView>> banners;
    std::vector<std::unique_ptr<snow::ads::InterstitialAd>> ads;
    int requested = 0, completed = 0, closed = 0, shown = 0;
    for (int i = 0; i < 3000; ++i) {
        if (i % 3 == 0) {
            auto b = d.net().create_banner("ca-app-pub-0000000000000000/0000000003", Size::smart(),
                                           Position::bottom);
            b->load({});
            banners.push_back(std::move(b));
        }
        // Drops the oldest view, sometimes with its load still pending. A view is added every
        // third round and removed every fifth, so 1000 are made, 600 are dropped here and 400
        // remain at the end.
        if (i % 5 == 0 && !banners.empty()) banners.erase(banners.begin());
        ++requested;
        d.net().load_interstitial("ca-app-pub-0000000000000000/0000000005", {},
                                  [&](auto ad, const std::optional<Error>&) {
                                      ++completed;
                                      // A load without fill still counts as completed, which is
                                      // what the final comparison with requested relies on.
                                      if (!ad) return;
                                      ad->on_closed = [&] { ++closed; };
                                      ads.push_back(std::move(ad));
                                  });
        // Looks at the newest ad only. can_show() turns false once it has been shown, so no ad is
        // counted twice.
        if (!ads.empty() && ads.back()->can_show()) {
            ads.back()->show();
            ++shown;
        }
        // The oldest ad may go while it is on screen or still opening, in which case its on_closed
        // is never heard.
        if (ads.size() > 8) ads.erase(ads.begin());
        if (i % 7 == 0) d.net().close();
        d.step();
    }
    // Leaves time for the pending loads to answer and for an open ad to close by itself before the
    // totals are compared.
    d.run_for(1);
    stop = true;
    // The reader uses the Device, so it must have finished before the Device is destroyed.
    reader.join();
    EXPECT_EQ(completed, requested) << "every load completes once";
    EXPECT_GT(shown, 0);
    // Not equal, because a show can fail while another ad holds the screen, and an ad dropped
    // early does not report its close.
    EXPECT_LE(closed, shown);
    EXPECT_EQ(d.covers().size() % 2, 0u) << "every cover is lifted";
}

// ---------------------------------------------------------------- as the real service behaves

constexpr const char* unit_a = "ca-app-pub-3940256099942544/1033173712";
constexpr const char* unit_b = "ca-app-pub-3940256099942544/6300978111";

// Loads an ad of `format` and returns it (null when it did not fill), with the error if any.
std::unique_ptr<snow::ads::FullScreenAd> load_one(Device& d, Format format, const std::string& unit,
                                                  std::optional<Error>* error = nullptr) {
    std::unique_ptr<snow::ads::FullScreenAd> got;
    bool done = false;
    // One generic callback serves the four loaders: each hands over its own ad type, which
    // converts to the common base pointer. It refers to locals, so the function must not return
    // before it has run.
    auto keep = [&](auto ad, const std::optional<Error>& e) {
        got = std::move(ad);
        // A successful load overwrites the caller's error too, with an empty one.
        if (error) *error = e;
        done = true;
    };
    switch (format) {
        case Format::interstitial:
            d.net().load_interstitial(unit, {}, keep);
            break;
        case Format::rewarded:
            d.net().load_rewarded(unit, {}, keep);
            break;
        case Format::rewarded_interstitial:
            d.net().load_rewarded_interstitial(unit, {}, keep);
            break;
        case Format::app_open:
            d.net().load_app_open(unit, {}, keep);
            break;
        // No request is made for a banner, so the wait below would not end; callers pass
        // full-screen formats only.
        case Format::banner:
            break;
    }
    while (!done)
        d.step();
    return got;
}

TEST(AdNetworkService, LoadedAdsExpireAsTheServicesDo) {
    struct Case {
        Format format;
        double life;
    };
    for (Case c : {Case{Format::interstitial, 3600}, Case{Format::rewarded, 3600},
                   Case{Format::rewarded_interstitial, 3600}, Case{Format::app_open, 4 * 3600}}) {
        SCOPED_TRACE(snow::ads::to_string(c.format));
        // A new Device for each format starts the clock afresh, so the jumps measure the age of
        // this one ad.
        Device d;
        auto ad = load_one(d, c.format, unit_a);
        ASSERT_TRUE(ad);
        // The ad has only just loaded, so the two jumps bring its age to about life - 2 s and then
        // life: 3598 s and 3600 s for an interstitial. Reaching the limit already counts as
        // expired.
        d.jump(c.life - 2);
        EXPECT_TRUE(ad->can_show()) << "still fresh just before its time";
        d.jump(2);
        EXPECT_FALSE(ad->can_show()) << "expired";
    }
    // An expired interstitial asked to show anyway fails to show and covers nothing.
    Device d;
    auto ad = load_one(d, Format::interstitial, unit_a);
    // The cast is unchecked and holds only because an interstitial was requested; the handler and
    // show() are reached through the concrete type.
    auto& inter = static_cast<snow::ads::InterstitialAd&>(*ad);
    std::optional<Error> failed;
    inter.on_failed_to_show = [&](const Error& e) { failed = e; };
    d.jump(3601);
    inter.show();
    // Well past the opening delay, so a cover would have been recorded by now if the ad had
    // opened.
    d.run_for(0.5);
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->message, "the ad has expired");
    EXPECT_TRUE(d.covers().empty());
}

TEST(AdNetworkService, EmptyOrMalformedUnitIdsAreInvalidRequests) {
    // In turn: empty, no prefix, no second part, 15 digits where 16 are expected, a letter among
    // the last ten, "~" in place of "/", and a trailing space.
    for (const char* unit :
         {"", "unit-i", "ca-app-pub-3940256099942544", "ca-app-pub-394025609994254/1033173712",
          "ca-app-pub-3940256099942544/103317371x", "ca-app-pub-3940256099942544~1033173712",
          "ca-app-pub-3940256099942544/1033173712 "}) {
        SCOPED_TRACE(std::string("\"") + unit + "\"");
        Device d;
        std::optional<Error> error;
        EXPECT_FALSE(load_one(d, Format::interstitial, unit, &error));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code, 1) << "the SDK's invalid-request code";
        EXPECT_TRUE(error->message.starts_with("invalid request")) << error->message;
        // A bad id does not stop the view from being created; the error arrives through
        // on_load_failed after load().
        auto banner = d.net().create_banner(unit, Size::standard(), Position::top);
        std::optional<Error> banner_error;
        banner->on_load_failed = [&](const Error& e) { banner_error = e; };
        banner->load({});
        d.run_for(1.1);
        ASSERT_TRUE(banner_error);
        EXPECT_EQ(banner_error->code, 1);
        EXPECT_TRUE(d.net().screen().banners.empty());
    }
    EXPECT_TRUE(snow::sandbox::well_formed_unit_id(unit_a));
}

TEST(AdNetworkService, AFrequencyCapAnswersNoFillUntilItsTimeHasPassed) {
    AdNetworkSettings s;
    // One impression of this unit per 60 seconds.
    s.caps = {{unit_a, 1, 60}};
    Device d(s);
    auto first = load_one(d, Format::interstitial, unit_a);
    ASSERT_TRUE(first);
    EXPECT_TRUE(load_one(d, Format::interstitial, unit_a)) << "loads do not count, impressions do";
    static_cast<snow::ads::InterstitialAd&>(*first).show();
    d.run_for(0.2);
    ASSERT_TRUE(d.net().close());
    // Taken after the close, so the impression itself is up to about 0.2 s older than this.
    const double shown_at = d.now();
    std::optional<Error> error;
    EXPECT_FALSE(load_one(d, Format::interstitial, unit_a, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, 3);
    EXPECT_EQ(error->message, "no fill");
    EXPECT_TRUE(load_one(d, Format::interstitial, "ca-app-pub-3940256099942544/5354046379"))
        << "another unit is not capped";
    // Lands at shown_at + 58.5 s, whatever time the loads above took. The answer can take another
    // second, so it comes at 59.5 s at the latest, about 59.7 s after the impression and still
    // inside the minute.
    d.jump(60 - (d.now() - shown_at) - 1.5);
    EXPECT_FALSE(load_one(d, Format::interstitial, unit_a)) << "a second before the minute is up";
    d.jump(1.5);
    EXPECT_TRUE(load_one(d, Format::interstitial, unit_a)) << "a minute after the impression";
    // Zero impressions lifts the cap; it does not block the unit.
    d.net().set_cap({unit_a, 0, 60});
    EXPECT_TRUE(load_one(d, Format::interstitial, unit_a));
}

TEST(AdNetworkService, BannersOnScreenRefreshAndHiddenOnesWait) {
    Device d;
    auto shown = d.net().create_banner(unit_b, Size::standard(), Position::top_left);
    auto hidden = d.net().create_banner(unit_b, Size::standard(), Position::top_right);
    int shown_loads = 0, hidden_loads = 0;
    shown->on_loaded = [&] { ++shown_loads; };
    hidden->on_loaded = [&] { ++hidden_loads; };
    shown->load({});
    hidden->load({});
    hidden->hide();  // before its load: the SDK puts it on screen when the load succeeds
    d.run_for(1.1);
    // Returns the number of the creative a view is showing, counted from 1, or 0 when the view is
    // not on screen.
    auto creative = [&](std::uint64_t id) {
        for (auto& b : d.net().screen().banners)
            if (b.id == id) return b.creative;
        return 0;
    };
    EXPECT_EQ(creative(shown->id()), 1);
    EXPECT_EQ(creative(hidden->id()), 1) << "hidden before its load, on screen once loaded";
    hidden->hide();
    // About 122 s have passed since the loads began, room for two refreshes, so the creative goes
    // from 1 to 3.
    d.run_for(121);
    EXPECT_EQ(creative(shown->id()), 3) << "a new creative every 60 s";
    EXPECT_EQ(shown_loads, 3) << "each refresh is a load the view reports";
    EXPECT_EQ(hidden_loads, 1) << "a hidden view does not refresh";
    // The view missed more than one period while hidden but asks for a single refresh on return,
    // so its creative goes from 1 to 2. The run after it covers that load's latency.
    hidden->show();
    d.run_for(1.1);
    EXPECT_EQ(creative(hidden->id()), 2) << "the refresh that fell due goes out as it shows";
    // A failed refresh keeps the creative on screen and reports the failure.
    std::optional<Error> failed;
    shown->on_load_failed = [&](const Error& e) { failed = e; };
    // A refresh is a request like the first load and is subject to the same fill, so the next one
    // fails.
    d.net().set_fill(Format::banner, 0);
    d.run_for(60);
    EXPECT_TRUE(failed);
    EXPECT_EQ(creative(shown->id()), 3);
}

TEST(AdNetworkService, TheSettingsFileIsReadWholeOrNotAtAll) {
    AdNetworkSettings s;
    snow::sandbox::parse_ad_network_settings(
        R"({"format": "snowhaul-ad-network", "expiry_seconds": {"app_open": 60},
            "banner_refresh_seconds": 30,
            "frequency_caps": [{"unit": "ca-app-pub-3940256099942544/1033173712", "impressions": 2, "per_seconds": 90}]})",
        "ad_network.json", &s);
    EXPECT_EQ(s.expiry_seconds[static_cast<std::size_t>(Format::app_open)], 60);
    // A format the file does not name keeps its default.
    EXPECT_EQ(s.expiry_seconds[static_cast<std::size_t>(Format::interstitial)], 3600);
    EXPECT_EQ(s.banner_refresh_seconds, 30);
    ASSERT_EQ(s.caps.size(), 1u);
    EXPECT_EQ(s.caps[0].impressions, 2);
    EXPECT_EQ(s.caps[0].per_seconds, 90);
    // The message is compared whole: the name passed in, the path to the offending member with
    // list positions such as /frequency_caps/0/unit, then the reason.
    struct Bad {
        const char* text;
        const char* message;
    };
    for (
        Bad b :
        {Bad{"{", "ad_network.json: /: not JSON"},
         Bad{"[]", "ad_network.json: /: expected an object"},
         Bad{R"({"banner_refresh": 5})", "ad_network.json: /banner_refresh: unknown member"},
         Bad{R"({"banner_refresh_seconds": -5})",
             "ad_network.json: /banner_refresh_seconds: expected 0 to 10000000 seconds"},
         Bad{R"({"expiry_seconds": {"banner": 5}})",
             "ad_network.json: /expiry_seconds/banner: expected interstitial, rewarded, "
             "rewarded_interstitial or app_open"},
         Bad{R"({"frequency_caps": [{"unit": "x", "impressions": 1}]})",
             "ad_network.json: /frequency_caps/0/unit: expected an ad-unit id "
             "(ca-app-pub-NNNNNNNNNNNNNNNN/NNNNNNNNNN)"},
         Bad{R"({"frequency_caps": [{"unit": "ca-app-pub-3940256099942544/1033173712", "impressions": 0}]})",
             "ad_network.json: /frequency_caps/0/impressions: expected a whole number from 1 to "
             "1000000"},
         Bad{R"({"frequency_caps": [{"impressions": 1}]})",
             "ad_network.json: /frequency_caps/0: a cap names its \"unit\""}}) {
        AdNetworkSettings kept;
        // A value that no case contains, so a write made before the parser gave up would show.
        kept.banner_refresh_seconds = 7;
        try {
            snow::sandbox::parse_ad_network_settings(b.text, "ad_network.json", &kept);
            // Reached only when nothing was thrown. It records the failure without stopping, so
            // the remaining cases still run.
            ADD_FAILURE() << "accepted " << b.text;
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), b.message);
        }
        EXPECT_EQ(kept.banner_refresh_seconds, 7) << "nothing half-read";
    }
}

}  // namespace
