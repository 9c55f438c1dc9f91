// How much of the window's resolution the 3D view is drawn at. On a machine that cannot draw
// the full picture at 30 frames a second (Mesa's software renderer on two cores), the world is
// drawn smaller and scaled up to the window; the UI stays at the window's size.
//
// The scale moves in steps, a decision per stretch of frames, with a margin either way so the
// picture does not pump: down a step when a stretch's median is over the budget (a few slow
// frames, as when a level starts, do not move it); up a step
// only when that step, costed as if all of a frame were pixels, would be well within it. A
// step found too slow is tried again only after a wait that doubles each time it fails again
// (the full resolution also costs its anti-aliasing, which the estimate cannot see), unless the
// frames have become much lighter (a menu after a level): then at once.
#pragma once

#include <array>
#include <cstddef>

namespace snow::desktop {

class RenderScale {
  public:
    static constexpr std::array<float, 4> steps{1.0f, 0.9f, 0.8f, 0.7f};
    // For the drawing and the swap: the game's own frame takes the rest of 1/30 s.
    static constexpr double budget_seconds = 1.0 / 32;
    static constexpr double up_margin = 0.85;      // of the budget, at the step up
    static constexpr double light_margin = 0.5;    // at the step up: the wait does not hold
    static constexpr int stretch_frames = 30;      // frames a decision
    static constexpr double hitch_seconds = 0.25;  // a frame this slow (a load) is not counted
    static constexpr int first_wait = 10;          // stretches before a failed step is retried
    static constexpr int longest_wait = 320;

    // Pinned at `scale` (held from the smallest step to 1); 0 or less: automatic, from the
    // full resolution.
    void pin(float scale);
    bool automatic() const { return automatic_; }
    float scale() const { return automatic_ ? steps[step_] : pinned_; }

    // The seconds the last frame's drawing and swap took; may change scale().
    void frame_took(double seconds);
    // The median of the last stretch decided on, in seconds (0 before the first).
    double typical_seconds() const { return typical_; }

  private:
    bool automatic_ = true;
    float pinned_ = 1;
    std::size_t step_ = 0;
    std::array<double, stretch_frames> stretch_seconds_{};
    int frames_ = 0;
    double typical_ = 0;
    long stretch_ = 0;  // stretches decided so far
    // Per step: the stretch it was last found too slow at, and the wait before it is tried
    // again (0: never found so).
    std::array<long, steps.size()> failed_at_{};
    std::array<int, steps.size()> wait_{};
};

}  // namespace snow::desktop
