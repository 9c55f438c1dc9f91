#pragma once

namespace snow {
class ComponentTypes;
// The physics layer's component types: colliders, bodies, terrain, the vehicle and its camera,
// ground snapping.
void register_physics_types(ComponentTypes& types);
}  // namespace snow
