/*
 * Losing focus only pauses the level, while a return from the background also starts a sequence
 * that stops time after a short wait.
 */
#include "gameplay/LevelPause.h"

#include "gameplay/gammanger7.h"
#include "platform/core/engine.h"
#include "platform/core/schema.h"

void LevelPause::describe(snow::Schema<LevelPause>& s) {
    s.field("settle", &LevelPause::settle);
}

bool LevelPause::pause_level() {
    gammanger7* level = gammanger7::Instance.get();
    if (!level || !level->is_active_and_enabled()) return false;
    // A finished level has its own buttons and nothing left to stop.
    if (snow::GameObject* done = level->completpnl.get(); done && done->active_in_hierarchy())
        return false;
    if (!level->pasuepnl->active_in_hierarchy()) level->pause();
    return true;
}

void LevelPause::on_application_focus(bool focused) {
    if (!focused) pause_level();
}

void LevelPause::on_application_pause(bool paused) {
    if (paused || !pause_level()) return;
    // The settle wait runs in game time, so at a scale of 0 it would not end.
    engine().set_time_scale(1);
    start_sequence("settle", stop_time());
}

snow::Sequence LevelPause::stop_time() {
    co_await snow::wait(settle);
    gammanger7* level = gammanger7::Instance.get();
    // The player may have resumed during the wait; time stops only if the panel still shows.
    if (level && level->pasuepnl->active_in_hierarchy()) engine().set_time_scale(0);
}
