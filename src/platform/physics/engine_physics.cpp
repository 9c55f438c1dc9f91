// The engine's physics member. It is declared with the engine, so that components reach the
// world as engine().physics(), and defined here, so that the core neither includes nor links
// the physics: it steps the world as a Simulation.
#include "platform/core/engine.h"
#include "platform/physics/physics.h"

namespace snow {

PhysicsWorld& Engine::physics() {
    if (!physics_) physics_ = make_physics_world();
    return static_cast<PhysicsWorld&>(*physics_);
}

}  // namespace snow
