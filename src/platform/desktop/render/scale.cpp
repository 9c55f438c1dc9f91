/*
 * Picks the drawing scale from measured frame times: frame_took gathers a stretch of them, takes
 * the median and moves step_ by one at most.
 */
#include "platform/desktop/render/scale.h"

#include <algorithm>

namespace snow::desktop {

void RenderScale::pin(float scale) {
    *this = RenderScale{};
    automatic_ = !(scale > 0);
    if (!automatic_) pinned_ = std::clamp(scale, steps.back(), 1.0f);
}

void RenderScale::frame_took(double seconds) {
    if (!automatic_ || !(seconds > 0) || seconds > hitch_seconds) return;
    stretch_seconds_[static_cast<std::size_t>(frames_)] = seconds;
    if (++frames_ < stretch_frames) return;
    frames_ = 0;
    // nth_element may reorder the array, since frames_ is back at 0 and the next stretch
    // overwrites it.
    auto middle = stretch_seconds_.begin() + stretch_frames / 2;
    std::nth_element(stretch_seconds_.begin(), middle, stretch_seconds_.end());
    const double typical = typical_ = *middle;
    ++stretch_;
    if (typical > budget_seconds) {
        if (step_ + 1 >= steps.size()) return;
        wait_[step_] = wait_[step_] == 0 ? first_wait : std::min(wait_[step_] * 2, longest_wait);
        failed_at_[step_] = stretch_;
        ++step_;
        return;
    }
    if (step_ == 0) return;
    const std::size_t up = step_ - 1;
    const double grow = steps[up] / steps[step_];
    // Pixels grow with the square of the scale: 20 ms at 0.8 becomes an estimated 25.3 ms at 0.9,
    // under the 26.6 ms limit, so the step is taken unless it is waiting.
    const double estimate = typical * grow * grow;
    const bool waiting = wait_[up] > 0 && stretch_ - failed_at_[up] < wait_[up];
    if (waiting && estimate > budget_seconds * light_margin) return;
    if (estimate <= budget_seconds * up_margin) step_ = up;
}

}  // namespace snow::desktop
