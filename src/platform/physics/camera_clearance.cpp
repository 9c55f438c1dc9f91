/*
 * Shortens a sight line by sweeping a ball along it through the engine's physics world.
 */
#include "platform/physics/camera_clearance.h"

#include "platform/core/engine.h"
#include "platform/core/schema.h"
#include "platform/physics/physics.h"
#include "platform/physics/rigidbody.h"

namespace snow {

void CameraClearance::describe(Schema<CameraClearance>& s) {
    s.field("radius", &CameraClearance::radius);
}

Vec3 CameraClearance::clear_to(const Vec3& from, const Vec3& to, const GameObject* ignoring) {
    const Rigidbody* truck = ignoring ? ignoring->find<Rigidbody>() : nullptr;
    const auto hit = engine().physics().sphere_cast(from, to, radius, truck);
    // The hit's point replaces the wanted position; with nothing in the way, `to` comes back
    // unchanged.
    return hit ? hit->point : to;
}

}  // namespace snow
