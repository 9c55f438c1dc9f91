// The service that proves a recorded run by playing it through again, elsewhere, as a
// leaderboard would before it trusts a time: the game keeps a best time only once its replay
// has been proved. Its verdicts come on threads of its own and reach the game through the
// engine's main-thread queue, in a later frame.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "platform/core/main_thread.h"

namespace snow::replays {

struct Verdict {
    bool verified = false;
    std::string report;  // one line: the level, the time and why not
};

class ReplayCheck : public MainThreadClient {
  public:
    virtual ~ReplayCheck() = default;
    // Plays the replay in `file` through; `done` runs on the main thread with the verdict.
    // Checks may overlap; each gets its own verdict.
    virtual void check(const std::filesystem::path& file, std::function<void(Verdict)> done) = 0;
};

}  // namespace snow::replays
