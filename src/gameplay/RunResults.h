// The results of a finished run, shown when the level's button panel does (the end of the
// completion sequence, which it leaves as it is): the time driven, the distance, the time off
// the road, the hard knocks, the seat belt, the coins earned, the medal from the level's
// medal times and the level's best time. It keeps the run: the replay goes into the data
// directory's replays/, and a new best time becomes the level's record once the replay check
// (Engine::replay_check) has played the replay through and found the same run.
// Its WATCH button plays the run again in the level.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "flow/records.h"
#include "flow/replay_file.h"
#include "gameplay/RunStats.h"
#include "platform/core/component.h"
#include "platform/core/handle.h"
#include "platform/scene/ui.h"

class RunResults : public snow::Component {
  public:
    static constexpr const char* type_name = "RunResults";
    static void describe(snow::Schema<RunResults>& s);

    // The last run finished in this process, which WATCH plays (a static of the game: the
    // results of the next scene watch the same run).
    static std::shared_ptr<const replay::Replay> last_run;

    // --- scene fields
    snow::Ref<RunStats> stats;
    snow::ObjectRef panel;  // the results panel
    snow::Ref<snow::Text> title, time, distance, off_road, knocks, belt, coins, medal, best;
    snow::ObjectRef watch_button;
    // Buttons a player may press while a run plays back: the camera's, the replay's own.
    snow::ValueList<std::string> replay_buttons;
    // Per level, its medal times in seconds: gold, silver, bronze (30 numbers).
    snow::ValueList<float> medal_times;
    snow::Color gold_color{1.0f, 0.82f, 0.4f, 1}, silver_color{0.85f, 0.88f, 0.92f, 1},
        bronze_color{0.86f, 0.55f, 0.33f, 1}, plain_color{1, 1, 1, 1};

    // The button panel shows: the results show with it, and the run is kept.
    void on_enable() override;

    // Bound to WATCH: the level again, the last run played back in it.
    void Watch();

    records::MedalTimes times_of(std::int32_t level) const;

  private:
    void show(const replay::RunResult& r, std::int32_t level, bool played_back);
    // Writes the replay, and offers it as the level's record; what the best line says.
    std::string keep(const replay::RunResult& r, std::int32_t level);
    bool shown_ = false;
};
