// Records that the level being played has been completed: the scene enables this object only
// once the level is done, and every enabling writes 1 under the level's key.
#pragma once

#include "platform/core/component.h"

class LevelLock : public snow::Component {
  public:
    static constexpr const char* type_name = "LevelLock";
    static void describe(snow::Schema<LevelLock>& s);

    // Each time the object is enabled (the scene start included, if it is active then).
    void on_enable() override;
};
