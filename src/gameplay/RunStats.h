// Measures the run on the player's truck, step by step, from the first fixed step at which
// its controls work (the start) to the step at which it enters the finish: the steps driven,
// the distance, the time off the roads, the hard knocks, the seat belt, the mission zones
// reached (the splits) and the truck's poses for a ghost. As the scene starts it has the
// engine record the run's inputs (unless a tape plays: then it measures the run played back),
// so that the finished run can be kept as a replay (flow/replay_file.h). Everything it counts
// comes from the simulation, so a replay of the run counts the same.
#pragma once

#include <cstdint>
#include <vector>

#include "flow/replay_file.h"
#include "platform/core/component.h"
#include "platform/core/handle.h"
#include "platform/core/math.h"

namespace snow {
class Terrain;
}

class RunStats : public snow::Component {
  public:
    static constexpr const char* type_name = "RunStats";
    static void describe(snow::Schema<RunStats>& s);

    // --- scene fields
    snow::ObjectRef belt_fastened;  // shows when the belt is fastened (gammanger7.beltclose)
    snow::ObjectRef belt_opened;    // shows when it is opened (gammanger7.beltopn)
    float knock_g = 2.5f;           // a change of velocity over one step of this much, in g
    float knock_gap = 0.5f;         // s: jolts closer than this are one knock
    float road_margin = 0.5f;       // m past a road's edge the truck's middle may go

    // As the scene starts: records the run (no tape playing).
    void awake() override;
    void on_destroy() override;
    void fixed_update() override;
    void on_trigger_enter(snow::BoxCollider& zone) override;

    bool started() const { return started_; }
    bool finished() const { return result_.finished; }
    // Steps driven so far (the run's clock).
    std::uint32_t steps() const { return result_.steps; }
    double seconds() const;
    const replay::RunResult& result() const { return result_; }
    // The run's tape, from the scene's first frame to the frame of the finish (what comes
    // after needs no input: the truck is held, the completion sequence plays by itself);
    // nullopt before the finish and when nothing was recorded (a run played back).
    std::optional<snow::InputTape> take_tape();
    bool belt_fastened_now() const { return belt_; }
    // Whether this run was recorded (false: it is a run played back from a tape).
    bool recorded() const { return recorded_; }

  private:
    void find_roads();
    bool on_road(snow::Vec2 p);

    replay::RunResult result_;
    bool started_ = false;
    bool recording_ = false;
    bool recorded_ = false;
    std::optional<snow::InputTape> tape_;
    bool belt_ = false;
    snow::Vec3 last_position_{};
    snow::Vec3 last_velocity_{};
    bool have_last_ = false;
    bool was_driving_ = false;
    double last_knock_ = -1e9;
    std::vector<const snow::GameObject*> zones_seen_;
    // The roads' centre lines (the terrain's flattened roads) and where the truck was last near.
    struct Road {
        std::vector<snow::Vec2> points;
        float half_width = 5;
    };
    std::vector<Road> roads_;
    bool roads_found_ = false;
    std::size_t near_road_ = 0, near_point_ = 0;
    std::uint32_t off_since_search_ = 0;
    bool last_off_ = false;
};
