#include "flow/LevelLock.h"

#include "flow/saved_state.h"
#include "platform/core/engine.h"
#include "platform/core/prefs.h"
#include "platform/core/schema.h"

void LevelLock::describe(snow::Schema<LevelLock>&) {}

void LevelLock::on_enable() {
    // A level outside 0 to 9 has no key, and nothing is written.
    saved::level_done.set(engine().prefs(), saved::selected_level, 1);
}
