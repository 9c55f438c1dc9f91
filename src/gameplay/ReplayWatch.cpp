/*
 * Shows the bar at start if the tape is playing and hides it when playback ends; End stops the
 * tape first, then restarts the level.
 */
#include "gameplay/ReplayWatch.h"

#include "gameplay/gammanger7.h"
#include "platform/core/engine.h"
#include "platform/core/schema.h"

void ReplayWatch::describe(snow::Schema<ReplayWatch>& s) {
    s.field("bar", &ReplayWatch::bar);
    s.op("End", &ReplayWatch::End);
}

void ReplayWatch::start() {
    bar->set_active(engine().tape().playing());
}

void ReplayWatch::update() {
    if (!engine().tape().playing() && bar->active_self()) bar->set_active(false);
}

void ReplayWatch::End() {
    engine().tape().stop();
    bar->set_active(false);
    gammanger7::Instance->restart();
}
