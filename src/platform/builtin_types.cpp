#include "platform/builtin_types.h"

#include "platform/animation.h"
#include "platform/audio.h"
#include "platform/camera.h"
#include "platform/collider.h"
#include "platform/ground_snap.h"
#include "platform/rigidbody.h"
#include "platform/schema.h"
#include "platform/terrain.h"
#include "platform/ui.h"
#include "platform/vehicle.h"

namespace snow {

void BoxCollider::describe(Schema<BoxCollider>& s) {
    s.field("size", &BoxCollider::size);
    s.field("center", &BoxCollider::center);
    s.field("is_trigger", &BoxCollider::is_trigger);
}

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
