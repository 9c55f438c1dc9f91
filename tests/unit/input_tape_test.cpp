// The engine's runs on tape: frames encode and decode to exactly what was recorded, a damaged
// tape is refused with the frame it breaks at, and a run played back from its tape in another
// engine makes the same run, with the player's own presses and focus changes refused.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "platform/core/input_tape.h"
#include "platform/physics/vehicle.h"
#include "platform/scene/ui.h"
#include "support.h"

namespace {

using snow::InputTape;
using snow::TapeEvent;
using snow::TapeFrame;

bool same_frame(const TapeFrame& a, const TapeFrame& b) {
    auto bits = [](auto v) {
        if constexpr (sizeof(v) == 8)
            return std::bit_cast<std::uint64_t>(v);
        else
            return static_cast<std::uint64_t>(std::bit_cast<std::uint32_t>(v));
    };
    return a.events == b.events && bits(a.dt) == bits(b.dt) &&
           bits(a.throttle) == bits(b.throttle) && bits(a.steer) == bits(b.steer) &&
           bits(a.brake) == bits(b.brake) && a.handbrake == b.handbrake;
}

TEST(InputTape, FramesReadBackAsRecorded) {
    const std::vector<TapeFrame> frames = {
        {{}, 1.0 / 60, 0, 0, 0, false},
        {{}, 1.0 / 60, 0, 0, 0, false},         // nothing changed: one byte
        {{}, 0.016667, 1, -0.25f, 0, false},    // whole microseconds
        {{}, 0.1 + 0.2, 0.5f, -0.0f, 1, true},  // a double that is no whole microsecond
        {{{TapeEvent::Kind::press, "Canvas/hud/pause_button"}, {TapeEvent::Kind::focus_lost, {}}},
         0,
         std::numeric_limits<float>::denorm_min(),
         1,
         0,
         false},
        {{{TapeEvent::Kind::focus_back, {}},
          {TapeEvent::Kind::background, {}},
          {TapeEvent::Kind::foreground, {}}},
         12.5,
         0,
         1,
         0,
         true},
    };
    InputTape tape;
    for (const TapeFrame& f : frames)
        tape.add(f);
    ASSERT_EQ(tape.frames(), frames.size());
    EXPECT_LE(tape.bytes().size(), 120u);  // a byte a frame while nothing changes

    std::string error;
    auto back = InputTape::decode(tape.bytes(), tape.frames(), &error);
    ASSERT_TRUE(back) << error;
    InputTape::Reader r(*back);
    TapeFrame f;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        ASSERT_TRUE(r.next(&f)) << "frame " << i;
        EXPECT_TRUE(same_frame(f, frames[i])) << "frame " << i;
    }
    EXPECT_FALSE(r.next(&f));
}

TEST(InputTape, ADamagedTapeIsRefusedAtTheFrameItBreaks) {
    InputTape good;
    good.add({{{TapeEvent::Kind::press, "Canvas/ok"}}, 1.0 / 60, 1, 0, 0, false});
    good.add({{}, 1.0 / 60, 0.5f, 0, 0, false});
    const std::string b = good.bytes();
    struct Case {
        const char* what;
        std::string bytes;
        std::uint64_t frames;
        const char* says;
    };
    const Case cases[] = {
        {"cut short", b.substr(0, b.size() - 2), 2, "frame 1: cut short"},
        {"an unknown flag", std::string("\x80", 1), 1, "frame 0: unknown flags"},
        {"no events after the flag", std::string("\x01\x00", 2), 1, "frame 0: a bad count"},
        {"an unknown event", std::string("\x01\x01\x09", 3), 1, "frame 0: an unknown event"},
        {"an empty path", std::string("\x01\x01\x00\x00", 4), 1, "frame 0: a bad button path"},
        {"bytes after the last frame", b + '\0', 2, "bytes after the last frame"},
        {"more frames than bytes", b, b.size() + 1, "more frames than it has bytes"},
        {"a negative frame time", std::string("\x02", 1) + std::string("\0\0\0\0\0\0\xf0\xbf", 8),
         1, "frame 0: a bad frame time"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(InputTape::decode(c.bytes, c.frames, &error)) << c.what;
        EXPECT_NE(error.find(c.says), std::string::npos) << c.what << ": " << error;
    }
}

// A scene whose run depends on everything a tape carries: the driver's input at each fixed
// step, the frames' times, a press and the focus.
class TapeProbe : public snow::Component {
  public:
    static constexpr const char* type_name = "TapeProbe";
    static void describe(snow::Schema<TapeProbe>&) {}
    void fixed_update() override {
        const auto& in = snow::driver_input(engine());
        sum =
            sum * 1.0001 + in.throttle - 0.5 * in.steer + 0.25 * in.brake + (in.handbrake ? 3 : 0);
        ++steps;
    }
    void update() override { times += engine().time().delta_time * (1 + steps % 7); }
    void on_application_focus(bool focused) override { focus_changes += focused ? 1 : 10; }
    double sum = 0, times = 0;
    int steps = 0, focus_changes = 0;
};

const std::string probe_scene = test::scene_json("probe", R"([
    {"name": "probe", "components": [{"type": "TapeProbe"}]},
    {"name": "lamp", "active": false},
    {"name": "Canvas", "rect": {"anchor_min": [0, 0], "anchor_max": [1, 1]}},
    {"name": "switch", "parent": "Canvas", "rect": {"anchor": [0.5, 0.5],
     "offset_min": [-50, -50], "offset_max": [50, 50]},
     "components": [{"type": "Image"}, {"type": "Button", "on_click": [{"activate": "lamp"}]}]},
    {"name": "other", "parent": "Canvas", "rect": {"anchor": [0.1, 0.1],
     "offset_min": [-50, -50], "offset_max": [50, 50]},
     "components": [{"type": "Image"}, {"type": "Button", "on_click": [{"deactivate": "lamp"}]}]}])");

test::GameOptions probe_game() {
    test::GameOptions o;
    o.types = [](snow::ComponentTypes& t) { t.add<TapeProbe>(); };
    return o;
}

TEST(EngineTape, ARunPlayedFromItsTapeIsTheSameRun) {
    test::TestGame a(probe_game());
    a.show(probe_scene);
    a.frames(30);  // the run does not start at time 0
    a.engine().tape().start_recording();
    const double dts[] = {1.0 / 60, 1.0 / 30, 0.0123, 0.05, 1.0 / 144};
    for (int i = 0; i < 200; ++i) {
        auto& in = snow::driver_input(a.engine());
        in.throttle = static_cast<float>(i % 13) / 13;
        in.steer = std::sin(static_cast<float>(i));
        in.brake = i % 50 < 3 ? 1.0f : 0.0f;
        in.handbrake = i % 70 == 0;
        if (i == 40) {
            EXPECT_EQ(snow::click(a.engine(), a.object("Canvas/switch")), "");
        }
        if (i == 90) a.engine().set_focus(false);
        if (i == 95) a.engine().set_focus(true);
        a.frame(dts[i % 5]);
    }
    auto tape = a.engine().tape().stop_recording();
    ASSERT_TRUE(tape);
    EXPECT_EQ(tape->frames(), 200u);
    const auto& pa = a.component<TapeProbe>("probe");

    test::TestGame b(probe_game());
    b.show(probe_scene);
    b.frames(30);  // the same before the tape as before the recording
    b.engine().tape().play(std::make_shared<const InputTape>(*tape), {"Canvas/other"});
    EXPECT_TRUE(b.engine().tape().playing());
    for (int i = 0; i < 200; ++i) {
        // The player's own press, focus and pedals count for nothing while the tape plays.
        if (i == 10) snow::click(b.engine(), b.object("Canvas/switch"));
        if (i == 20) b.engine().set_focus(false);
        snow::driver_input(b.engine()).throttle = 1;
        b.frame(0.5);
    }
    EXPECT_FALSE(b.engine().tape().playing());
    EXPECT_TRUE(b.engine().tape().finished());
    EXPECT_EQ(b.engine().tape().frames_played(), 200u);
    const auto& pb = b.component<TapeProbe>("probe");
    EXPECT_EQ(pb.steps, pa.steps);
    EXPECT_EQ(pb.sum, pa.sum);  // bit for bit
    EXPECT_EQ(pb.times, pa.times);
    EXPECT_EQ(pb.focus_changes, pa.focus_changes);
    EXPECT_EQ(b.engine().time().time, a.engine().time().time);
    EXPECT_TRUE(b.object("lamp").active_self());
    EXPECT_TRUE(b.engine().has_focus());

    // After the tape the player has the game again.
    EXPECT_EQ(snow::click(b.engine(), b.object("Canvas/other")), "");
    EXPECT_FALSE(b.object("lamp").active_self());
}

TEST(EngineTape, InputKeptAboveTheCoreFirstAskedForDuringPlayIsTheTapes) {
    // The playing engine has no driver's input until the probe's first fixed step asks for
    // it, after the frame's input was handed out: it must start from the tape's frame.
    test::TestGame a(probe_game());
    a.show(probe_scene);
    a.engine().tape().start_recording();
    for (int i = 0; i < 10; ++i) {
        snow::driver_input(a.engine()) = {0.5f + 0.01f * static_cast<float>(i), 0.3f, 0, true};
        a.frame(0.02);
    }
    auto tape = a.engine().tape().stop_recording();
    ASSERT_TRUE(tape);

    test::TestGame b(probe_game());
    b.show(probe_scene);
    b.engine().tape().play(std::make_shared<const InputTape>(*tape));
    for (int i = 0; i < 10; ++i)
        b.frame(0.02);
    EXPECT_EQ(b.component<TapeProbe>("probe").steps, a.component<TapeProbe>("probe").steps);
    EXPECT_EQ(b.component<TapeProbe>("probe").sum, a.component<TapeProbe>("probe").sum);
}

TEST(EngineTape, APlayedTapeTakesOnlyTheAllowedPressesOfThePlayer) {
    test::TestGame a(probe_game());
    a.show(probe_scene);
    a.engine().tape().start_recording();
    a.frames(5);
    auto tape = a.engine().tape().stop_recording();
    ASSERT_TRUE(tape);

    test::TestGame b(probe_game());
    b.show(probe_scene);
    b.engine().tape().play(std::make_shared<const InputTape>(*tape), {"Canvas/switch"});
    b.frame();
    snow::click(b.engine(), b.object("Canvas/switch"));
    EXPECT_TRUE(b.object("lamp").active_self());  // allowed (a camera button, say)
    snow::click(b.engine(), b.object("Canvas/other"));
    EXPECT_TRUE(b.object("lamp").active_self());  // refused
}

}  // namespace
