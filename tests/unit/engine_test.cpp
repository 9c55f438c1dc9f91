// Engine services: transforms, the main-thread queue fed from other threads, the log, the
// trace on a failing disk, and the moments the preference store is written.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "support.h"

namespace {

using snow::Quat;
using snow::Vec3;

void expect_near(const Vec3& a, const Vec3& b) {
    EXPECT_NEAR(a.x, b.x, 1e-4f);
    EXPECT_NEAR(a.y, b.y, 1e-4f);
    EXPECT_NEAR(a.z, b.z, 1e-4f);
}

TEST(Transform, WorldFollowsTheParents) {
    test::TestGame game;
    game.show(test::scene_json("s", R"([
        {"name": "truck", "position": [10, 0, 0], "rotation": [0, 90, 0], "scale": [2, 2, 2]},
        {"name": "cab", "parent": "truck", "position": [0, 1, 1]}])"));
    auto& cab = game.object("truck/cab");
    // Y+90 turns +Z into +X; the parent's scale stretches the offset.
    expect_near(cab.position(), {12, 2, 0});
    EXPECT_TRUE(cab.rotation().near(Quat::euler({0, 90, 0})));
    cab.set_position({10, 0, 4});
    expect_near(cab.local_position(), {-2, 0, 0});
    expect_near(cab.position(), {10, 0, 4});
    cab.set_rotation(Quat::euler({0, 0, 0}));
    EXPECT_TRUE(cab.local_rotation().near(Quat::euler({0, -90, 0})));
}

// The world pose is kept between reads: every change must reach the object and everything
// below it (and nothing else), in the pose, the change count and the watcher.
TEST(Transform, ChangesReachTheChildrenTheirCountsAndTheWatcher) {
    struct Case {
        const char* name;
        const char* moved;  // the object the setter is called on
        std::function<void(snow::GameObject&)> change;
        std::vector<std::string> changed;  // whose world pose may have changed
    };
    const std::vector<std::string> all = {"root", "root/mid", "root/mid/leaf", "root/side",
                                          "other"};
    const std::vector<std::string> below_mid = {"root/mid", "root/mid/leaf"};
    const std::vector<std::string> below_root = {"root", "root/mid", "root/mid/leaf", "root/side"};
    const Case cases[] = {
        {"parent moved", "root/mid",
         [](auto& o) {
             o.set_position({3, -1, 2});
         },
         below_mid},
        {"parent turned", "root/mid",
         [](auto& o) {
             o.set_rotation(Quat::euler({0, 30, 10}));
         },
         below_mid},
        {"parent turned locally", "root/mid",
         [](auto& o) {
             o.rotate_local({5, 0, 0});
         },
         below_mid},
        {"grandparent scaled", "root",
         [](auto& o) {
             o.set_local_scale({2, 1, 0.5f});
         },
         below_root},
        {"grandparent moved locally", "root",
         [](auto& o) {
             o.set_local_position({-4, 0, 1});
         },
         below_root},
        {"grandparent turned locally", "root",
         [](auto& o) {
             o.set_local_rotation(Quat::euler({0, 0, 45}));
         },
         below_root},
        {"leaf moved alone",
         "root/mid/leaf",
         [](auto& o) {
             o.set_position({1, 1, 1});
         },
         {"root/mid/leaf"}},
    };
    const std::string scene = R"([
        {"name": "root", "position": [1, 2, 3], "rotation": [0, 90, 0], "scale": [2, 2, 2]},
        {"name": "mid", "parent": "root", "position": [0, 1, 1], "rotation": [10, 0, 0]},
        {"name": "leaf", "parent": "mid", "position": [1, 0, 0]},
        {"name": "side", "parent": "root", "position": [0, 0, 3]},
        {"name": "other", "position": [5, 0, 0]}])";
    struct Watcher final : snow::TransformWatcher {
        void transform_changed(snow::GameObject& o) override { told.push_back(o.path()); }
        std::vector<std::string> told;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // `read` has every world pose read (and kept) before the change; `fresh` is the same
        // scene changed the same way and read only after.
        test::TestGame read, fresh;
        read.show(test::scene_json("s", scene));
        fresh.show(test::scene_json("s", scene));
        Watcher watcher;
        std::map<std::string, std::uint64_t> counts;
        for (const auto& path : all) {
            auto& o = read.object(path);
            (void)o.position();
            (void)o.rotation();
            (void)o.lossy_scale();
            o.watch_transform(&watcher);
            counts[path] = o.transform_version();
        }
        c.change(read.object(c.moved));
        c.change(fresh.object(c.moved));
        c.change(read.object(c.moved));  // twice: the watcher hears once until seen
        c.change(fresh.object(c.moved));
        for (const auto& path : all) {
            SCOPED_TRACE(path);
            auto& a = read.object(path);
            auto& b = fresh.object(path);
            EXPECT_EQ(a.position(), b.position());
            EXPECT_EQ(a.rotation(), b.rotation());
            EXPECT_EQ(a.lossy_scale(), b.lossy_scale());
            bool changed = std::find(c.changed.begin(), c.changed.end(), path) != c.changed.end();
            EXPECT_EQ(a.transform_version() != counts[path], changed);
        }
        std::vector<std::string> told = watcher.told;
        std::sort(told.begin(), told.end());
        EXPECT_EQ(told, c.changed);
        // Seen again, the next change is heard again.
        watcher.told.clear();
        read.object(c.moved).transform_seen();
        c.change(read.object(c.moved));
        EXPECT_EQ(watcher.told, std::vector<std::string>{c.moved});
        for (const auto& path : all)
            read.object(path).watch_transform(nullptr);
    }
}

TEST(Transform, EulerRoundTripAndLocalTurns) {
    for (Vec3 e : {Vec3{10, 20, 30}, Vec3{0, 270, 0}, Vec3{350, 5, 45}}) {
        Vec3 back = Quat::euler(e).to_euler();
        EXPECT_TRUE(Quat::euler(back).near(Quat::euler(e))) << e.x << " " << e.y << " " << e.z;
    }
    test::TestGame game;
    game.show(test::scene_json("s", R"([{"name": "cam", "rotation": [30, 0, 0]}])"));
    auto& cam = game.object("cam");
    cam.rotate_local({0, 45, 0});
    cam.rotate_local({0, 45, 0});
    // About its own (tilted) vertical axis: the tilt stays, the heading turns 90 degrees.
    EXPECT_TRUE(cam.rotation().near(Quat::euler({30, 0, 0}) * Quat::euler({0, 90, 0})));
}

TEST(MainThreadQueue, WorkPostedFromOtherThreadsRunsInTheNextFrameInOrder) {
    test::TestGame game;
    game.show(test::scene_json("s", "[]"));
    std::atomic<int> done{0};
    std::vector<int> order;  // touched by the main thread only
    std::vector<std::thread> threads;
    threads.reserve(4);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 250; ++i)
                game.engine().main_thread().post([&order, t, i] { order.push_back(t * 1000 + i); });
            game.log.info("[test] worker " + std::to_string(t) + " done");
            done.fetch_add(1);
        });
    }
    for (auto& th : threads)
        th.join();
    EXPECT_TRUE(order.empty()) << "nothing runs on the posting threads";
    game.frame();
    ASSERT_EQ(order.size(), 1000u);
    // Each thread's jobs keep their order.
    for (int t = 0; t < 4; ++t) {
        int last = -1;
        for (int v : order)
            if (v / 1000 == t) {
                EXPECT_GT(v, last);
                last = v;
            }
    }
    EXPECT_EQ(game.log.lines().size(), 4u);
    // A throwing job is logged and the rest run.
    game.engine().main_thread().post([] { throw std::runtime_error("boom"); });
    game.engine().main_thread().post([&order] { order.push_back(-1); });
    game.frame();
    EXPECT_EQ(order.back(), -1);
    EXPECT_TRUE(game.log.contains("main-thread job: boom"));
}

TEST(Log, KeepsTheLatestLinesAndCountsErrors) {
    snow::Log log(3);
    for (int i = 0; i < 5; ++i)
        log.info("line " + std::to_string(i));
    log.error("bad");
    auto lines = log.lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].text, "line 3");
    EXPECT_EQ(lines[2].text, "bad");
    EXPECT_FALSE(log.contains("line 1"));
    EXPECT_EQ(log.error_count(), 1u);
}

TEST(Trace, AFailedWriteStopsTheTraceAndSaysWhyOnce) {
    std::FILE* full = std::fopen("/dev/full", "w");
    ASSERT_TRUE(full);
    snow::Trace trace(full, {});
    // The log's sink feeds the trace, as in a run: a failing write must not call back into it.
    snow::Log log;
    log.add_sink([&trace](snow::LogLevel, std::string_view msg) {
        trace.event("log", {{"msg", msg}});
    });
    for (int i = 0; i < 1000; ++i)
        log.info("more lines than the stream's buffer holds");
    trace.flush();
    EXPECT_EQ(trace.take_failure(), "No space left on device");
    EXPECT_EQ(trace.take_failure(), "");
    log.info("after the failure");
    trace.flush();
    EXPECT_EQ(trace.take_failure(), "");
    std::fclose(full);
}

TEST(PrefsFlush, WrittenAtOnceOnASceneLoadTheBackgroundAndQuit) {
    test::TestGame game(
        {.scenes = {{"a", test::scene_json("a", "[]")}, {"b", test::scene_json("b", "[]")}}});
    game.engine().start();
    game.frame();
    game.prefs->flush_and_wait();
    auto writes = game.prefs->writes_done();

    game.prefs->set_int("coins", 1);
    game.engine().load_scene("b");
    game.frame();  // the load applies: written without waiting for the interval
    game.prefs->flush_and_wait();
    EXPECT_EQ(game.prefs->writes_done(), writes + 1);

    game.prefs->set_int("coins", 2);
    game.engine().set_background(true);
    game.prefs->flush_and_wait();
    EXPECT_EQ(game.prefs->writes_done(), writes + 2);
    game.engine().set_background(false);

    game.prefs->set_int("coins", 3);
    game.engine().quit();
    EXPECT_EQ(game.prefs->writes_done(), writes + 3);
    EXPECT_FALSE(game.prefs->dirty());
    EXPECT_EQ(game.events("quit").size(), 1u);
    game.frames(3);  // no frames after quitting
    EXPECT_EQ(game.engine().time().frame_count, 2u);
}

TEST(PrefsFlush, TwoWritesEveryFrameFlushTwiceASecond) {
    test::TestGame game({.scenes = {{"a", test::scene_json("a", "[]")}}});
    game.engine().start();
    int handed_over = 0;
    for (int i = 0; i < 120; ++i) {  // two seconds
        game.prefs->set_float("Music", static_cast<float>(i) / 120);
        game.prefs->set_float("Music00", 1.0f);
        game.frame();
        if (!game.prefs->dirty()) ++handed_over;
    }
    // At 1/60, 0.5, 1.0 and 1.5 s of the device's clock (and maybe a frame off each).
    EXPECT_GE(handed_over, 4);
    EXPECT_LE(handed_over, 5);
}

}  // namespace
