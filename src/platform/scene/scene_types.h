#pragma once

namespace snow {
class ComponentTypes;
// The scene layer's component types: the UI model, animation, audio sources, cameras, models.
void register_scene_types(ComponentTypes& types);
}  // namespace snow
