#include "platform/physics.h"

namespace snow {

namespace {
// Stands in until the Bullet world lands.
class NoPhysics final : public PhysicsWorld {
public:
    void step(double) override {}
};
}  // namespace

std::unique_ptr<PhysicsWorld> make_physics_world(Engine&) { return std::make_unique<NoPhysics>(); }

}  // namespace snow
