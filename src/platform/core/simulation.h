// What the frame loop steps at the fixed rate: the physics world (physics/physics.h). The
// core steps it and destroys it with the engine; the physics layer makes it on first use
// (Engine::physics()).
#pragma once

namespace snow {

class Simulation {
  public:
    virtual ~Simulation() = default;
    // One fixed step of `dt` scaled seconds, after the step's fixed_update hooks. Main thread.
    virtual void step(double dt) = 0;
};

}  // namespace snow
