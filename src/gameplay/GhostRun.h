// The level's best run driving along as a ghost: a see-through truck (no collider, no body)
// posed from the best run's replay at the same moment of the run (RunStats' steps), and at each
// mission zone the player reaches, how far ahead or behind the best run the player is. Only
// with the Ghost setting on, only for a record of this game and scene data whose replay reads
// back as that record, and never while a run plays back.
#pragma once

#include <cstdint>
#include <vector>

#include "flow/replay_file.h"
#include "gameplay/RunStats.h"
#include "platform/core/component.h"
#include "platform/core/handle.h"
#include "platform/scene/ui.h"

class GhostRun : public snow::Component {
  public:
    static constexpr const char* type_name = "GhostRun";
    static void describe(snow::Schema<GhostRun>& s);

    snow::Ref<RunStats> stats;
    snow::ObjectRef ghost;        // the see-through truck, inactive while there is no ghost
    snow::ObjectRef split_panel;  // shows the last split for `split_seconds`
    snow::Ref<snow::Text> split;  // "-2.34 s" ahead, "+1.20 s" behind
    float split_seconds = 3;
    float hide_within = 4;  // m: the ghost goes while it and the truck overlap
    snow::Color ahead_color{0.55f, 0.9f, 0.55f, 1};
    snow::Color behind_color{1.0f, 0.55f, 0.5f, 1};

    void start() override;
    void update() override;

    bool has_ghost() const { return !poses_.empty(); }
    // The ghost's pose `step` steps into its run.
    replay::GhostPose pose_at(double step) const;

  private:
    std::vector<replay::GhostPose> poses_;
    std::vector<replay::RunResult::Split> splits_;
    std::size_t splits_seen_ = 0;
    double split_shown_at_ = -1;
};
