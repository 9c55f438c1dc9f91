// The physics world the engine steps at a fixed rate in scaled game time. Components that
// take part (rigid bodies, box colliders, terrain, vehicles) find it through Engine::physics()
// and register while they are enabled on an active object; the implementation (Bullet) stays
// in the physics sources. docs/physics.md has the model.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "platform/core/math.h"
#include "platform/core/simulation.h"

namespace snow {

class BoxCollider;
class GameObject;
class Rigidbody;
class Terrain;

struct RayHit {
    Vec3 point;
    Vec3 normal;
    float fraction = 0;            // along the segment, 0 at its start
    GameObject* object = nullptr;  // the body's, the static box's or the terrain's object
};

class PhysicsWorld : public Simulation {
  public:
    virtual ~PhysicsWorld() = default;
    // One fixed step of `dt` scaled seconds: places bodies that game code moved, moves the
    // bodies, writes their transforms back, then delivers the step's trigger entries through
    // deliver_trigger_enter (collider.h). Main thread.
    virtual void step(double dt) = 0;

    // Registration, from the components' on_enable and on_disable. Colliders find the body
    // they belong to (on their object or a parent) at the next step.
    virtual void add_body(Rigidbody& body) = 0;
    virtual void remove_body(Rigidbody& body) = 0;
    // The body's mass, kinematic flag or gravity changed: rebuilt at the next step.
    virtual void body_changed(Rigidbody& body) = 0;
    virtual void add_collider(BoxCollider& collider) = 0;
    virtual void remove_collider(BoxCollider& collider) = 0;
    virtual void add_terrain(Terrain& terrain) = 0;
    virtual void remove_terrain(Terrain& terrain) = 0;

    // Bodies (or static colliders) of `a` and `b` stop colliding; the choice lasts while both
    // colliders exist, across disabling and enabling. Pairs already touching part at once.
    virtual void ignore_collision(BoxCollider& a, BoxCollider& b, bool ignore) = 0;

    // The first solid thing (ground, box or body; not a trigger) on the segment, passing
    // through `ignoring` and whatever it ignores. A segment starting inside a box hits it at
    // once. Sees the world as the last step left it.
    virtual std::optional<RayHit> raycast(const Vec3& from, const Vec3& to,
                                          const Rigidbody* ignoring = nullptr) = 0;
    // The same for a ball of `radius` moved along the segment (a camera keeping clear): the
    // first place it touches something, `point` being the ball's centre there. Boxes count as
    // grown by the radius on every side (a little early at their corners).
    virtual std::optional<RayHit> sphere_cast(const Vec3& from, const Vec3& to, float radius,
                                              const Rigidbody* ignoring = nullptr) = 0;

    // Steps taken so far.
    virtual std::uint64_t steps() const = 0;
};

// The Bullet world; defined with the physics sources.
std::unique_ptr<PhysicsWorld> make_physics_world();

}  // namespace snow
