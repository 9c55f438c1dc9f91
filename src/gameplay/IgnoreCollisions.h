// When its scene starts, switches off collisions between its object's collider and each
// collider of a list (a barrier the truck's trailer must pass through, a gate's own posts).
#pragma once

#include "platform/core/component.h"
#include "platform/core/handle.h"
#include "platform/physics/collider.h"

class IgnoreCollisions : public snow::Component {
  public:
    static constexpr const char* type_name = "IgnoreCollisions";
    static void describe(snow::Schema<IgnoreCollisions>& s);

    // When the scene starts: the exclusions, once.
    void start() override;

    snow::ComponentList<snow::BoxCollider> ignoreCollisionWith;
};
