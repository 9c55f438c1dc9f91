// Timed sequences and delayed calls as game code sees them: wake order, time scale, dropping
// with the object, overlapping runs, cancellation, and survival across scene loads.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support.h"

namespace {

using snow::Component;
using snow::Sequence;
using snow::wait;

// One list for the whole process: it outlives the game of a test, so entries stay until somebody
// clears them.
std::vector<std::string>& journal() {
    static std::vector<std::string> j;
    return j;
}

class Timer : public Component {
  public:
    static constexpr const char* type_name = "Timer";
    // These strings are the names the scenes and tests use: the fields are filled from the scene's
    // JSON, and invoke("ping") finds its method through the op. A name not registered here is
    // logged as having no operation.
    static void describe(snow::Schema<Timer>& s) {
        s.field("label", &Timer::label);
        s.field("other", &Timer::other);
        s.op("ping", &Timer::ping);
        s.op("keep", &Timer::keep);
    }

    // Two steps, `first` and `second` seconds apart, each noted in the journal.
    Sequence steps(std::string name, double first, double second) {
        // Calling steps() does not get this far by itself: the body first runs when start_sequence
        // takes the sequence. The name is taken by value so that the coroutine keeps its own copy
        // over the waits; a reference to the caller's temporary would dangle.
        journal().push_back(name + ":begin");
        co_await wait(first);
        journal().push_back(name + ":middle");
        co_await wait(second);
        journal().push_back(name + ":end");
    }
    Sequence switch_self_off() {
        co_await wait(1);
        // Switching the object off does not cut the running step short. The next line still runs,
        // and the run is dropped once the step gives up control at the second wait.
        game_object().set_active(false);
        journal().push_back(label + ":after-off");
        co_await wait(1);
        journal().push_back(label + ":never");
    }
    Sequence use_other() {
        journal().push_back("before");
        co_await wait(0.5);
        // With `other` unset this access ends the run, so "after" is not written while "before"
        // stays in the journal.
        other->set_active(false);
        journal().push_back("after");
    }
    // Takes a float, unlike steps(), so that the rounding error of a scene field reaches the wait.
    Sequence pause(float seconds) {
        co_await wait(seconds);
        journal().push_back(label + ":paused");
    }
    Sequence spin() {
        for (;;) {
            journal().push_back("spin");
            // The wait is what hands control back to the engine; if a zero wait resumed at once,
            // the frame would not end.
            co_await wait(0);
        }
    }
    void ping() { journal().push_back(label + ":ping"); }
    void keep() { engine().keep_across_loads(game_object()); }

    std::string label;
    snow::ObjectRef other;
};

// Switching root off takes a and b with it, while c stands alone. Only c has its `other` set. Both
// scenes of the fixture use this same list, so a load brings in objects of the same names.
const char* two_scenes = R"([
    {"name": "root"},
    {"name": "a", "parent": "root", "components": [{"type": "Timer", "label": "a"}]},
    {"name": "b", "parent": "root", "components": [{"type": "Timer", "label": "b"}]},
    {"name": "c", "components": [{"type": "Timer", "label": "c", "other": "b"}]}
])";

class Scheduler : public ::testing::Test {
  protected:
    void SetUp() override { journal().clear(); }
    test::TestGame game{{.scenes = {{"one", test::scene_json("one", two_scenes)},
                                    {"two", test::scene_json("two", two_scenes)}},
                         .types = [](snow::ComponentTypes& t) { t.add<Timer>(); }}};
    Timer& timer(const char* path) { return game.component<Timer>(path); }
    // Comes first in each test that uses the fixture's game, since timer() looks its components up
    // in the running scene.
    void open() {
        game.engine().start();
        game.frame();
    }
};

TEST_F(Scheduler, WakesInTimeOrderAndTiesInStartOrder) {
    open();
    timer("root/a").start_sequence("x", timer("root/a").steps("x", 1.0, 1.0));
    timer("root/b").start_sequence("y", timer("root/b").steps("y", 0.5, 1.0));
    timer("c").start_sequence("z", timer("c").steps("z", 1.0, 0.5));
    game.run_for(3);
    // x wakes at 1.0 and 2.0, y at 0.5 and 1.5, z at 1.0 and 1.5. The tie at 1.0 goes to x, which
    // was started before z.
    std::vector<std::string> want = {"x:begin",  "y:begin", "z:begin", "y:middle", "x:middle",
                                     "z:middle", "y:end",   "z:end",   "x:end"};
    // y ends at 1.5, z at 1.5 too: z's wait started later, so it wakes after y.
    EXPECT_EQ(journal(), want);
}

TEST_F(Scheduler, TimeScaleZeroHoldsEveryWait) {
    open();
    timer("c").start_sequence("x", timer("c").steps("x", 1.0, 1.0));
    timer("c").invoke("ping", 0.5);
    // Set after the start, so x has already noted its begin; the ten seconds of frames that follow
    // bring neither the sequence nor the delayed call nearer to its time.
    game.engine().set_time_scale(0);
    game.run_for(10);
    EXPECT_EQ(journal(), std::vector<std::string>{"x:begin"});
    game.engine().set_time_scale(1);
    // The waits still have their full length to go: the ping comes 0.5 s from here, the middle at
    // 1 and the end at 2, with 0.1 s to spare.
    game.run_for(2.1);
    EXPECT_EQ(journal(), (std::vector<std::string>{"x:begin", "c:ping", "x:middle", "x:end"}));
}

TEST_F(Scheduler, DeactivatingAParentDropsTheRunAtOnce) {
    open();
    timer("root/a").start_sequence("x", timer("root/a").steps("x", 1.0, 1.0));
    // Stops between the middle at 1.0 and the end at 2.0, so the run is waiting when its parent
    // goes off.
    game.run_for(1.5);
    // No frame passes between off and on, so the drop has to happen inside set_active(false). A
    // check made at the next frame would find the object active and let the run go on.
    game.object("root").set_active(false);
    game.object("root").set_active(true);  // waking up again does not revive the run
    game.run_for(3);
    EXPECT_EQ(journal(), (std::vector<std::string>{"x:begin", "x:middle"}));
    auto seq = game.events("seq");
    ASSERT_FALSE(seq.empty());
    EXPECT_EQ(seq.back()["state"], "dropped");
    EXPECT_EQ(seq.back()["name"], "x");
    EXPECT_EQ(game.engine().scheduler().pending(), 0u);
}

TEST_F(Scheduler, AStepThatSwitchesItsOwnObjectOffFinishesOnlyThatStep) {
    open();
    timer("c").start_sequence("off", timer("c").switch_self_off());
    game.run_for(3);
    EXPECT_EQ(journal(), std::vector<std::string>{"c:after-off"});
    EXPECT_EQ(game.engine().scheduler().pending(), 0u);
}

TEST_F(Scheduler, RunsOfOneSequenceOverlap) {
    open();
    auto& t = timer("c");
    EXPECT_FALSE(t.sequence_started("x"));
    // Taken just before the start, with no frame between, so it can be compared exactly with the
    // start time of the first run.
    const double first = game.engine().time().time;
    // The first run lasts from 0 to 2.0 s and the second from 0.5 to 2.5. The checks below fall at
    // 0.5, 1.5, 2.25 and 2.75.
    t.start_sequence("x", t.steps("x", 1.0, 1.0));
    game.run_for(0.5);
    t.start_sequence("x", t.steps("x", 1.0, 1.0));
    t.invoke("ping", 5);  // a delayed call is no sequence
    // The earliest run still going, through its steps, until it ends; then the second.
    EXPECT_EQ(t.sequence_started("x"), first);
    EXPECT_FALSE(t.sequence_started("ping"));
    EXPECT_FALSE(timer("root/a").sequence_started("x")) << "another component's";
    game.run_for(1);
    EXPECT_EQ(t.sequence_started("x"), first);
    game.run_for(0.75);
    // The first run ended at 2.0, so the second one answers now. Its start is a sum of frame
    // times, hence the tolerance.
    EXPECT_NEAR(t.sequence_started("x").value_or(0), first + 0.5, 1e-9);
    game.run_for(0.5);
    EXPECT_EQ(std::count(journal().begin(), journal().end(), "x:end"), 2);
    EXPECT_FALSE(t.sequence_started("x"));
}

TEST_F(Scheduler, ZeroWaitResumesNextFrameNotInALoop) {
    open();
    timer("c").start_sequence("spin", timer("c").spin());
    game.frames(3);
    EXPECT_EQ(journal().size(), 4u);  // the start, then one step a frame
}

TEST_F(Scheduler, DelayedCallsByNameRunTwiceAndCancelTogether) {
    open();
    auto& t = timer("c");
    t.invoke("ping", 1);
    // A second call under the same name does not replace the first; both come due at 1 s.
    t.invoke("ping", 1);
    game.run_for(1.1);
    EXPECT_EQ(journal(), (std::vector<std::string>{"c:ping", "c:ping"}));

    t.invoke("ping", 1);
    t.invoke("ping", 2);
    EXPECT_TRUE(t.is_invoking("ping"));
    t.cancel_invoke("ping");
    EXPECT_FALSE(t.is_invoking("ping"));
    // Runs past both due times, 1 and 2 s, so a call that outlived the cancel would show in the
    // journal.
    game.run_for(3);
    EXPECT_EQ(journal().size(), 2u);
    // Four calls were asked for and two ran; the cancelled ones leave no "invoke" event.
    EXPECT_EQ(game.events("invoke").size(), 2u);

    // The unknown name is reported by invoke itself: no frame runs before the log is checked.
    t.invoke("no_such_op", 1);
    EXPECT_TRUE(game.log.contains("no operation no_such_op"));
}

struct FloatWait {
    float seconds;  // as a scene field holds it
    int millis;     // the decimal value it was written as
    int fps;
};

// A float a little above its decimal (0.2f is 0.2000000030) must not cost a frame; one a little
// below must not save one.
TEST_F(Scheduler, AFloatWaitLastsTheFramesOfItsDecimalValue) {
    for (const FloatWait& c :
         {FloatWait{0.2f, 200, 60}, FloatWait{0.1f, 100, 60}, FloatWait{0.15f, 150, 60},
          FloatWait{1.1f, 1100, 60}, FloatWait{0.3f, 300, 30}, FloatWait{2.2f, 2200, 50},
          FloatWait{0.4f, 400, 25}, FloatWait{0.05f, 50, 60}, FloatWait{0.7f, 700, 10},
          FloatWait{0.06f, 60, 50}, FloatWait{0.25f, 250, 120}, FloatWait{0.2f, 200, 1000}}) {
        SCOPED_TRACE(testing::Message() << c.millis << " ms at " << c.fps << " fps");
        // An entry left by the case before would count as seen on frame 1.
        journal().clear();
        test::TestGame g{{.scenes = {{"one", test::scene_json("one", two_scenes)}},
                          .types = [](snow::ComponentTypes& t) { t.add<Timer>(); }}};
        g.engine().start();
        g.frame();
        auto& t = g.component<Timer>("c");
        t.start_sequence("pause", t.pause(c.seconds));
        t.invoke("ping", c.seconds);
        int paused = 0, pinged = 0;
        // Allows ten times the expected frames, 120 where 12 are due for 200 ms at 60 fps, so a
        // wait that never ends fails the test instead of hanging it.
        for (int frame = 1; frame <= 10 * c.millis * c.fps / 1000 && !(paused && pinged); ++frame) {
            g.frame(1.0 / c.fps);
            auto has = [](const char* what) {
                return std::find(journal().begin(), journal().end(), what) != journal().end();
            };
            // Keeps the first frame that shows the entry. Zero means not seen yet, which is why
            // frames count from 1.
            if (!paused && has("c:paused")) paused = frame;
            if (!pinged && has("c:ping")) pinged = frame;
        }
        // Rounds up in whole numbers: 200 ms at 60 fps gives 12999 / 1000 = 12. The listed cases
        // all divide exactly, so each wait is due right on a frame, where a tiny error could shift
        // it by one.
        const int frames = (c.millis * c.fps + 999) / 1000;  // the first frame at or past it
        EXPECT_EQ(paused, frames) << "sequence";
        EXPECT_EQ(pinged, frames) << "delayed call";
    }
}

TEST_F(Scheduler, DelayedCallsSurviveASceneLoadWithTheirObject) {
    open();
    auto& kept = timer("c");
    kept.keep();
    kept.invoke("ping", 1);
    // The middle is due at 0.2 s, after the load; the end, at 5.2 s, lies beyond the two seconds
    // run here.
    kept.start_sequence("x", kept.steps("x", 0.2, 5));
    timer("root/a").invoke("ping", 1);  // goes with its scene
    game.engine().load_scene("two");
    game.run_for(2);
    ASSERT_EQ(game.engine().active_scene()->name(), "two");
    EXPECT_EQ(journal(), (std::vector<std::string>{"x:begin", "x:middle", "c:ping"}));
}

TEST_F(Scheduler, AMissingReferenceEndsTheRunAndKeepsItsEffects) {
    open();
    auto& t = timer("root/a");  // its `other` is unset
    t.start_sequence("use", t.use_other());
    game.run_for(1);
    EXPECT_EQ(journal(), std::vector<std::string>{"before"});
    EXPECT_TRUE(
        game.log.contains("Timer on one:root/a, sequence use: missing reference Timer.other"));
    // the game goes on
    auto& c = timer("c");
    // The same sequence on c, whose `other` is b, runs to its end in the same engine.
    c.start_sequence("use", c.use_other());
    game.run_for(1);
    EXPECT_EQ(journal().back(), "after");
    EXPECT_FALSE(game.object("root/b").active_self());
}

TEST_F(Scheduler, DestroyingTheObjectDropsItsWork) {
    open();
    auto& t = timer("c");
    t.start_sequence("x", t.steps("x", 1, 1));
    t.invoke("ping", 0.5);
    game.engine().destroy(game.object("c"));
    // The waiting run and the delayed call both count as pending.
    EXPECT_EQ(game.engine().scheduler().pending(), 2u);  // gone at the end of the frame
    game.run_for(3);
    EXPECT_EQ(journal(), std::vector<std::string>{"x:begin"});
    EXPECT_EQ(game.engine().scheduler().pending(), 0u);
}

TEST_F(Scheduler, SequencesDoNotStartOnAnInactiveObject) {
    open();
    // root/a is itself still switched on; being inactive through its parent is enough to refuse
    // the start.
    game.object("root").set_active(false);
    auto& t = timer("root/a");
    t.start_sequence("x", t.steps("x", 1, 1));
    EXPECT_TRUE(journal().empty());
    EXPECT_TRUE(game.log.contains("sequence x not started"));
}

}  // namespace
