// The render scale's choice, fed frame times from a model of a machine: a fixed cost and a cost
// that grows with the pixels drawn, plus what the anti-aliasing costs at full resolution.
// Needs no display.
#include <gtest/gtest.h>

#include <cstddef>
#include <map>

#include "platform/desktop/render/scale.h"

namespace {

using snow::desktop::RenderScale;

struct Machine {
    double fixed_ms;
    double pixels_ms;      // at full resolution
    double full_extra_ms;  // only at full resolution
    double frame_ms(float scale) const {
        return fixed_ms + pixels_ms * scale * scale + (scale >= 1.0f ? full_extra_ms : 0.0);
    }
};

struct Drive {
    std::map<float, int> frames_at;  // frames drawn at each scale
    int changes = 0;
    float last = 1;
};

Drive drive(RenderScale& scale, const Machine& machine, int frames) {
    Drive run;
    run.last = scale.scale();
    for (int i = 0; i < frames; ++i) {
        const float s = scale.scale();
        if (s != run.last) ++run.changes;
        run.last = s;
        ++run.frames_at[s];
        scale.frame_took(machine.frame_ms(s) / 1000);
    }
    return run;
}

TEST(RenderScale, SettlesOnTheFinestStepWithinTheBudgetAndStaysThere) {
    struct Case {
        const char* what;
        Machine machine;
        float settles_at;
    };
    const Case cases[] = {
        {"a GPU: a few ms a frame", {2, 3, 0.5}, 1.0f},
        {"a steady 60 frames a second", {16.7, 0, 0}, 1.0f},
        // The software renderer on two cores, as measured: 22, 25-28, 30-31 and 35-36 fps.
        {"two cores of llvmpipe", {14, 30, 2.5}, 0.7f},
        {"slower than the smallest step", {40, 30, 0}, 0.7f},
        {"just fits at 0.9", {12, 21, 6}, 0.9f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RenderScale scale;
        drive(scale, c.machine, 600);
        Drive run = drive(scale, c.machine, 6000);
        EXPECT_EQ(run.last, c.settles_at);
        // At most a failed try of a finer step now and then, each undone in one stretch.
        EXPECT_GE(run.frames_at[c.settles_at], 6000 - 4 * RenderScale::stretch_frames);
    }
}

TEST(RenderScale, AFinerStepFoundTooSlowIsTriedAgainLessAndLessOften) {
    // The estimate says full resolution fits (14 ms at 0.9 grows to 17 ms), but its
    // anti-aliasing makes it 33 ms: over the budget.
    const Machine machine{7, 8.6, 17.4};
    RenderScale scale;
    Drive first = drive(scale, machine, 3000);
    Drive later = drive(scale, machine, 3000);
    EXPECT_GT(first.changes, 0);
    EXPECT_LT(later.changes, first.changes);
    EXPECT_LE(later.frames_at[1.0f], 2 * RenderScale::stretch_frames);

    // Then much lighter frames (back in the menu): up to full resolution at once, wait or not.
    Drive menu = drive(scale, Machine{2, 3, 0.5}, 300);
    EXPECT_EQ(menu.last, 1.0f);
    EXPECT_GE(menu.frames_at[1.0f], 300 - 2 * RenderScale::stretch_frames);
}

TEST(RenderScale, HitchesSlowFramesAndPinningDoNotMoveIt) {
    RenderScale scale;
    // A level loading: one long frame a stretch, a third of them slow, and nonsense, count for
    // nothing.
    for (int i = 0; i < 300; ++i)
        scale.frame_took(i % 30 == 0 ? 2.0 : i % 3 == 1 ? 0.1 : i % 7 == 0 ? -1 : 0.010);
    EXPECT_EQ(scale.scale(), 1.0f);

    const struct { float pinned, expect; } pins[] = {{0.8f, 0.8f}, {0.2f, 0.7f}, {3.0f, 1.0f}};
    for (const auto& p : pins) {
        scale.pin(p.pinned);
        EXPECT_FALSE(scale.automatic());
        for (int i = 0; i < 300; ++i)
            scale.frame_took(0.1);
        EXPECT_EQ(scale.scale(), p.expect);
    }
    scale.pin(0);
    EXPECT_TRUE(scale.automatic());
    EXPECT_EQ(scale.scale(), 1.0f);
}

}  // namespace
