#include "flow/LevelLock.h"

#include "flow/saved_state.h"
#include "frontend/mainscen7.h"
#include "platform/core/engine.h"
#include "platform/core/prefs.h"
#include "platform/core/schema.h"

void LevelLock::describe(snow::Schema<LevelLock>&) {}

void LevelLock::on_enable() {
    std::string key = saved::level_key(mainscen7::Levelno);
    if (key.empty()) return;
    engine().prefs().set_int(key, 1);
}
