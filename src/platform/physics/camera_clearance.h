// Keeps the truck camera (TruckCamera, on the same object) out of the world's solid things:
// a ball of `radius` moved from above the truck towards where the camera would be stops at the
// ground, a tree, a house or a body, and the camera goes no further.
//
// Scene form: {"type": "CameraClearance", "radius": 0.6}
#pragma once

#include "platform/core/viewpoint.h"

namespace snow {

template <class T>
class Schema;

class CameraClearance : public SightLine {
  public:
    static constexpr const char* type_name = "CameraClearance";
    static void describe(Schema<CameraClearance>& s);

    Vec3 clear_to(const Vec3& from, const Vec3& to, const GameObject* ignoring) override;

    float radius = 0.6f;  // m kept between the camera and anything solid
};

}  // namespace snow
