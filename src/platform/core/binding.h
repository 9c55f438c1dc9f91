// What a press of a button does: the value of a `bindings` field (FieldKind::bindings). The
// scene loader fills it from the file; the UI's Button (scene/ui.h) runs it.
#pragma once

#include <cstdint>

#include "platform/core/handle.h"

namespace snow {

// One thing a press does, in the order the scene lists them: call a bound operation of a
// component (with its int argument when it takes one), or activate / deactivate an object.
struct ButtonBinding {
    enum class Kind { call, activate, deactivate };
    Kind kind = Kind::call;
    ComponentRefBase target;
    std::uint32_t op = 0;
    std::int32_t arg = 0;
    ObjectRef object;
};

}  // namespace snow
