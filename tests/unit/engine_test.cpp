// Engine services: transforms, the main-thread queue fed from other threads, the log, the
// trace on a failing disk, and the moments the preference store is written.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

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
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 250; ++i)
                game.engine().main_thread().post([&order, t, i] { order.push_back(t * 1000 + i); });
            game.log.info("[test] worker " + std::to_string(t) + " done");
            done.fetch_add(1);
        });
    }
    for (auto& th : threads) th.join();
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
    for (int i = 0; i < 5; ++i) log.info("line " + std::to_string(i));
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
    log.add_sink([&trace](snow::LogLevel, std::string_view msg) { trace.event("log", {{"msg", msg}}); });
    for (int i = 0; i < 1000; ++i) log.info("more lines than the stream's buffer holds");
    trace.flush();
    EXPECT_EQ(trace.take_failure(), "No space left on device");
    EXPECT_EQ(trace.take_failure(), "");
    log.info("after the failure");
    trace.flush();
    EXPECT_EQ(trace.take_failure(), "");
    std::fclose(full);
}

TEST(PrefsFlush, WrittenAtOnceOnASceneLoadTheBackgroundAndQuit) {
    test::TestGame game({.scenes = {{"a", test::scene_json("a", "[]")}, {"b", test::scene_json("b", "[]")}}});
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
