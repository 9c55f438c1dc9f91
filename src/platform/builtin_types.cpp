/*
 * Adds the engine's own component types to a registry and gives the schema of BoxCollider.
 */
#include "platform/builtin_types.h"

#include "platform/scene/animation.h"
#include "platform/scene/audio.h"
#include "platform/scene/camera.h"
#include "platform/physics/collider.h"
#include "platform/physics/ground_snap.h"
#include "platform/physics/rigidbody.h"
#include "platform/core/schema.h"
#include "platform/physics/terrain.h"
#include "platform/scene/ui.h"
#include "platform/physics/vehicle.h"

namespace snow {

void BoxCollider::describe(Schema<BoxCollider>& s) {
    // The strings are the names the schema knows these fields by, separate from the C++ member
    // names.
    s.field("size", &BoxCollider::size);
    s.field("center", &BoxCollider::center);
    s.field("is_trigger", &BoxCollider::is_trigger);
}

// The list is explicit: a new platform component stays unknown to `types` until it is added here
// or by another caller.
void register_platform_types(ComponentTypes& types) {
    types.add<Text>();
    types.add<Image>();
    types.add<Button>();
    types.add<Slider>();
    types.add<BoxCollider>();
    types.add<AudioSource>();
    types.add<Camera>();
    types.add<Animation>();
    types.add<Rigidbody>();
    types.add<Terrain>();
    types.add<CarController>();
    types.add<ChaseCamera>();
    types.add<GroundSnap>();
}

}  // namespace snow
