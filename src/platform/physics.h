// The physics world the engine steps at a fixed rate in scaled game time. Components that
// take part (rigid bodies, box colliders, terrain) find it through Engine::physics(); the
// implementation (Bullet) stays in its own source files.
#pragma once

#include <memory>

namespace snow {

class Engine;

class PhysicsWorld {
public:
    virtual ~PhysicsWorld() = default;
    // One fixed step of `dt` scaled seconds: moves the bodies, then delivers the step's trigger
    // entries through Engine::deliver_trigger_enter. Main thread.
    virtual void step(double dt) = 0;
};

// The Bullet world; defined with the physics sources.
std::unique_ptr<PhysicsWorld> make_physics_world(Engine& engine);

}  // namespace snow
