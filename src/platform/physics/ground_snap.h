// Puts its object on the ground of a terrain when it wakes: the scene gives x and z, the
// terrain (made by code) decides the height. Start poses, zones and props use it.
#pragma once

#include "platform/core/component.h"
#include "platform/core/handle.h"

namespace snow {

class Terrain;

class GroundSnap : public Component {
  public:
    static constexpr const char* type_name = "GroundSnap";
    static void describe(Schema<GroundSnap>& s);

    // Once, when the object is first active: y becomes the ground height plus `offset`.
    void awake() override;

    Ref<Terrain> terrain;
    float offset = 0;
    // Tilt the object with the slope under it (along its own forward axis).
    bool follow_slope = false;
};

}  // namespace snow
