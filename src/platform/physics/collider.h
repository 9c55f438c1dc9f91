// Box colliders: solid, or triggers that report the bodies entering them. A disabled
// collider reports nothing.
//
// On an object with a Rigidbody, or below one, a collider is part of that body's shape; on
// other objects it is a static box. A trigger is a sensor: nothing bounces off it, and each
// body that starts overlapping it is delivered once per entry (docs/physics.md). Size, centre
// and is_trigger are read when the collider joins the world (enabled on an active object).
#pragma once

#include "platform/core/component.h"
#include "platform/core/math.h"

namespace snow {

template <class T>
class Schema;

class BoxCollider : public Component {
  public:
    static constexpr const char* type_name = "BoxCollider";
    static void describe(Schema<BoxCollider>& s);

    void on_enable() override;
    void on_disable() override;

    Vec3 size{1, 1, 1};  // metres, in the object's space (times its scale)
    Vec3 center{};
    bool is_trigger = false;

  protected:
    void enable_requested(bool enabled) override;  // traced ("collider")
};

// `a` and `b` stop colliding with each other (that pair only: the other boxes of their bodies
// still collide), at once, even when they already touch; `ignore = false` undoes it. For colliders
// of the same body it does nothing. The choice lasts while both colliders exist.
void ignore_collision(BoxCollider& a, BoxCollider& b, bool ignore = true);

// `body` enters the trigger `zone`: traced ("contact") and heard by each enabled component of
// the body's object (on_trigger_enter); nothing while the zone is off. The physics step delivers
// its entries through it, and the scenario runner's `enter` does too.
void deliver_trigger_enter(GameObject& body, BoxCollider& zone);

}  // namespace snow
