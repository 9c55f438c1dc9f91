// Bullet alone, for the benchmarks' yardstick and for the tests that hold the world's shortcuts
// to Bullet's own answers: a bare btDiscreteDynamicsWorld holding what a live engine's physics
// holds, set up the way the game's world sets Bullet up (the same
// broadphase, collision groups, box margins, sleeping zones, heightfield with its ray
// accelerator, compound bodies, and a raycast vehicle tuned like the truck's CarController),
// with none of the game's own work: no scene objects, no placements or write-back, no trigger
// entries, no drag callback. The truck drives by the same DriverInput as the game's, through
// a plain drivetrain in one gear.
#pragma once

#include <algorithm>
#include <cmath>
#include <memory>
#include <unordered_map>
#include <vector>

#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>
#include <btBulletDynamicsCommon.h>

#include "platform/core/engine.h"
#include "platform/physics/collider.h"
#include "platform/physics/rigidbody.h"
#include "platform/physics/terrain.h"
#include "platform/physics/vehicle.h"

namespace bench {

// Built once from a live engine and then stepped by itself: later changes in the engine's scenes
// are not followed. Bodies keep pointers to their source components, and body_of() finds them by
// that address. Poses of the truck here are those of its centre of mass, where Bullet puts a
// body's origin, not those of the game object.
class BareBullet {
  public:
    // Copies what is in `engine`'s physics now: every enabled collider on an active object,
    // the terrains, the bodies, and the first CarController as the vehicle.
    explicit BareBullet(snow::Engine& engine) {
        world_.setGravity(btVector3(0, -9.81f, 0));
        // Bounds are refreshed only for active objects, so sleeping and static ones cost nothing
        // here in a step.
        world_.setForceUpdateAllAabbs(false);
        // Bodies are registered in a first pass over all scenes, so that the second pass can find
        // the owner of a collider whatever order the objects come in.
        std::unordered_map<const snow::GameObject*, Body*> bodies;
        for (snow::Scene* scene : engine.loaded_scenes()) {
            for (snow::GameObject* o : scene->objects_in_order()) {
                if (!o->active_in_hierarchy()) continue;
                if (auto* rb = o->find<snow::Rigidbody>(); rb && rb->enabled())
                    bodies[o] = add_body(*rb);
                if (auto* t = o->find<snow::Terrain>(); t && t->enabled()) add_terrain(*t);
            }
        }
        for (snow::Scene* scene : engine.loaded_scenes()) {
            for (snow::GameObject* o : scene->objects_in_order()) {
                if (!o->active_in_hierarchy()) continue;
                for (auto& c : o->components()) {
                    auto* box = dynamic_cast<snow::BoxCollider*>(c.get());
                    if (!box || !box->enabled()) continue;
                    Body* owner = nullptr;
                    // The nearest body wins, starting with the box's own object: a box on a
                    // grandchild of a body joins that body unless the child between them has a
                    // body too.
                    for (const snow::GameObject* p = o; p && !owner; p = p->parent())
                        if (auto it = bodies.find(p); it != bodies.end()) owner = it->second;
                    // A trigger stays out of the compound even under a body, since a compound's
                    // children share one collision response; it becomes a fixed zone at its
                    // present pose.
                    if (owner && !box->is_trigger)
                        owner->boxes.push_back(box);
                    else
                        add_standalone(*box);
                }
            }
        }
        for (auto& [object, body] : bodies) {
            // The shape and mass are settled only now that all boxes are collected, and the
            // vehicle needs the finished btRigidBody as its chassis.
            finish_body(*body);
            if (auto* car = object->find<snow::CarController>(); car && !vehicle_)
                add_vehicle(*car, *body);
        }
    }

    // Bodies, objects and shapes are declared after world_ and so are freed before it; they must
    // leave the world first or its own destructor would touch freed memory. After park() the
    // vehicle is already out and removing it again finds nothing.
    ~BareBullet() {
        if (vehicle_) world_.removeAction(vehicle_.get());
        // Backwards, because each removal shortens the array being walked.
        for (int i = world_.getNumCollisionObjects() - 1; i >= 0; --i)
            world_.removeCollisionObject(world_.getCollisionObjectArray()[i]);
    }
    BareBullet(const BareBullet&) = delete;
    BareBullet& operator=(const BareBullet&) = delete;

    void step(double dt) {
        // Zero substeps selects Bullet's variable step: one step of exactly dt, with no time
        // carried over to the next call.
        world_.stepSimulation(static_cast<btScalar>(dt), 0, static_cast<btScalar>(dt));
    }

    // The truck: what the driver asks this step, in a single gear, governed at top speed.
    void drive(const snow::DriverInput& in) {
        if (!vehicle_) return;
        const float speed = std::fabs(forward_speed());
        float force = std::clamp(in.throttle, 0.0f, 1.0f) * drive_force_;
        // Full force up to 95% of top speed, then a straight fall to none: with a top speed of 25
        // m/s the band is 1.25 wide, so 24.375 m/s leaves 0.625 / 1.25, or half.
        force *= std::clamp((top_speed_ - speed) / (0.05f * top_speed_), 0.0f, 1.0f);
        const float steer = std::clamp(in.steer, -1.0f, 1.0f) * steer_limit_;
        for (int i = 0; i < vehicle_->getNumWheels(); ++i) {
            auto w = static_cast<std::size_t>(i);
            // drive_force_ is already the share of one driven wheel. The others are set to 0 on
            // purpose, as a wheel keeps its last value until told otherwise.
            vehicle_->applyEngineForce(driven_[w] ? force : 0, i);
            vehicle_->setBrake(std::clamp(in.brake, 0.0f, 1.0f) * brake_impulse_, i);
            vehicle_->setSteeringValue(steered_[w] ? steer : 0, i);
        }
    }
    // Puts the truck at `pose` at rest (as the game's placements do).
    void place_truck(const btTransform& t) {
        if (!chassis_) return;
        // `t` places the centre of mass, the same frame that truck_transform() returns.
        chassis_->setCenterOfMassTransform(t);
        chassis_->setLinearVelocity(btVector3(0, 0, 0));
        chassis_->setAngularVelocity(btVector3(0, 0, 0));
    }
    // The truck out of the world, as a parked truck whose object is inactive.
    void park() {
        if (!chassis_) return;
        // Only the world lets go: bodies_ still owns the btRigidBody and vehicle_ stays allocated.
        // The null chassis_ is what marks the truck as parked, making the pose queries fall back
        // to identity and the speed to 0.
        world_.removeAction(vehicle_.get());
        world_.removeRigidBody(chassis_);
        chassis_ = nullptr;
    }

    btTransform truck_transform() const {
        return chassis_ ? chassis_->getWorldTransform() : btTransform::getIdentity();
    }
    snow::Vec3 truck_position() const {
        btVector3 p = truck_transform().getOrigin();
        return {p.x(), p.y(), p.z()};
    }
    snow::Vec3 truck_forward() const {
        btVector3 f = truck_transform().getBasis() * btVector3(0, 0, 1);
        return {f.x(), f.y(), f.z()};
    }
    // Velocity along the chassis's own +z axis in m/s, negative when rolling backwards.
    float forward_speed() const {
        if (!chassis_) return 0;
        return chassis_->getLinearVelocity().dot(truck_transform().getBasis() * btVector3(0, 0, 1));
    }
    float speed_kmh() const { return std::fabs(forward_speed()) * 3.6f; }
    int awake_bodies() const {
        int n = 0;
        for (auto& b : bodies_)
            if (b->body && b->body->isActive() && b->body.get() != truck_) ++n;
        return n;
    }
    int collision_objects() const { return world_.getNumCollisionObjects(); }
    // The body copied from `rb`, or null for none.
    btRigidBody* body_of(const snow::Rigidbody& rb) const {
        for (auto& b : bodies_)
            if (b->rb == &rb) return b->body.get();
        return nullptr;
    }

  private:
    // Bullet pairs two objects only if each one's mask accepts the other's group. Static objects
    // and sensors accept bodies alone, so ground against ground or zone against ground is never
    // tested.
    static constexpr int group_static = 1, group_body = 2, group_sensor = 4;

    // Filled in two stages: add_body() sets rb, the constructor collects boxes, and finish_body()
    // makes the shape and the body. The body uses the shape by raw pointer, so the shape is
    // declared first and freed last.
    struct Body {
        const snow::Rigidbody* rb;
        std::vector<const snow::BoxCollider*> boxes;
        std::unique_ptr<btCompoundShape> shape;
        std::unique_ptr<btRigidBody> body;
    };

    static btVector3 bt(const snow::Vec3& v) { return {v.x, v.y, v.z}; }
    static btQuaternion bt(const snow::Quat& q) { return {q.x, q.y, q.z, q.w}; }
    static snow::Vec3 abs(const snow::Vec3& v) {
        return {std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)};
    }

    btBoxShape* make_box(const snow::Vec3& half) {
        // Half extents have a floor of 5 mm, so a flat box with a zero size on one axis still has
        // some thickness.
        btVector3 h(std::max(half.x, 0.005f), std::max(half.y, 0.005f), std::max(half.z, 0.005f));
        auto box = std::make_unique<btBoxShape>(h);
        btScalar thinnest = h[h.minAxis()];
        // The collision margin may take up at most half of the thinnest half extent: 0.02 allows a
        // margin of 0.01.
        if (box->getMargin() > thinnest * 0.5f) box->setMargin(thinnest * 0.5f);
        shapes_.push_back(std::move(box));
        return static_cast<btBoxShape*>(shapes_.back().get());
    }

    void add_standalone(const snow::BoxCollider& c) {
        const snow::GameObject& o = c.game_object();
        snow::Vec3 scale = abs(o.lossy_scale());
        snow::Quat r = o.rotation();
        // The box's centre is an offset in the object's own axes, so it is scaled and then
        // rotated: at (10, 0, 0), unrotated, with a y scale of 2, a centre of (0, 1, 0) lands at
        // (10, 2, 0).
        btTransform t(bt(r), bt(o.position() + r.rotate(c.center.mul(scale))));
        btBoxShape* shape = make_box(c.size.mul(scale) * 0.5f);
        if (c.is_trigger) {
            auto obj = std::make_unique<btCollisionObject>();
            obj->setCollisionShape(shape);
            obj->setWorldTransform(t);
            // Overlaps with a zone are still detected, but nothing is pushed.
            obj->setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT |
                                   btCollisionObject::CF_NO_CONTACT_RESPONSE);
            world_.addCollisionObject(obj.get(), group_sensor, group_body);
            // addRigidBody puts static bodies to sleep by itself, while a plain collision object
            // starts out active. Asleep, its bounds are not refreshed each step and its pairs with
            // sleeping bodies are skipped.
            obj->setActivationState(ISLAND_SLEEPING);
            objects_.push_back(std::move(obj));
        } else {
            btRigidBody::btRigidBodyConstructionInfo info(0, nullptr, shape);
            info.m_startWorldTransform = t;
            auto body = std::make_unique<btRigidBody>(info);
            world_.addRigidBody(body.get(), group_static, group_body);
            objects_.push_back(std::move(body));
        }
    }

    void add_terrain(snow::Terrain& t) {
        const auto& h = t.heights();
        const int n = t.samples_per_side();
        // A perfectly flat terrain would have no height range, so it is given at least 1 cm.
        float lo = t.min_height(), hi = std::max(t.max_height(), lo + 0.01f);
        // The shape reads the samples in place without copying them, so they must stay alive and
        // unmoved as long as this world is used. The 1 makes y the up axis.
        auto shape = std::make_unique<btHeightfieldTerrainShape>(n, n, h.data(), lo, hi, 1, false);
        shape->setLocalScaling(btVector3(t.cell_size(), 1, t.cell_size()));
        shape->buildAccelerator();
        snow::Vec3 p = t.game_object().position();
        btRigidBody::btRigidBodyConstructionInfo info(0, nullptr, shape.get());
        info.m_startWorldTransform.setIdentity();
        // Bullet centres a heightfield on the middle of its height range, so the body is raised by
        // that middle. With heights from 2 to 10 it goes up 6; the top sample, 4 above the shape's
        // centre, ends at 10 above the terrain's position.
        info.m_startWorldTransform.setOrigin(btVector3(p.x, p.y + (lo + hi) * 0.5f, p.z));
        info.m_friction = 0.8f;
        auto body = std::make_unique<btRigidBody>(info);
        world_.addRigidBody(body.get(), group_static, group_body);
        objects_.push_back(std::move(body));
        shapes_.push_back(std::move(shape));
    }

    Body* add_body(const snow::Rigidbody& rb) {
        // Held by pointer, so the address given to the constructor's map survives growth of the
        // vector.
        bodies_.push_back(std::make_unique<Body>());
        bodies_.back()->rb = &rb;
        return bodies_.back().get();
    }

    void finish_body(Body& b) {
        const snow::Rigidbody& rb = *b.rb;
        const snow::GameObject& o = rb.game_object();
        const snow::Vec3 pos = o.position();
        const snow::Quat rot = o.rotation(), inv = rot.inverse();
        b.shape = std::make_unique<btCompoundShape>(false);
        for (const snow::BoxCollider* c : b.boxes) {
            const snow::GameObject& co = c->game_object();
            snow::Vec3 s = abs(co.lossy_scale());
            snow::Quat r = co.rotation();
            snow::Vec3 centre = co.position() + r.rotate(c->center.mul(s));
            // The child's pose is taken into the body's axes and then measured from the centre of
            // mass. With a centre of mass at (0, -0.5, 0), a box centred on the object's origin
            // sits at (0, 0.5, 0) in the compound.
            btTransform local(bt(inv * r), bt(inv.rotate(centre - pos) - rb.center_of_mass));
            b.shape->addChildShape(local, make_box(c->size.mul(s) * 0.5f));
        }
        const bool kinematic = rb.is_kinematic();
        // Bullet treats zero mass as immovable, which suits a kinematic body; a dynamic one gets
        // at least a gram so that it still moves.
        const float mass = kinematic ? 0 : std::max(rb.mass(), 1e-3f);
        btVector3 inertia(0, 0, 0);
        // With no boxes there is no extent to work from; inertia stays zero, which Bullet takes as
        // a body that does not turn.
        if (mass > 0 && b.shape->getNumChildShapes() > 0)
            b.shape->calculateLocalInertia(mass, inertia);
        btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, b.shape.get(), inertia);
        info.m_startWorldTransform = btTransform(bt(rot), bt(pos + rot.rotate(rb.center_of_mass)));
        b.body = std::make_unique<btRigidBody>(info);
        if (kinematic) {
            b.body->setCollisionFlags(b.body->getCollisionFlags() |
                                      btCollisionObject::CF_KINEMATIC_OBJECT);
            b.body->forceActivationState(DISABLE_DEACTIVATION);
        }
        // Must be set before the body is added, because addRigidBody otherwise gives it the
        // world's gravity.
        if (!rb.use_gravity()) b.body->setFlags(b.body->getFlags() | BT_DISABLE_WORLD_GRAVITY);
        world_.addRigidBody(b.body.get(), group_body, group_static | group_body | group_sensor);
        if (!rb.use_gravity()) b.body->setGravity(btVector3(0, 0, 0));
    }

    // Bullet's own ray test through the world: ground, boxes and bodies, never zones or the
    // chassis itself.
    class Rays final : public btVehicleRaycaster {
      public:
        Rays(btDynamicsWorld& world, const btCollisionObject* chassis)
            : world_(world), chassis_(chassis) {}
        void* castRay(const btVector3& from, const btVector3& to,
                      btVehicleRaycasterResult& result) override {
            struct Closest final : btCollisionWorld::ClosestRayResultCallback {
                Closest(const btVector3& a, const btVector3& b, const btCollisionObject* skip)
                    : ClosestRayResultCallback(a, b), skip(skip) {
                    // The ray poses as a body, since static objects accept only that group;
                    // leaving sensors out of the mask is what makes it pass through zones.
                    m_collisionFilterGroup = group_body;
                    m_collisionFilterMask = group_static | group_body;
                }
                // A wheel's ray can start inside the truck's own boxes, which would otherwise be
                // reported as the ground.
                bool needsCollision(btBroadphaseProxy* proxy) const override {
                    return proxy->m_clientObject != skip &&
                           ClosestRayResultCallback::needsCollision(proxy);
                }
                const btCollisionObject* skip;
            } hit(from, to, chassis_);
            world_.rayTest(from, to, hit);
            // Null tells the vehicle that this wheel is in the air; on a hit, it takes the contact
            // from `result`.
            if (!hit.hasHit()) return nullptr;
            result.m_hitPointInWorld = hit.m_hitPointWorld;
            result.m_hitNormalInWorld = hit.m_hitNormalWorld.normalized();
            result.m_distFraction = hit.m_closestHitFraction;
            return const_cast<btCollisionObject*>(hit.m_collisionObject);
        }

      private:
        btDynamicsWorld& world_;
        const btCollisionObject* chassis_;
    };

    void add_vehicle(const snow::CarController& car, Body& b) {
        const float mass = std::max(b.rb->mass(), 1.0f);
        btRaycastVehicle::btVehicleTuning t;
        t.m_suspensionStiffness = car.suspension_stiffness;
        // Critical damping for a spring of this stiffness. A stiffness of 25 gives 10, so a
        // damping of 0.4 becomes 4 in compression and 5.2 in rebound.
        float critical = 2 * std::sqrt(std::max(car.suspension_stiffness, 0.0f));
        t.m_suspensionCompression = car.suspension_damping * critical;
        t.m_suspensionDamping = car.suspension_damping * critical * 1.3f;
        t.m_maxSuspensionTravelCm = car.suspension_travel * 100;
        t.m_frictionSlip = car.wheel_grip;
        // One wheel may carry at most twice the truck's weight.
        t.m_maxSuspensionForce = mass * 9.81f * 2;
        chassis_ = b.body.get();
        truck_ = chassis_;
        rays_ = std::make_unique<Rays>(world_, chassis_);
        vehicle_ = std::make_unique<btRaycastVehicle>(t, chassis_, rays_.get());
        // Right, up and forward are the x, y and z axes, matching the +z used by forward_speed().
        vehicle_->setCoordinateSystem(0, 1, 2);
        auto in = [](const snow::ValueList<std::int32_t>& list, std::int32_t v) {
            return std::find(list.begin(), list.end(), v) != list.end();
        };
        for (std::size_t a = 0; a < car.axles.size(); ++a) {
            auto axle = static_cast<std::int32_t>(a);
            // Two wheels per axle, at -x and then +x. The pushes to steered_ and driven_ follow
            // addWheel one for one, so drive() can index them by wheel number.
            for (float side : {-0.5f, 0.5f}) {
                snow::Vec3 mount =
                    snow::Vec3{side * car.track_width, car.wheel_height, car.axles.at(axle)} -
                    b.rb->center_of_mass;
                btWheelInfo& w = vehicle_->addWheel(
                    bt(mount), btVector3(0, -1, 0), btVector3(-1, 0, 0), car.suspension_rest_length,
                    car.wheel_radius, t, in(car.steered_axles, axle));
                w.m_rollInfluence = car.roll_influence;
                steered_.push_back(in(car.steered_axles, axle));
                driven_.push_back(in(car.driven_axles, axle));
            }
        }
        vehicle_->resetSuspension();
        // Wheel forces do not wake a sleeping chassis, so it is never allowed to sleep.
        chassis_->forceActivationState(DISABLE_DEACTIVATION);
        world_.addAction(vehicle_.get());
        // At least 1, so a car without driven axles does not divide by zero below.
        const auto driven =
            std::max<std::ptrdiff_t>(1, std::count(driven_.begin(), driven_.end(), true));
        const float ratio = car.gear_ratios.size() > 2 ? car.gear_ratios.at(2) : 2.2f;
        // Torque through the gears, turned into a push at the tyre and shared among the driven
        // wheels: 400 * 2 * 4 / 0.5 m / 4 wheels is 1600 N each.
        drive_force_ = car.engine_torque * ratio * car.final_drive /
                       std::max(car.wheel_radius, 0.05f) / static_cast<float>(driven);
        // setBrake takes an impulse, not a force. The 0.02 is fixed and does not follow the dt
        // given to step(): 12000 over 4 wheels gives 60 each.
        brake_impulse_ = car.brake_force / static_cast<float>(vehicle_->getNumWheels()) * 0.02f;
        top_speed_ = car.top_speed_kmh / 3.6f;
        // Half the car's maximum angle, in radians: 30 degrees gives about 0.26 at full steer.
        steer_limit_ = car.max_steer_angle * 3.14159265f / 180 * 0.5f;
    }

    // world_ is built from the addresses of the four members above it, so they must be declared
    // before it. In the same way rays_ comes before vehicle_, which holds a pointer to it.
    btDefaultCollisionConfiguration config_;
    btCollisionDispatcher dispatcher_{&config_};
    btDbvtBroadphase broadphase_;
    btSequentialImpulseConstraintSolver solver_;
    btDiscreteDynamicsWorld world_{&dispatcher_, &broadphase_, &solver_, &config_};
    std::vector<std::unique_ptr<btCollisionShape>> shapes_;
    std::vector<std::unique_ptr<btCollisionObject>> objects_;
    std::vector<std::unique_ptr<Body>> bodies_;
    std::unique_ptr<Rays> rays_;
    std::unique_ptr<btRaycastVehicle> vehicle_;
    btRigidBody* chassis_ = nullptr;  // null once parked
    const btRigidBody* truck_ = nullptr;
    std::vector<bool> steered_, driven_;
    float drive_force_ = 0, brake_impulse_ = 0, top_speed_ = 1, steer_limit_ = 0;
};

}  // namespace bench
