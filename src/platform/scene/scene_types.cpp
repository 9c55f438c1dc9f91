/*
 * Makes the UI, audio, camera, route and model components known to a ComponentTypes registry, and
 * gives it a hook through which a button can be pressed without the registry knowing the Button
 * type.
 */
#include "platform/scene/scene_types.h"

#include "platform/core/schema.h"
#include "platform/scene/animation.h"
#include "platform/scene/audio.h"
#include "platform/scene/camera.h"
#include "platform/scene/chase_camera.h"
#include "platform/scene/compass.h"
#include "platform/scene/minimap.h"
#include "platform/scene/model.h"
#include "platform/scene/route_marks.h"
#include "platform/scene/ui.h"

namespace snow {

void register_scene_types(ComponentTypes& types) {
    types.add<Text>();
    types.add<Image>();
    types.add<Button>();
    types.add<Slider>();
    types.add<Icon>();
    types.add<TouchOnly>();
    types.add<AudioSource>();
    types.add<Camera>();
    types.add<TruckCamera>();
    types.add<ChaseCamera>();
    types.add<Minimap>();
    types.add<RouteMarks>();
    types.add<Compass>();
    types.add<Animation>();
    types.add<Model>();
    types.add<ModelScatter>();
    types.add<Paint>();
    // True means that an enabled Button was found and press() was called, not that its bindings
    // ran: press() stops early when the tape does not admit it.
    types.press_button = [](GameObject& o) {
        auto* b = o.find<Button>();
        if (!b || !b->enabled()) return false;
        b->press();
        return true;
    };
}

}  // namespace snow
