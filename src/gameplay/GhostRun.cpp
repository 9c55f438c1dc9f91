/*
 * Moves a second truck through the poses of the level's best run and compares the player's split
 * times with that run's. The start method finds the record, loads its replay and keeps the poses
 * and splits only if the checks pass; an empty poses_ is what turns update off. Each update then
 * places the ghost by the step count of RunStats and afterwards handles the splits gained since
 * the last frame.
 */
#include "gameplay/GhostRun.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "flow/records.h"
#include "flow/saved_state.h"
#include "frontend/mainscen7.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/prefs.h"
#include "platform/core/schema.h"

void GhostRun::describe(snow::Schema<GhostRun>& s) {
    s.field("stats", &GhostRun::stats);
    s.field("ghost", &GhostRun::ghost);
    s.field("split_panel", &GhostRun::split_panel);
    s.field("split", &GhostRun::split);
    s.field("split_seconds", &GhostRun::split_seconds);
    s.field("hide_within", &GhostRun::hide_within);
    s.field("ahead_color", &GhostRun::ahead_color);
    s.field("behind_color", &GhostRun::behind_color);
}

void GhostRun::start() {
    if (engine().tape().playing() || saved::ghost.get(engine().prefs()) != 1) return;
    const std::int32_t level = mainscen7::Levelno;
    const auto dir = engine().prefs().file().parent_path();
    snow::Log& log = engine().log();
    const records::RecordsBook book = records::RecordsBook::load(dir, log);
    const snow::Scene* scene = game_object().scene();
    const records::LevelRecord* best =
        book.best(level, engine().game_version(), scene->data_checksum());
    if (!best) return;
    std::string why;
    auto r = replay::load(dir / records::replay_dir / best->replay, &why);
    // The record and its replay must tell the same run; a replay that does not is no ghost.
    if (r && (r->level != level || r->result.steps != best->steps ||
              r->scene_checksum != best->scene_checksum || r->game_version != best->game_version))
        why = best->replay + ": not the run of the record";
    // Both are tested because a replay that loaded but belongs to another run leaves r set and
    // only fills why.
    if (!why.empty() || !r) {
        log.error("[records] no ghost for level " + std::to_string(level + 1) + ": " + why);
        return;
    }
    poses_ = std::move(r->result.poses);
    splits_ = std::move(r->result.splits);
}

replay::GhostPose GhostRun::pose_at(double step) const {
    // With a stride of 10, say, step 25 gives 2.5, halfway between poses 2 and 3. Negative steps
    // count as 0.
    const double at = std::max(step, 0.0) / replay::pose_stride;
    const auto i = static_cast<std::size_t>(at);
    // Past the end the ghost stays at its last pose. This needs a non-empty poses_, which update
    // checks first and other callers can check with has_ghost.
    if (i + 1 >= poses_.size()) return poses_.back();
    const replay::GhostPose& a = poses_[i];
    const replay::GhostPose& b = poses_[i + 1];
    const double t = at - static_cast<double>(i);
    auto mix = [t](auto x, auto y) {
        // Rounded to a whole number: from 100 to 103 at t = 0.5 gives 101.5, kept as 102. The
        // rotation's parts are mixed one by one in the same way.
        return static_cast<decltype(x)>(std::lround(x + (y - x) * t));
    };
    return {mix(a.x, b.x),   mix(a.y, b.y),   mix(a.z, b.z),  mix(a.qx, b.qx),
            mix(a.qy, b.qy), mix(a.qz, b.qz), mix(a.qw, b.qw)};
}

void GhostRun::update() {
    if (poses_.empty()) return;
    RunStats& run = *stats;
    snow::GameObject& g = *ghost;
    if (!run.started()) {
        if (g.active_self()) g.set_active(false);
        return;
    }
    const replay::GhostPose p = pose_at(run.steps());
    const snow::Vec3 at = p.position();
    const bool apart = (at - run.game_object().position()).length() > hide_within;
    if (g.active_self() != apart) g.set_active(apart);
    g.set_position(at);
    g.set_rotation(p.rotation());

    // A zone reached: how the player stands against the best run there.
    const auto& mine = run.result().splits;
    // The counter outlives the frame, so each split is handled once, even when the best run has no
    // match for it.
    for (; splits_seen_ < mine.size(); ++splits_seen_) {
        const auto& s = mine[splits_seen_];
        // A tag can come up more than once, so splits are paired by occurrence: the player's
        // second "sack" is compared with the best run's second "sack".
        const auto nth =
            std::count_if(mine.begin(), mine.begin() + static_cast<std::ptrdiff_t>(splits_seen_),
                          [&](const auto& o) { return o.tag == s.tag; });
        std::ptrdiff_t k = -1;
        for (std::size_t j = 0, seen = 0; j < splits_.size(); ++j)
            if (splits_[j].tag == s.tag && static_cast<std::ptrdiff_t>(seen++) == nth) {
                k = static_cast<std::ptrdiff_t>(j);
                break;
            }
        if (k < 0) continue;
        const double dt = engine().time().fixed_delta_time;
        // With a fixed step of 0.02 s, step 500 against 600 gives -2.00 s, which counts as ahead.
        const double delta =
            (static_cast<double>(s.step) - splits_[static_cast<std::size_t>(k)].step) * dt;
        char buf[32];
        std::snprintf(buf, sizeof buf, "%+.2f s", delta);
        if (snow::Text* t = split.get()) {
            t->color = delta <= 0 ? ahead_color : behind_color;
            t->set_text(buf);
        }
        if (snow::GameObject* panel = split_panel.get()) panel->set_active(true);
        split_shown_at_ = engine().time().time;
    }
    // A time of -1 means no split is up; a new split sets the time again and so restarts the wait.
    if (split_shown_at_ >= 0 && engine().time().time - split_shown_at_ > split_seconds) {
        split_shown_at_ = -1;
        if (snow::GameObject* panel = split_panel.get()) panel->set_active(false);
    }
}
