#include "gameplay/ReplayWatch.h"

#include "gameplay/gammanger7.h"
#include "platform/core/engine.h"
#include "platform/core/schema.h"

void ReplayWatch::describe(snow::Schema<ReplayWatch>& s) {
    s.field("bar", &ReplayWatch::bar);
    s.op("End", &ReplayWatch::End);
}

void ReplayWatch::start() {
    bar->set_active(engine().playing_tape());
}

void ReplayWatch::update() {
    if (!engine().playing_tape() && bar->active_self()) bar->set_active(false);
}

void ReplayWatch::End() {
    engine().stop_tape();
    bar->set_active(false);
    gammanger7::Instance->restart();
}
