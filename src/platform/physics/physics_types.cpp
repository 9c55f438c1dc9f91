/*
 * Registers the physics component types with the given type list and describes BoxCollider's
 * fields to its schema.
 */
#include "platform/physics/physics_types.h"

#include "platform/core/schema.h"
#include "platform/physics/camera_clearance.h"
#include "platform/physics/collider.h"
#include "platform/physics/ground_snap.h"
#include "platform/physics/rigidbody.h"
#include "platform/physics/terrain.h"
#include "platform/physics/vehicle.h"

namespace snow {

// The quoted names are separate from the C++ members, so renaming a member leaves its schema name
// unchanged.
void BoxCollider::describe(Schema<BoxCollider>& s) {
    s.field("size", &BoxCollider::size);
    s.field("center", &BoxCollider::center);
    s.field("is_trigger", &BoxCollider::is_trigger);
}

void register_physics_types(ComponentTypes& types) {
    types.add<BoxCollider>();
    types.add<Rigidbody>();
    types.add<Terrain>();
    types.add<CarController>();
    types.add<GroundSnap>();
    types.add<CameraClearance>();
}

}  // namespace snow
