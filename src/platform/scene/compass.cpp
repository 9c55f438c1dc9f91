#include "platform/scene/compass.h"

#include "platform/core/schema.h"

namespace snow {

void Compass::describe(Schema<Compass>& s) {
    s.field("color", &Compass::color);
    s.field("background", &Compass::background);
}

}  // namespace snow
