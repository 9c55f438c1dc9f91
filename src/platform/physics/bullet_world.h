// The physics world on Bullet, for the physics sources only: included by
// src/platform/physics/*.cpp and nowhere else (tools/check_includes.py holds it so), so that
// no other header shows a Bullet type.
//
// The world owns every Bullet object; components only register and unregister, and the
// structure (which collider belongs to which body) is worked out lazily at the start of the
// next step, because a scene enables a body before the colliders on its children. Its parts,
// each in a file of its own:
//   bullet_world.cpp    the world and its step: registration, structure, placements, drag,
//                       write-back; static objects kept in the broadphase only (StaticSet)
//   bullet_ground.cpp   the terrains' heightfields (Grounds)
//   bullet_zones.cpp    trigger entries: which bodies are inside which zones (Zones)
//   bullet_rays.cpp     queries: rays, the wheel rays' shortcut (Rays)
//   bullet_filters.cpp  collision filters: ignored pairs of colliders (IgnoredPairs)
//
// A step costs what moves, not what exists: the world looks only at the objects that moved
// (TransformWatcher), and static boxes, zones and the ground are not in Bullet's list of
// collision objects, so its passes over that list see the bodies alone.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>
#include <btBulletDynamicsCommon.h>

#include "platform/core/engine.h"
#include "platform/physics/collider.h"
#include "platform/physics/physics.h"
#include "platform/physics/rigidbody.h"
#include "platform/physics/terrain.h"

namespace snow {

namespace bullet {

// Broadphase groups: static solids (boxes, terrain) and sensors only ever meet bodies, so the
// ground, the boxes and the zones never pair up among themselves.
constexpr int group_static = 1;
constexpr int group_body = 2;
constexpr int group_sensor = 4;
constexpr int mask_static = group_body;
constexpr int mask_sensor = group_body;
constexpr int mask_body = group_static | group_body | group_sensor;

// Bullet's user index on each collision object says which record its user pointer is.
enum Kind : int { kind_body = 1, kind_solid, kind_sensor, kind_terrain };

constexpr float gravity = -9.81f;

inline btVector3 to_bt(const Vec3& v) {
    return {v.x, v.y, v.z};
}
inline btQuaternion to_bt(const Quat& q) {
    return {q.x, q.y, q.z, q.w};
}
inline Vec3 from_bt(const btVector3& v) {
    return {v.x(), v.y(), v.z()};
}
inline Quat from_bt(const btQuaternion& q) {
    return {q.x(), q.y(), q.z(), q.w()};
}

struct Pose {
    Vec3 position;
    Quat rotation;
    friend bool operator==(const Pose&, const Pose&) = default;
};

inline Pose pose_of(const GameObject& o) {
    return {o.position(), o.rotation()};
}

struct BodyRec;

struct ColliderRec {
    BoxCollider* collider;
    std::uint64_t serial;
    bool resolved = false;
    // The body this collider is part of or, for a trigger, rides with.
    BodyRec* owner = nullptr;
    // A static box or a sensor: a collision object of its own.
    std::unique_ptr<btBoxShape> shape;
    std::unique_ptr<btCollisionObject> object;
    Pose synced;
    // The colliders this one never touches (kept by IgnoredPairs).
    std::vector<const ColliderRec*> ignored;
    bool ignores(const ColliderRec* other) const {
        return std::find(ignored.begin(), ignored.end(), other) != ignored.end();
    }
};

struct BodyRec {
    Rigidbody* rb;
    std::uint64_t serial;
    bool dirty = true;
    bool in_world = false;  // built and in Bullet's world
    bool kinematic = false;
    std::unique_ptr<btCompoundShape> shape;
    std::vector<std::unique_ptr<btBoxShape>> boxes;
    std::unique_ptr<btRigidBody> body;
    Pose written;                       // the object's pose as the physics last left it
    std::uint64_t written_version = 0;  // its transform_version then
    std::vector<btActionInterface*> actions;
    // What a ray cast for this body passes through: whatever one of its colliders ignores.
    std::vector<const btCollisionObject*> ray_skips;
};

// A heightfield over a terrain's shared heights, which it reads in place and keeps alive.
struct Ground {
    std::shared_ptr<const TerrainHeights> heights;
    std::unique_ptr<btHeightfieldTerrainShape> shape;
    btScalar lo = 0, hi = 0;                      // the height range the shape was made with
    btScalar cell = 1;                            // metres between samples
    static constexpr int accelerator_chunk = 16;  // cells a side (Bullet's default)

    // The segment from `from` to `to` (in the shape's frame) against the ground, read from the
    // heights: the first hit nearer than `closest` (a fraction of the segment), as Bullet's
    // heightfield ray test finds it, to the bit: the same cells, the same two triangles in
    // each, the same arithmetic. `walked` is false for a segment too long for the cell walk
    // (it spans Bullet's accelerator chunks); Bullet's own test takes those.
    struct RayAnswer {
        bool walked = true;
        bool hit = false;
        btScalar fraction = 1;
        btVector3 normal{0, 1, 0};
    };
    RayAnswer ray(const btVector3& from, const btVector3& to, btScalar closest) const;

    // A ball of `radius` moved along the segment (the shape's frame) against the ground, read
    // from the heights: where it first touches a triangle nearer than `closest`, as Bullet's
    // convex cast finds it (that stops its advance within a millimetre of the touch, and
    // passes a ball that starts touching and moves away). Always walked.
    RayAnswer ball(const btVector3& from, const btVector3& to, btScalar radius,
                   btScalar closest) const;

    // Whether Bullet's narrow phase would do nothing this step for the pair of `body` (a
    // compound of boxes) and `ground` (this ground's object): each box has its contact cache
    // with the ground, empty, and stands clear above every sample under it, inside the ground's
    // bounds (so that Bullet keeps the caches).
    bool clear_of(const btCollisionObject& body, const btCollisionObject& ground,
                  const btBroadphasePair& pair, btManifoldArray& scratch) const;
};

// The heightfields of the terrains: one for each set of heights, and the last few kept while
// no terrain uses them, since the same heights come back with the next load of the scene.
class Grounds {
  public:
    std::shared_ptr<Ground> for_terrain(Terrain& t);

  private:
    static constexpr std::size_t kept = 2;
    std::vector<std::shared_ptr<Ground>> grounds_;  // in use, or kept for the next load
};

struct TerrainRec {
    Terrain* terrain;
    std::shared_ptr<Ground> ground;
    std::unique_ptr<btRigidBody> body;
};

// The world's records, each list in registration order, which is serial order.
struct Records {
    std::vector<std::unique_ptr<BodyRec>> bodies;
    std::vector<std::unique_ptr<ColliderRec>> colliders;
    std::vector<std::unique_ptr<TerrainRec>> terrains;

    BodyRec* find(const Rigidbody& rb) const;
    ColliderRec* find(const BoxCollider& c) const;
    BodyRec* body_by_serial(std::uint64_t serial) const;
    ColliderRec* collider_by_serial(std::uint64_t serial) const;
};

// The Bullet object a collider is part of: its own (a static box or a zone) or its body's;
// null while unresolved.
btCollisionObject* bullet_object(const ColliderRec& r);

class Zones;

// Bullet's dispatcher, whose near callback sees each pair before Bullet's narrow phase does
// (near_callback, bullet_world.cpp): zones learn which bodies touch them, and a body high
// above the ground is not tested against its triangles.
struct Dispatcher final : btCollisionDispatcher {
    using btCollisionDispatcher::btCollisionDispatcher;
    Zones* zones = nullptr;
    btManifoldArray manifolds;  // scratch for the ground's test
};
void near_callback(btBroadphasePair& pair, btCollisionDispatcher& dispatcher,
                   const btDispatcherInfo& info);

// Bullet's objects for one world, made in this order.
struct Core {
    Core();
    btDefaultCollisionConfiguration config;
    Dispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
};

// Static boxes, zones and the ground: in Bullet's broadphase, so that bodies pair with them
// and rays find them, but not in its list of collision objects, which Bullet walks whole
// several times a step (bounds, kinematic bodies, islands) looking for what moves or wakes.
// Nothing static moves or wakes here: they are placed by hand, and they sleep.
class StaticSet {
  public:
    explicit StaticSet(Core& core) : core_(core) {}
    // As btCollisionWorld::addCollisionObject makes the object's proxy, and asleep as
    // btDiscreteDynamicsWorld::addRigidBody leaves a static body.
    void add(btCollisionObject& o, int group, int mask);
    // After a move: its bounds, as Bullet's updateSingleAabb refreshes them.
    void moved(btCollisionObject& o);
    void remove(btCollisionObject& o);
    // A static object was placed or moved in `step`: counts towards building the tree again.
    void changed(std::uint64_t step);
    // Builds Bullet's static tree again when it changed enough (see the definition).
    void tidy(std::uint64_t step);

  private:
    Core& core_;
    int tree_leaves_ = 0;            // in Bullet's static tree when it was last built
    int changes_ = 0;                // static objects placed or moved since
    std::uint64_t last_change_ = 0;  // the step of the last
};

// Trigger entries: which bodies are inside which zones, step by step (docs/physics.md).
class Zones {
  public:
    Zones(Core& core, const Records& records) : core_(core), records_(records) {}
    // A pair of a body and a zone, as Bullet's broadphase found it: a test of their boxes
    // instead of Bullet's contact points.
    void touch(const ColliderRec& zone, const btCollisionObject& zone_object, const BodyRec& body,
               const btCollisionObject& body_object);
    // Before Bullet's step: notes which bodies inside zones sleep (Bullet looks at them then).
    void step_begins();
    // After the step: delivers the pairs that started overlapping.
    void deliver();
    // A zone appeared or moved: the bodies resting where it is wake, to enter it.
    void wake_bodies_in(const btCollisionObject& zone);

  private:
    Core& core_;
    const Records& records_;
    // (body serial, zone serial) of the pairs overlapping after the last step, sorted.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> inside_;
    // (body serial, zone serial) of the pairs overlapping in this step's collision pass.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> touching_;
    // The bodies of inside_ asleep when this step began, sorted.
    std::vector<std::uint64_t> asleep_;
};

// Collision filters: pairs of colliders that pass through each other (docs/physics.md).
class IgnoredPairs {
  public:
    IgnoredPairs(Core& core, Records& records) : core_(core), records_(records) {}
    // Every box shape of the world points back at its collider, so that an ignored pair can
    // be told apart from the other boxes of the same bodies.
    static void tag_shape(btCollisionShape& shape, ColliderRec& c) { shape.setUserPointer(&c); }
    // Bullet's filter for two child shapes of compounds, also asked by the zones' box tests.
    static bool shapes_may_touch(const btCollisionShape* a, const btCollisionShape* b);

    void set(BoxCollider& a, BoxCollider& b, bool ignore);
    // Matches the pairs to the colliders' records, and each body's ray skips to the pairs.
    void refresh();
    // A collider's record is going: its pairs let go of it (refresh applies them again).
    void forget(const ColliderRec* c);

  private:
    struct Pair {
        Ref<BoxCollider> a, b;
        ColliderRec* applied_a = nullptr;  // alive whenever set
        ColliderRec* applied_b = nullptr;
    };
    void apply(Pair& p, ColliderRec* a, ColliderRec* b);
    void unapply(Pair& p);
    void separate(ColliderRec* c);
    Core& core_;
    Records& records_;
    std::vector<Pair> pairs_;
};

struct RayQuery;

// Queries: the first solid thing on a segment.
class Rays {
  public:
    explicit Rays(Core& core) : core_(core) {}
    // `stepping`: cast from inside the step (a vehicle's wheel rays), when nothing but the
    // bodies has moved since the step began. A `radius` above 0 moves a ball instead of a point.
    std::optional<RayHit> cast(const Vec3& from, const Vec3& to, const Rigidbody* ignoring,
                               bool stepping, std::uint64_t step, float radius = 0);

  private:
    bool near_rays(RayQuery& q, bool stepping, std::uint64_t step);
    void ball_leaves(RayQuery& q, const btVector3& reach);
    Core& core_;
    std::vector<const btDbvtProxy*> ball_;  // scratch for ball_leaves
    // What lies around the body whose rays this step casts (near_rays).
    static constexpr btScalar near_reach = 2;  // metres past its bounds
    struct NearRays {
        std::uint64_t step = 0;
        const btCollisionObject* around = nullptr;
        btVector3 lo, hi;
        std::vector<const btDbvtProxy*> leaves;
    } near_;
};

}  // namespace bullet

class BulletWorld final : public PhysicsWorld, private TransformWatcher {
  public:
    BulletWorld();
    ~BulletWorld() override;

    void step(double dt) override;

    void add_body(Rigidbody& rb) override;
    void remove_body(Rigidbody& rb) override;
    void body_changed(Rigidbody& rb) override;
    void add_collider(BoxCollider& c) override;
    void remove_collider(BoxCollider& c) override;
    void add_terrain(Terrain& t) override;
    void remove_terrain(Terrain& t) override;
    void ignore_collision(BoxCollider& a, BoxCollider& b, bool ignore) override;
    std::optional<RayHit> raycast(const Vec3& from, const Vec3& to,
                                  const Rigidbody* ignoring) override;
    std::optional<RayHit> sphere_cast(const Vec3& from, const Vec3& to, float radius,
                                      const Rigidbody* ignoring) override;
    std::uint64_t steps() const override { return steps_; }

    // For the vehicle: actions that live with a body. The world drops an action when its
    // body leaves; remove_action on one already dropped does nothing.
    void add_action(Rigidbody& owner, btActionInterface& action);
    void remove_action(btActionInterface& action);
    static btRigidBody* body_of(const Rigidbody& rb) {
        return rb.world_body_ ? rb.world_body_->body.get() : nullptr;
    }

  private:
    static void pre_tick(btDynamicsWorld* world, btScalar dt);
    void resolve();
    void detach(bullet::ColliderRec& c);
    void build_standalone(bullet::ColliderRec& c);
    void rebuild(bullet::BodyRec& b);
    void sync_in();
    void place_body(bullet::BodyRec& b);
    void place_static(bullet::ColliderRec& c);
    void sync_out();
    void apply_drag(btScalar dt);
    void moving_add(bullet::BodyRec& b);
    void moving_remove(const bullet::BodyRec& b);

    // Watched objects: those of the bodies and of the standalone boxes and zones.
    void transform_changed(GameObject& o) override { moved_.push_back(&o); }
    void watch(GameObject& o, bullet::BodyRec* b, bullet::ColliderRec* c);
    void unwatch(GameObject& o, const bullet::BodyRec* b, const bullet::ColliderRec* c);

    bullet::Core core_;
    bullet::Records records_;
    bullet::StaticSet statics_{core_};
    bullet::Zones zones_{core_, records_};
    bullet::IgnoredPairs ignores_{core_, records_};
    bullet::Rays rays_{core_};

    struct Watch {
        std::vector<bullet::BodyRec*> bodies;
        std::vector<bullet::ColliderRec*> colliders;
    };
    std::unordered_map<const GameObject*, Watch> watched_;
    std::vector<GameObject*> moved_;  // watched objects that moved since the last step
    // The dynamic bodies in Bullet's world, by serial: the passes over what may move (drag,
    // write-back) touch a sleeping one's activation only.
    std::vector<std::pair<btRigidBody*, bullet::BodyRec*>> moving_;
    bullet::Grounds grounds_;
    std::uint64_t next_serial_ = 1;
    std::uint64_t steps_ = 0;
    bool structure_dirty_ = false;
    bool stepping_ = false;
};

// The Bullet side of the physics interface, for the physics sources.
BulletWorld& bullet_world(PhysicsWorld& world);
// The body's Bullet body, or null while it is not in the world.
inline btRigidBody* bullet_body(const Rigidbody& rb) {
    return BulletWorld::body_of(rb);
}

}  // namespace snow
