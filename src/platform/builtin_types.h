#pragma once

namespace snow {
class ComponentTypes;
// The engine's own component types (UI, colliders, ...).
void register_platform_types(ComponentTypes& types);
}  // namespace snow
