// The physics world on Bullet. The world owns every Bullet object; components only register
// and unregister, and the structure (which collider belongs to which body) is worked out
// lazily at the start of the next step, because a scene enables a body before the colliders
// on its children.
//
// A step costs what moves, not what exists: the world watches the objects of its bodies and
// boxes (TransformWatcher) and looks only at those that moved; static boxes, zones and the
// ground stay out of Bullet's passes over its objects (DynamicsWorld below); and bodies that
// fall asleep leave Bullet's world altogether until something comes near (park, unpark).
#include <algorithm>
#include <cmath>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include <BulletCollision/CollisionDispatch/btCompoundCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btCompoundCompoundCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btSimulationIslandManager.h>
#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>
#include <btBulletDynamicsCommon.h>

#include "platform/core/engine.h"
#include "platform/physics/collider.h"
#include "platform/physics/physics.h"
#include "platform/physics/rigidbody.h"
#include "platform/physics/terrain.h"

namespace snow {

namespace {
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

btVector3 to_bt(const Vec3& v) {
    return {v.x, v.y, v.z};
}
btQuaternion to_bt(const Quat& q) {
    return {q.x, q.y, q.z, q.w};
}
Vec3 from_bt(const btVector3& v) {
    return {v.x(), v.y(), v.z()};
}
Quat from_bt(const btQuaternion& q) {
    return {q.x(), q.y(), q.z(), q.w()};
}
Vec3 abs(const Vec3& v) {
    return {std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)};
}

struct Pose {
    Vec3 position;
    Quat rotation;
    friend bool operator==(const Pose&, const Pose&) = default;
};

Pose pose_of(const GameObject& o) {
    return {o.position(), o.rotation()};
}

std::unique_ptr<btBoxShape> make_box(const Vec3& half) {
    btVector3 h(std::max(half.x, 0.005f), std::max(half.y, 0.005f), std::max(half.z, 0.005f));
    auto box = std::make_unique<btBoxShape>(h);
    // The margin lies inside the box; a thin box keeps a thinner one.
    btScalar thinnest = h[h.minAxis()];
    if (box->getMargin() > thinnest * 0.5f) box->setMargin(thinnest * 0.5f);
    return box;
}

// Bullet's world, without its passes over every collision object of each step. In this world
// only bodies ever move or wake: static boxes, zones and the ground are placed by hand and
// refresh their bounds when they move (sync_in), static objects are never active, and a body
// is made kinematic before it joins. So the passes that look for moving, waking or kinematic
// objects run over the bodies alone, doing for each what Bullet does.
class Islands final : public btSimulationIslandManager {
  public:
    explicit Islands(const btAlignedObjectArray<btRigidBody*>& bodies) : bodies_(bodies) {}

    // The body's island numbers in the order of the world's array, as Bullet numbers them.
    void updateActivationState(btCollisionWorld* world, btDispatcher* dispatcher) override {
        order_.clear();
        for (int i = 0; i < bodies_.size(); ++i)
            order_.push_back(bodies_[i]);
        std::sort(order_.begin(), order_.end(), [](const btRigidBody* a, const btRigidBody* b) {
            return a->getWorldArrayIndex() < b->getWorldArrayIndex();
        });
        int index = 0;
        for (btRigidBody* b : order_) {
            if (!b->isStaticOrKinematicObject()) b->setIslandTag(index++);
            b->setCompanionId(-1);
            b->setHitFraction(1);
        }
        initUnionFind(index);
        findUnions(dispatcher, world);
    }

    // Static objects keep island tag -1 from their making; only the bodies change.
    void storeIslandActivationState(btCollisionWorld*) override {
        int index = 0;
        for (btRigidBody* b : order_) {
            if (!b->isStaticOrKinematicObject()) {
                b->setIslandTag(getUnionFind().find(index));
                getUnionFind().getElement(index).m_sz = b->getWorldArrayIndex();
                b->setCompanionId(-1);
                ++index;
            } else {
                b->setIslandTag(-1);
                b->setCompanionId(-2);
            }
        }
    }

  private:
    const btAlignedObjectArray<btRigidBody*>& bodies_;
    std::vector<btRigidBody*> order_;
};

class DynamicsWorld final : public btDiscreteDynamicsWorld {
  public:
    DynamicsWorld(btDispatcher* dispatcher, btBroadphaseInterface* broadphase,
                  btConstraintSolver* solver, btCollisionConfiguration* config)
        : btDiscreteDynamicsWorld(dispatcher, broadphase, solver, config),
          islands_(m_nonStaticRigidBodies) {
        if (m_ownsIslandManager) {
            m_islandManager->~btSimulationIslandManager();
            btAlignedFree(m_islandManager);
        }
        m_islandManager = &islands_;
        m_ownsIslandManager = false;
    }

    // Bullet refreshes the bounds of the active objects; only bodies are ever active here.
    void updateAabbs() override {
        for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i)
            if (m_nonStaticRigidBodies[i]->isActive()) updateSingleAabb(m_nonStaticRigidBodies[i]);
    }

  protected:
    void saveKinematicState(btScalar dt) override {
        for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i) {
            btRigidBody* b = m_nonStaticRigidBodies[i];
            if (b->getActivationState() != ISLAND_SLEEPING && b->isKinematicObject())
                b->saveKinematicState(dt);
        }
    }

    // A sleeping body has no velocity (Bullet clears it when the body falls asleep), so there
    // is no motion of it to damp or predict until it wakes.
    void predictUnconstraintMotion(btScalar dt) override {
        for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i) {
            btRigidBody* b = m_nonStaticRigidBodies[i];
            if (b->isStaticOrKinematicObject() || !b->isActive()) continue;
            b->applyDamping(dt);
            b->predictIntegratedTransform(dt, b->getInterpolationWorldTransform());
        }
    }

  private:
    Islands islands_;
};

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
    // The colliders this one never touches (kept by refresh_ignores).
    std::vector<const ColliderRec*> ignored;
    bool ignores(const ColliderRec* other) const {
        return std::find(ignored.begin(), ignored.end(), other) != ignored.end();
    }
};

// Every box shape of the world points back at its collider, so that an ignored pair can be
// told apart from the other boxes of the same bodies: Bullet asks before it pairs two child
// shapes of a compound (a body) with each other or with a lone box.
void tag_shape(btCollisionShape& shape, ColliderRec& c) {
    shape.setUserPointer(&c);
}
bool shapes_may_touch(const btCollisionShape* a, const btCollisionShape* b) {
    const auto* ca = static_cast<const ColliderRec*>(a->getUserPointer());
    const auto* cb = static_cast<const ColliderRec*>(b->getUserPointer());
    return !(ca && cb && ca->ignores(cb));
}

struct BodyRec {
    Rigidbody* rb;
    std::uint64_t serial;
    bool dirty = true;
    bool in_world = false;  // built and taking part (in Bullet's world, or parked)
    bool kinematic = false;
    // Asleep and out of Bullet's world, its bounds kept in the world's sleepers tree (park).
    btDbvtNode* parked = nullptr;
    bool active_before = false;  // at the start of this step, before Bullet moved anything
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
};

struct TerrainRec {
    Terrain* terrain;
    std::shared_ptr<Ground> ground;
    std::unique_ptr<btRigidBody> body;
};

struct IgnorePair {
    Ref<BoxCollider> a, b;
    ColliderRec* applied_a = nullptr;  // alive whenever set
    ColliderRec* applied_b = nullptr;
};

template <class Rec>
Rec* by_serial(const std::vector<std::unique_ptr<Rec>>& recs, std::uint64_t serial) {
    auto it = std::lower_bound(recs.begin(), recs.end(), serial,
                               [](const auto& r, std::uint64_t s) { return r->serial < s; });
    return it != recs.end() && (*it)->serial == serial ? it->get() : nullptr;
}
struct RayQuery;  // the segment tests, below

// Whether two boxes overlap (or touch): no axis among their faces' normals and their edges'
// crossings separates them.
bool boxes_overlap(const btTransform& ta, const btVector3& ha, const btTransform& tb,
                   const btVector3& hb) {
    const btMatrix3x3& a = ta.getBasis();
    const btMatrix3x3 r = a.transposeTimes(tb.getBasis());
    const btVector3 t = (tb.getOrigin() - ta.getOrigin()) * a;  // in a's axes
    btMatrix3x3 abs_r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            abs_r[i][j] = std::fabs(r[i][j]) + btScalar(1e-6);  // parallel edges: no false gap
    for (int i = 0; i < 3; ++i)
        if (std::fabs(t[i]) > ha[i] + hb.dot(abs_r[i])) return false;
    for (int j = 0; j < 3; ++j) {
        btScalar ra = ha[0] * abs_r[0][j] + ha[1] * abs_r[1][j] + ha[2] * abs_r[2][j];
        btScalar tj = t[0] * r[0][j] + t[1] * r[1][j] + t[2] * r[2][j];
        if (std::fabs(tj) > ra + hb[j]) return false;
    }
    for (int i = 0; i < 3; ++i) {
        const int i1 = (i + 1) % 3, i2 = (i + 2) % 3;
        for (int j = 0; j < 3; ++j) {
            const int j1 = (j + 1) % 3, j2 = (j + 2) % 3;
            btScalar ra = ha[i1] * abs_r[i2][j] + ha[i2] * abs_r[i1][j];
            btScalar rb = hb[j1] * abs_r[i][j2] + hb[j2] * abs_r[i][j1];
            if (std::fabs(t[i2] * r[i1][j] - t[i1] * r[i2][j]) > ra + rb) return false;
        }
    }
    return true;
}

// Tells the world which bodies touch which zones as Bullet pairs them (see near_callback).
struct Dispatcher final : btCollisionDispatcher {
    using btCollisionDispatcher::btCollisionDispatcher;
    void* world = nullptr;
};
}  // namespace

class BulletWorld final : public PhysicsWorld, private TransformWatcher {
  public:
    explicit BulletWorld(Engine& engine) : engine_(engine) {
        world_.setGravity(btVector3(0, gravity, 0));
        // Only moving things need their bounds refreshed each step; static ones are moved by
        // hand (sync_in) and refreshed then.
        world_.setForceUpdateAllAabbs(false);
        // Bullet tidies a share of its static tree every step, a share that grows with the
        // tree; this world builds the tree again when it changes (rebuild_static_tree), so one
        // pass a step is enough.
        broadphase_.m_fupdates = 0;
        world_.setInternalTickCallback(&BulletWorld::pre_tick, this, true);
        dispatcher_.world = this;
        dispatcher_.setNearCallback(&BulletWorld::near_callback);
        // Stateless filters: what they read hangs on the shapes themselves.
        gCompoundChildShapePairCallback = &shapes_may_touch;
        gCompoundCompoundChildShapePairCallback = &shapes_may_touch;
    }

    ~BulletWorld() override {
        for (auto& b : bodies_) {
            for (auto* a : b->actions)
                world_.removeAction(a);
            if (b->in_world && !b->parked) world_.removeRigidBody(b->body.get());
        }
        for (auto& c : colliders_)
            if (c->object) world_.removeCollisionObject(c->object.get());
        for (auto& t : terrains_)
            world_.removeRigidBody(t->body.get());
        for (auto& [object, watch] : watched_)
            const_cast<GameObject*>(object)->watch_transform(nullptr);
    }

    void step(double dt) override;

    void add_body(Rigidbody& rb) override {
        auto rec = std::make_unique<BodyRec>();
        rec->rb = &rb;
        rec->serial = next_serial_++;
        watch(rb.game_object(), rec.get(), nullptr);
        bodies_.push_back(std::move(rec));
        structure_dirty_ = true;
    }

    void remove_body(Rigidbody& rb) override;

    void body_changed(Rigidbody& rb) override {
        if (BodyRec* b = find(rb)) {
            b->dirty = true;
            structure_dirty_ = true;
        }
    }

    void wake_body(Rigidbody& rb) override {
        if (!rb.body_) return;
        auto* b = static_cast<BodyRec*>(rb.body_->getUserPointer());
        if (b->parked) unpark(*b);
    }

    void add_collider(BoxCollider& c) override {
        auto rec = std::make_unique<ColliderRec>();
        rec->collider = &c;
        rec->serial = next_serial_++;
        colliders_.push_back(std::move(rec));
        structure_dirty_ = true;
    }

    void remove_collider(BoxCollider& c) override {
        auto it = std::find_if(colliders_.begin(), colliders_.end(),
                               [&](const auto& r) { return r->collider == &c; });
        if (it == colliders_.end()) return;
        detach(**it);
        forget_ignores(it->get());
        colliders_.erase(it);
        structure_dirty_ = true;
    }

    void add_terrain(Terrain& t) override;
    std::shared_ptr<Ground> ground_for(Terrain& t);

    void remove_terrain(Terrain& t) override {
        auto it = std::find_if(terrains_.begin(), terrains_.end(),
                               [&](const auto& r) { return r->terrain == &t; });
        if (it == terrains_.end()) return;
        world_.removeRigidBody((*it)->body.get());
        terrains_.erase(it);
    }

    void ignore_collision(BoxCollider& a, BoxCollider& b, bool ignore) override;

    std::optional<RayHit> raycast(const Vec3& from, const Vec3& to,
                                  const Rigidbody* ignoring) override {
        return cast(from, to, 0, ignoring);
    }
    std::optional<RayHit> sphere_cast(const Vec3& from, const Vec3& to, float radius,
                                      const Rigidbody* ignoring) override {
        return cast(from, to, std::max(radius, 0.0f), ignoring);
    }

    void add_action(Rigidbody& owner, btActionInterface& action) override {
        BodyRec* b = find(owner);
        if (!b) return;
        world_.addAction(&action);
        b->actions.push_back(&action);
    }

    void remove_action(btActionInterface& action) override {
        for (auto& b : bodies_) {
            auto it = std::find(b->actions.begin(), b->actions.end(), &action);
            if (it == b->actions.end()) continue;
            world_.removeAction(&action);
            b->actions.erase(it);
            return;
        }
    }

    std::uint64_t steps() const override { return steps_; }

  private:
    static void pre_tick(btDynamicsWorld* world, btScalar dt) {
        static_cast<BulletWorld*>(world->getWorldUserInfo())->apply_drag(dt);
    }

    // A zone only needs to know whether a body is inside it: Bullet's pairs of bodies and
    // zones get a test of their boxes instead of Bullet's contact points (which cost the
    // most where a truck drives through zones), at the same moment of the step and under the
    // same condition (at least one of the two awake). Other pairs go to Bullet as ever.
    static void near_callback(btBroadphasePair& pair, btCollisionDispatcher& dispatcher,
                              const btDispatcherInfo& info) {
        auto* a = static_cast<btCollisionObject*>(pair.m_pProxy0->m_clientObject);
        auto* b = static_cast<btCollisionObject*>(pair.m_pProxy1->m_clientObject);
        if (a->getUserIndex() != kind_sensor && b->getUserIndex() != kind_sensor) {
            btCollisionDispatcher::defaultNearCallback(pair, dispatcher, info);
            return;
        }
        if (!dispatcher.needsCollision(a, b)) return;
        if (b->getUserIndex() == kind_sensor) std::swap(a, b);
        if (b->getUserIndex() != kind_body) return;
        auto* self = static_cast<BulletWorld*>(static_cast<Dispatcher&>(dispatcher).world);
        self->touch_zone(*static_cast<const ColliderRec*>(a->getUserPointer()), *a,
                         *static_cast<const BodyRec*>(b->getUserPointer()), *b);
    }
    void touch_zone(const ColliderRec& zone, const btCollisionObject& zone_object,
                    const BodyRec& body, const btCollisionObject& body_object);

    BodyRec* find(const Rigidbody& rb) {
        for (auto& b : bodies_)
            if (b->rb == &rb) return b.get();
        return nullptr;
    }
    ColliderRec* find(const BoxCollider& c) {
        for (auto& r : colliders_)
            if (r->collider == &c) return r.get();
        return nullptr;
    }

    void resolve();
    void detach(ColliderRec& c);
    void build_standalone(ColliderRec& c);
    void rebuild(BodyRec& b);
    void sync_in();
    void sync_out();
    void deliver_contacts();
    void apply_drag(btScalar dt);
    void wake_bodies_in(const btCollisionObject& zone);

    // Watched objects: those of the bodies and of the standalone boxes and zones.
    void transform_changed(GameObject& o) override { moved_.push_back(&o); }
    void watch(GameObject& o, BodyRec* b, ColliderRec* c);
    void unwatch(GameObject& o, const BodyRec* b, const ColliderRec* c);

    // Sleeping bodies out of Bullet's world, and back.
    void live_add(BodyRec& b);
    void live_remove(const BodyRec& b);
    void park_sleepers();
    void unpark(BodyRec& b);
    void unpark_near_moving_bodies();
    template <class F>
    void for_parked_in(const btVector3& lo, const btVector3& hi, F&& f);
    void rebuild_static_tree();
    void static_changed();
    bool near_rays(RayQuery& q);
    std::optional<RayHit> cast(const Vec3& from, const Vec3& to, float radius,
                               const Rigidbody* ignoring);

    static btCollisionObject* bullet_object(const ColliderRec& r);
    void refresh_ignores();
    void apply(IgnorePair& p, ColliderRec* a, ColliderRec* b);
    void unapply(IgnorePair& p);
    void forget_ignores(const ColliderRec* c);
    void separate(ColliderRec* c);

    Engine& engine_;
    btDefaultCollisionConfiguration config_;
    Dispatcher dispatcher_{&config_};
    btDbvtBroadphase broadphase_;
    btSequentialImpulseConstraintSolver solver_;
    DynamicsWorld world_{&dispatcher_, &broadphase_, &solver_, &config_};

    struct Watch {
        std::vector<BodyRec*> bodies;
        std::vector<ColliderRec*> colliders;
    };
    std::unordered_map<const GameObject*, Watch> watched_;
    std::vector<GameObject*> moved_;  // watched objects that moved since the last step
    // The bounds of the parked bodies (leaf data: the BodyRec).
    btDbvt sleepers_;

    // Each in registration order, which is serial order.
    std::vector<std::unique_ptr<BodyRec>> bodies_;
    std::vector<BodyRec*> live_;  // in Bullet's world (built, not parked)
    std::vector<std::unique_ptr<ColliderRec>> colliders_;
    std::vector<std::unique_ptr<TerrainRec>> terrains_;
    static constexpr std::size_t kept_grounds = 2;
    // What lies around the body whose rays this step casts (near_rays).
    static constexpr btScalar near_reach = 2;  // metres past its bounds
    struct NearRays {
        std::uint64_t step = 0;
        const btCollisionObject* around = nullptr;
        btVector3 lo, hi;
        std::vector<const btDbvtProxy*> leaves;
    } near_;
    std::vector<std::shared_ptr<Ground>> grounds_;  // in use, or kept for the next load
    std::vector<IgnorePair> ignores_;
    // (body serial, sensor serial) of the pairs overlapping after the last step, sorted.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> inside_;
    // (body serial, zone serial) of the pairs overlapping in this step's collision pass.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> touching_;
    std::uint64_t next_serial_ = 1;
    int static_tree_leaves_ = 0;            // in Bullet's static tree when it was last built
    int static_changes_ = 0;                // static objects placed or moved since
    std::uint64_t last_static_change_ = 0;  // the step of the last
    std::uint64_t steps_ = 0;
    bool structure_dirty_ = false;
    bool stepping_ = false;
};

// ---------------------------------------------------------------- registration

void BulletWorld::remove_body(Rigidbody& rb) {
    auto it =
        std::find_if(bodies_.begin(), bodies_.end(), [&](const auto& r) { return r->rb == &rb; });
    if (it == bodies_.end()) return;
    BodyRec& b = **it;
    for (auto* a : b.actions)
        world_.removeAction(a);
    b.actions.clear();
    // Its colliders become static boxes (or lone sensors) unless another body takes them.
    for (auto& c : colliders_) {
        if (c->owner != &b) continue;
        c->owner = nullptr;
        c->resolved = false;
    }
    if (b.parked) {
        sleepers_.remove(b.parked);
        b.parked = nullptr;
    } else if (b.body && b.in_world) {
        world_.removeRigidBody(b.body.get());
        live_remove(b);
    }
    unwatch(rb.game_object(), &b, nullptr);
    rb.body_ = nullptr;
    rb.velocity_ = {};
    rb.angular_velocity_ = {};
    rb.velocity_set_step_ = 0;
    bodies_.erase(it);
    structure_dirty_ = true;
}

void BulletWorld::watch(GameObject& o, BodyRec* b, ColliderRec* c) {
    Watch& w = watched_[&o];
    if (b) w.bodies.push_back(b);
    if (c) w.colliders.push_back(c);
    if (o.transform_watcher() != this) o.watch_transform(this);
}

void BulletWorld::unwatch(GameObject& o, const BodyRec* b, const ColliderRec* c) {
    auto it = watched_.find(&o);
    if (it == watched_.end()) return;
    Watch& w = it->second;
    if (b) std::erase(w.bodies, b);
    if (c) std::erase(w.colliders, c);
    if (!w.bodies.empty() || !w.colliders.empty()) return;
    watched_.erase(it);
    o.watch_transform(nullptr);
    std::erase(moved_, &o);
}

std::shared_ptr<Ground> BulletWorld::ground_for(Terrain& t) {
    const std::shared_ptr<const TerrainHeights>& heights = t.shared_heights();
    for (auto& g : grounds_)
        if (g->heights == heights) return g;
    // The same heights come back with the next load of the scene: the last few grounds stay
    // made while no terrain uses them.
    while (grounds_.size() >= kept_grounds) {
        auto unused = std::find_if(grounds_.begin(), grounds_.end(),
                                   [](const auto& g) { return g.use_count() == 1; });
        if (unused == grounds_.end()) break;
        grounds_.erase(unused);
    }
    const int n = heights->resolution;
    float lo = heights->min;
    float hi = std::max(heights->max, lo + 0.01f);
    auto g = std::make_shared<Ground>();
    g->heights = heights;
    g->shape = std::make_unique<btHeightfieldTerrainShape>(n, n, heights->samples.data(), lo, hi, 1,
                                                           false);
    float cell = t.cell_size();
    g->shape->setLocalScaling(btVector3(cell, 1, cell));
    g->shape->buildAccelerator();
    grounds_.push_back(g);
    return g;
}

void BulletWorld::add_terrain(Terrain& t) {
    auto rec = std::make_unique<TerrainRec>();
    rec->terrain = &t;
    rec->ground = ground_for(t);
    float lo = rec->ground->heights->min;
    float hi = std::max(rec->ground->heights->max, lo + 0.01f);
    // The shape is centred on its bounds, heights included.
    Vec3 p = t.game_object().position();
    btRigidBody::btRigidBodyConstructionInfo info(0, nullptr, rec->ground->shape.get());
    info.m_startWorldTransform.setIdentity();
    info.m_startWorldTransform.setOrigin(btVector3(p.x, p.y + (lo + hi) * 0.5f, p.z));
    info.m_friction = 0.8f;
    rec->body = std::make_unique<btRigidBody>(info);
    rec->body->setUserIndex(kind_terrain);
    rec->body->setUserPointer(rec.get());
    world_.addRigidBody(rec->body.get(), group_static, mask_static);
    terrains_.push_back(std::move(rec));
}

void BulletWorld::ignore_collision(BoxCollider& a, BoxCollider& b, bool ignore) {
    if (&a == &b) return;
    auto it = std::find_if(ignores_.begin(), ignores_.end(), [&](const IgnorePair& p) {
        return (p.a.get() == &a && p.b.get() == &b) || (p.a.get() == &b && p.b.get() == &a);
    });
    if (ignore && it == ignores_.end()) {
        ignores_.push_back({Ref<BoxCollider>(&a), Ref<BoxCollider>(&b)});
    } else if (!ignore && it != ignores_.end()) {
        unapply(*it);
        ignores_.erase(it);
    }
    refresh_ignores();
}

// ---------------------------------------------------------------- structure

void BulletWorld::resolve() {
    if (!structure_dirty_) return;
    std::unordered_map<const GameObject*, BodyRec*> by_object;
    for (auto& b : bodies_)
        by_object.emplace(&b->rb->game_object(), b.get());
    for (auto& c : colliders_) {
        BodyRec* owner = nullptr;
        for (const GameObject* o = &c->collider->game_object(); o && !owner; o = o->parent())
            if (auto it = by_object.find(o); it != by_object.end()) owner = it->second;
        if (c->resolved && owner == c->owner) continue;
        detach(*c);
        c->owner = owner;
        c->resolved = true;
        if (c->collider->is_trigger || !owner)
            build_standalone(*c);
        else
            owner->dirty = true;
    }
    for (auto& b : bodies_)
        if (b->dirty) rebuild(*b);
    refresh_ignores();
    structure_dirty_ = false;  // only now: detaching and forgetting above ask for another pass
}

void BulletWorld::detach(ColliderRec& c) {
    if (c.object) {
        unwatch(c.collider->game_object(), nullptr, &c);
        world_.removeCollisionObject(c.object.get());
        c.object.reset();
        c.shape.reset();
    } else if (c.resolved && c.owner) {
        c.owner->dirty = true;
    }
    c.resolved = false;
    structure_dirty_ = true;
}

void BulletWorld::build_standalone(ColliderRec& c) {
    GameObject& o = c.collider->game_object();
    watch(o, nullptr, &c);
    Vec3 scale = abs(o.lossy_scale());
    c.synced = pose_of(o);
    c.shape = make_box(c.collider->size.mul(scale) * 0.5f);
    tag_shape(*c.shape, c);
    btTransform t(
        to_bt(c.synced.rotation),
        to_bt(c.synced.position + c.synced.rotation.rotate(c.collider->center.mul(scale))));
    if (c.collider->is_trigger) {
        auto obj = std::make_unique<btCollisionObject>();
        obj->setCollisionShape(c.shape.get());
        obj->setWorldTransform(t);
        obj->setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT |
                               btCollisionObject::CF_NO_CONTACT_RESPONSE);
        obj->setUserIndex(kind_sensor);
        obj->setUserPointer(&c);
        world_.addCollisionObject(obj.get(), group_sensor, mask_sensor);
        static_changed();
        // Asleep, its bounds are refreshed only when its object moves.
        obj->setActivationState(ISLAND_SLEEPING);
        wake_bodies_in(*obj);
        c.object = std::move(obj);
    } else {
        btRigidBody::btRigidBodyConstructionInfo info(0, nullptr, c.shape.get());
        info.m_startWorldTransform = t;
        auto body = std::make_unique<btRigidBody>(info);
        body->setUserIndex(kind_solid);
        body->setUserPointer(&c);
        world_.addRigidBody(body.get(), group_static, mask_static);
        static_changed();
        c.object = std::move(body);
    }
}

void BulletWorld::rebuild(BodyRec& b) {
    b.dirty = false;
    Rigidbody& rb = *b.rb;
    GameObject& o = rb.game_object();
    if (b.parked) unpark(b);
    if (b.in_world) {
        world_.removeRigidBody(b.body.get());
        live_remove(b);
        b.in_world = false;
    }
    const Pose pose = pose_of(o);
    const Quat inv = pose.rotation.inverse();
    auto shape = std::make_unique<btCompoundShape>(false);
    std::vector<std::unique_ptr<btBoxShape>> boxes;
    for (auto& c : colliders_) {
        if (!c->resolved || c->owner != &b || c->object) continue;
        const GameObject& co = c->collider->game_object();
        Vec3 s = abs(co.lossy_scale());
        Quat r = co.rotation();
        Vec3 centre = co.position() + r.rotate(c->collider->center.mul(s));
        // Children sit in the centre-of-mass frame.
        btTransform local(to_bt(inv * r),
                          to_bt(inv.rotate(centre - pose.position) - rb.center_of_mass));
        boxes.push_back(make_box(c->collider->size.mul(s) * 0.5f));
        tag_shape(*boxes.back(), *c);
        shape->addChildShape(local, boxes.back().get());
    }
    const bool kinematic = rb.is_kinematic();
    const float mass = kinematic ? 0 : std::max(rb.mass(), 1e-3f);
    btVector3 inertia(0, 0, 0);
    if (mass > 0) {
        if (shape->getNumChildShapes() > 0)
            shape->calculateLocalInertia(mass, inertia);
        else
            inertia.setValue(0.1f * mass, 0.1f * mass, 0.1f * mass);  // a half-metre ball
    }
    btTransform t(to_bt(pose.rotation),
                  to_bt(pose.position + pose.rotation.rotate(rb.center_of_mass)));
    if (!b.body) {
        btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, shape.get(), inertia);
        info.m_startWorldTransform = t;
        b.body = std::make_unique<btRigidBody>(info);
        b.body->setUserIndex(kind_body);
        b.body->setUserPointer(&b);
        b.body->setLinearVelocity(to_bt(rb.velocity_));
        b.body->setAngularVelocity(to_bt(rb.angular_velocity_));
        ++rb.body_generation_;
    } else {
        b.body->setCollisionShape(shape.get());
        b.body->setMassProps(mass, inertia);
        b.body->updateInertiaTensor();
        b.body->setCenterOfMassTransform(t);
    }
    b.shape = std::move(shape);
    b.boxes = std::move(boxes);
    // setMassProps marks a massless body static; a kinematic one is not.
    int flags = b.body->getCollisionFlags() &
                ~(btCollisionObject::CF_KINEMATIC_OBJECT | btCollisionObject::CF_STATIC_OBJECT);
    if (kinematic) flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
    b.body->setCollisionFlags(flags);
    if (kinematic)
        b.body->forceActivationState(DISABLE_DEACTIVATION);
    else if (b.kinematic)
        b.body->forceActivationState(ACTIVE_TAG);
    else
        b.body->activate(true);
    b.kinematic = kinematic;
    if (rb.use_gravity()) {
        b.body->setFlags(b.body->getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
    } else {
        b.body->setFlags(b.body->getFlags() | BT_DISABLE_WORLD_GRAVITY);
        b.body->setGravity(btVector3(0, 0, 0));
    }
    world_.addRigidBody(b.body.get(), group_body, mask_body);
    b.in_world = true;
    live_add(b);
    b.written = pose;
    b.written_version = o.transform_version();
    rb.body_ = b.body.get();
}

// ---------------------------------------------------------------- the step

void BulletWorld::step(double dt) {
    ++steps_;
    resolve();
    sync_in();
    unpark_near_moving_bodies();
    for (BodyRec* b : live_)
        b->active_before = b->body->isActive();
    stepping_ = true;
    world_.stepSimulation(static_cast<btScalar>(dt), 0, static_cast<btScalar>(dt));
    stepping_ = false;
    sync_out();
    deliver_contacts();
    park_sleepers();
    rebuild_static_tree();
}

// Bullet moves objects that stopped moving into its static tree one at a time, which can
// leave the tree a long chain: with a ring of zones along a road a wheel ray tested some
// 300 nodes. Built again from scratch whenever the static set has grown or shrunk by an
// eighth, or as many static objects were placed or moved (once they have settled in it:
// Bullet moves them over two steps after their last move), a ray tests a few dozen.
void BulletWorld::rebuild_static_tree() {
    btDbvt& fixed = broadphase_.m_sets[1];
    const int enough = fixed.m_leaves / 8 + 4;
    const bool grew = std::abs(fixed.m_leaves - static_tree_leaves_) > enough;
    const bool churned = static_changes_ > enough && steps_ > last_static_change_ + 2;
    if (!grew && !churned) return;
    fixed.optimizeTopDown(8);  // split down to 8 leaves: 0.2 ms for 700, nearly as good
    static_tree_leaves_ = fixed.m_leaves;
    static_changes_ = 0;
}

void BulletWorld::static_changed() {
    ++static_changes_;
    last_static_change_ = steps_;
}

void BulletWorld::apply_drag(btScalar dt) {
    for (BodyRec* b : live_) {
        if (b->kinematic || !b->body->isActive()) continue;
        float drag = b->rb->drag(), angular = b->rb->angular_drag();
        if (drag > 0) b->body->setLinearVelocity(b->body->getLinearVelocity() / (1 + drag * dt));
        if (angular > 0)
            b->body->setAngularVelocity(b->body->getAngularVelocity() / (1 + angular * dt));
    }
}

void BulletWorld::sync_in() {
    if (moved_.empty()) return;
    std::vector<BodyRec*> bodies;
    std::vector<ColliderRec*> boxes;
    for (GameObject* o : moved_) {
        o->transform_seen();
        auto it = watched_.find(o);
        if (it == watched_.end()) continue;
        bodies.insert(bodies.end(), it->second.bodies.begin(), it->second.bodies.end());
        boxes.insert(boxes.end(), it->second.colliders.begin(), it->second.colliders.end());
    }
    moved_.clear();
    // In the order they joined, as a pass over them all would take them.
    auto by_serial_order = [](const auto* a, const auto* b) { return a->serial < b->serial; };
    std::sort(bodies.begin(), bodies.end(), by_serial_order);
    bodies.erase(std::unique(bodies.begin(), bodies.end()), bodies.end());
    std::sort(boxes.begin(), boxes.end(), by_serial_order);
    boxes.erase(std::unique(boxes.begin(), boxes.end()), boxes.end());

    for (BodyRec* b : bodies) {
        if (!b->in_world) continue;
        Rigidbody& rb = *b->rb;
        const GameObject& o = rb.game_object();
        if (o.transform_version() == b->written_version) continue;  // the physics' own write
        b->written_version = o.transform_version();
        Pose now = pose_of(o);
        if (now == b->written) continue;
        // Game code placed the object: the body jumps there (its swept bounds too, so no
        // zone between the two places sees it) and starts from rest.
        if (b->parked) unpark(*b);
        btTransform t(to_bt(now.rotation),
                      to_bt(now.position + now.rotation.rotate(rb.center_of_mass)));
        b->body->setCenterOfMassTransform(t);
        if (rb.velocity_set_step_ != steps_) {
            b->body->setLinearVelocity(btVector3(0, 0, 0));
            b->body->setAngularVelocity(btVector3(0, 0, 0));
        }
        b->body->activate(true);
        b->written = now;
    }
    for (ColliderRec* c : boxes) {
        if (!c->object) continue;
        const GameObject& o = c->collider->game_object();
        Pose now = pose_of(o);
        if (now == c->synced) continue;
        c->synced = now;
        Vec3 scale = abs(o.lossy_scale());
        btTransform t(to_bt(now.rotation),
                      to_bt(now.position + now.rotation.rotate(c->collider->center.mul(scale))));
        c->object->setWorldTransform(t);
        c->object->setInterpolationWorldTransform(t);
        world_.updateSingleAabb(c->object.get());
        static_changed();
        if (c->collider->is_trigger) wake_bodies_in(*c->object);
    }
}

void BulletWorld::wake_bodies_in(const btCollisionObject& zone) {
    // Two sleepers never meet: a body resting where a zone appears must wake to enter it.
    struct Wake final : btBroadphaseAabbCallback {
        bool process(const btBroadphaseProxy* proxy) override {
            auto* o = static_cast<btCollisionObject*>(proxy->m_clientObject);
            if (o->getUserIndex() == kind_body) o->activate();
            return true;
        }
    } wake;
    btVector3 lo, hi;
    zone.getCollisionShape()->getAabb(zone.getWorldTransform(), lo, hi);
    broadphase_.aabbTest(lo, hi, wake);
    for_parked_in(lo, hi, [this](BodyRec& b) {
        unpark(b);
        b.body->activate();
    });
}

void BulletWorld::sync_out() {
    // A body that is not active did not move in the step: its object is where it was left.
    for (BodyRec* b : live_) {
        if (b->kinematic || !b->body->isActive()) continue;
        Rigidbody& rb = *b->rb;
        GameObject& o = rb.game_object();
        const btTransform& t = b->body->getWorldTransform();
        Quat q = from_bt(t.getRotation());
        o.set_position(from_bt(t.getOrigin()) - q.rotate(rb.center_of_mass));
        o.set_rotation(q);
        b->written = pose_of(o);
        b->written_version = o.transform_version();
    }
}

void BulletWorld::touch_zone(const ColliderRec& zone, const btCollisionObject& zone_object,
                             const BodyRec& body, const btCollisionObject& body_object) {
    if (zone.owner == &body) return;  // a body's own trigger
    const auto& box = static_cast<const btBoxShape&>(*zone_object.getCollisionShape());
    const btVector3 half = box.getHalfExtentsWithMargin();
    const btTransform& at = zone_object.getWorldTransform();
    const auto& shape = static_cast<const btCompoundShape&>(*body_object.getCollisionShape());
    const btTransform& frame = body_object.getWorldTransform();
    for (int i = 0; i < shape.getNumChildShapes(); ++i) {
        const auto& child = static_cast<const btBoxShape&>(*shape.getChildShape(i));
        if (!shapes_may_touch(&child, &box)) continue;  // an ignored pair
        const btTransform child_at = frame * shape.getChildTransform(i);
        const btVector3 child_half = child.getHalfExtentsWithMargin();
        const btScalar reach = half.length() + child_half.length();
        if ((child_at.getOrigin() - at.getOrigin()).length2() > reach * reach) continue;
        if (boxes_overlap(at, half, child_at, child_half)) {
            touching_.emplace_back(body.serial, zone.serial);
            return;
        }
    }
}

void BulletWorld::deliver_contacts() {
    // A body asleep when the step began was not looked at in the collision pass (Bullet
    // skips pairs of sleepers, and zones always sleep): it stays inside what it was inside.
    // Where it lies nothing moved (a zone that moves wakes what it covers).
    std::vector<std::pair<std::uint64_t, std::uint64_t>> now = std::move(touching_);
    touching_.clear();
    for (auto [body_serial, zone_serial] : inside_) {
        const BodyRec* b = by_serial(bodies_, body_serial);
        if (b && b->in_world && (b->parked || !b->active_before) &&
            by_serial(colliders_, zone_serial))
            now.emplace_back(body_serial, zone_serial);
    }
    std::sort(now.begin(), now.end());
    now.erase(std::unique(now.begin(), now.end()), now.end());
    std::vector<std::pair<std::uint64_t, std::uint64_t>> entered;
    std::set_difference(now.begin(), now.end(), inside_.begin(), inside_.end(),
                        std::back_inserter(entered));
    inside_ = std::move(now);
    // Handlers may switch zones and bodies: each entry is looked up again when its turn comes.
    for (auto [body_serial, zone_serial] : entered) {
        BodyRec* b = by_serial(bodies_, body_serial);
        ColliderRec* z = by_serial(colliders_, zone_serial);
        if (!b || !z) continue;
        BoxCollider& zone = *z->collider;
        Rigidbody& rb = *b->rb;
        if (!zone.is_active_and_enabled() || !rb.is_active_and_enabled()) continue;
        engine_.deliver_trigger_enter(rb.game_object(), zone);
    }
}

// ---------------------------------------------------------------- sleepers

// Bullet keeps a sleeping body in all its passes over bodies and islands; hundreds of
// resting crates would cost as much as moving ones. So a body that fell asleep leaves
// Bullet's world and waits in the sleepers tree, and comes back (still asleep, so that Bullet
// decides whether to wake it, as it would have) when an awake body comes near, when game code
// places, pushes or changes it, when a zone appears around it, or when a ray looks for it.
// What is lost on the way is its contact cache: a crate woken again starts its first step
// without the impulses of its last one.

void BulletWorld::live_add(BodyRec& b) {
    auto at =
        std::lower_bound(live_.begin(), live_.end(), &b,
                         [](const BodyRec* x, const BodyRec* y) { return x->serial < y->serial; });
    live_.insert(at, &b);
}

void BulletWorld::live_remove(const BodyRec& b) {
    std::erase(live_, &b);
}

void BulletWorld::park_sleepers() {
    for (std::size_t i = 0; i < live_.size();) {
        BodyRec& b = *live_[i];
        btRigidBody& body = *b.body;
        if (b.kinematic || !b.actions.empty() || body.getActivationState() != ISLAND_SLEEPING) {
            ++i;
            continue;
        }
        btBroadphaseProxy* proxy = body.getBroadphaseHandle();
        btDbvtVolume bounds = btDbvtVolume::FromMM(proxy->m_aabbMin, proxy->m_aabbMax);
        world_.removeRigidBody(&body);
        live_.erase(live_.begin() + static_cast<std::ptrdiff_t>(i));
        b.parked = sleepers_.insert(bounds, &b);
    }
}

void BulletWorld::unpark(BodyRec& b) {
    if (!b.parked) return;
    sleepers_.remove(b.parked);
    b.parked = nullptr;
    // Asleep as it left: the broadphase pairs it again, and Bullet wakes it if an awake body
    // is near enough to share its island.
    world_.addRigidBody(b.body.get(), group_body, mask_body);
    world_.updateSingleAabb(b.body.get());
    b.active_before = false;
    live_add(b);
}

template <class F>
void BulletWorld::for_parked_in(const btVector3& lo, const btVector3& hi, F&& f) {
    // Bullet's tree walks make a stack on the heap: asked only when the box reaches any.
    if (sleepers_.empty() || !Intersect(sleepers_.m_root->volume, btDbvtVolume::FromMM(lo, hi)))
        return;
    struct Found final : btDbvt::ICollide {
        void Process(const btDbvtNode* leaf) override {
            found.push_back(static_cast<BodyRec*>(leaf->data));
        }
        std::vector<BodyRec*> found;
    } found;
    sleepers_.collideTV(sleepers_.m_root, btDbvtVolume::FromMM(lo, hi), found);
    // In the order they joined, whatever the tree's order.
    std::sort(found.found.begin(), found.found.end(),
              [](const BodyRec* x, const BodyRec* y) { return x->serial < y->serial; });
    for (BodyRec* b : found.found)
        f(*b);
}

void BulletWorld::unpark_near_moving_bodies() {
    if (sleepers_.empty()) return;
    // Where each awake body may reach in this step, with room to spare: Bullet's broadphase
    // pairs it with a sleeper whose bounds its swept bounds touch, and then wakes the sleeper.
    const auto dt = static_cast<btScalar>(engine_.time().fixed_delta_time);
    std::vector<std::pair<btVector3, btVector3>> reach;
    for (BodyRec* b : live_) {
        const btRigidBody& body = *b->body;
        if (!body.isActive() || !body.getBroadphaseHandle()) continue;
        btVector3 lo, hi;
        body.getCollisionShape()->getAabb(body.getWorldTransform(), lo, hi);
        btVector3 centre;
        btScalar radius;
        body.getCollisionShape()->getBoundingSphere(centre, radius);
        btScalar motion = (body.getLinearVelocity().length() + std::fabs(gravity) * dt +
                           body.getAngularVelocity().length() * radius) *
                              dt * 2 +
                          btScalar(0.25);
        btVector3 grow(motion, motion, motion);
        reach.emplace_back(lo - grow, hi + grow);
    }
    for (auto& [lo, hi] : reach)
        for_parked_in(lo, hi, [this](BodyRec& b) { unpark(b); });
}

namespace {
// Segment tests. Bullet's convex casts lose hits on large boxes (a ground slab hundreds of
// metres long), so boxes are cut exactly here; the terrain goes through Bullet's own test.
struct RayQuery final : btBroadphaseRayCallback {
    RayQuery(const btVector3& from, const btVector3& to, const btCollisionObject* skip,
             const std::vector<const btCollisionObject*>* also_skip, btScalar radius = 0)
        : from(from), to(to), skip(skip), also_skip(also_skip), radius(radius) {
        btVector3 dir = (to - from).normalized();
        for (int i = 0; i < 3; ++i) {
            m_rayDirectionInverse[i] = dir[i] == 0 ? btScalar(BT_LARGE_FLOAT) : 1 / dir[i];
            m_signs[i] = m_rayDirectionInverse[i] < 0;
        }
        m_lambda_max = dir.dot(to - from);
    }

    bool process(const btBroadphaseProxy* proxy) override {
        if (proxy->m_collisionFilterGroup & (group_static | group_body))
            consider(static_cast<const btCollisionObject*>(proxy->m_clientObject));
        return true;
    }

    // A solid object on the ray's way (a parked body comes here from the sleepers tree).
    void consider(const btCollisionObject* o) {
        if (o == skip || !o->hasContactResponse() ||
            (also_skip && std::find(also_skip->begin(), also_skip->end(), o) != also_skip->end()))
            return;
        const btCollisionShape* shape = o->getCollisionShape();
        const btTransform& t = o->getWorldTransform();
        if (shape->getShapeType() == BOX_SHAPE_PROXYTYPE) {
            box(o, static_cast<const btBoxShape&>(*shape), t);
        } else if (shape->getShapeType() == COMPOUND_SHAPE_PROXYTYPE) {
            auto& compound = static_cast<const btCompoundShape&>(*shape);
            for (int i = 0; i < compound.getNumChildShapes(); ++i)
                if (compound.getChildShape(i)->getShapeType() == BOX_SHAPE_PROXYTYPE)
                    box(o, static_cast<const btBoxShape&>(*compound.getChildShape(i)),
                        t * compound.getChildTransform(i));
        } else if (radius > 0) {
            btSphereShape ball(radius);
            btCollisionWorld::ClosestConvexResultCallback hit(from, to);
            hit.m_closestHitFraction = fraction;
            btTransform a(btMatrix3x3::getIdentity(), from), b(btMatrix3x3::getIdentity(), to);
            btCollisionWorld::objectQuerySingle(&ball, a, b, const_cast<btCollisionObject*>(o),
                                                shape, t, hit, 0);
            if (hit.hasHit() && hit.m_closestHitFraction < fraction)
                take(o, hit.m_closestHitFraction, hit.m_hitNormalWorld.normalized());
        } else {
            btCollisionWorld::ClosestRayResultCallback hit(from, to);
            hit.m_closestHitFraction = fraction;
            btTransform a(btMatrix3x3::getIdentity(), from), b(btMatrix3x3::getIdentity(), to);
            btCollisionWorld::rayTestSingle(a, b, const_cast<btCollisionObject*>(o), shape, t, hit);
            if (hit.hasHit() && hit.m_closestHitFraction < fraction)
                take(o, hit.m_closestHitFraction, hit.m_hitNormalWorld.normalized());
        }
    }

    void box(const btCollisionObject* o, const btBoxShape& shape, const btTransform& t) {
        btTransform inv = t.inverse();
        btVector3 a = inv * from, d = inv * to - a;
        btVector3 half = shape.getHalfExtentsWithMargin() + btVector3(radius, radius, radius);
        btScalar enter = 0, leave = 1;
        int axis = -1;
        for (int i = 0; i < 3; ++i) {
            if (std::fabs(d[i]) < 1e-9f) {
                if (a[i] < -half[i] || a[i] > half[i]) return;
                continue;
            }
            btScalar t0 = (-half[i] - a[i]) / d[i], t1 = (half[i] - a[i]) / d[i];
            if (t0 > t1) std::swap(t0, t1);
            if (t0 > enter) {
                enter = t0;
                axis = i;
            }
            leave = std::min(leave, t1);
            if (enter > leave) return;
        }
        if (enter >= fraction) return;
        btVector3 n = -(to - from).normalized();  // started inside: straight back
        if (axis >= 0) {
            btVector3 local(0, 0, 0);
            local[axis] = d[axis] > 0 ? -1 : 1;
            n = t.getBasis() * local;
        }
        take(o, enter, n);
    }

    void take(const btCollisionObject* o, btScalar f, const btVector3& n) {
        fraction = f;
        normal = n;
        object = o;
    }

    btVector3 from, to;
    const btCollisionObject* skip;
    const std::vector<const btCollisionObject*>* also_skip;
    btScalar radius;
    btScalar fraction = 1;
    btVector3 normal{0, 1, 0};
    const btCollisionObject* object = nullptr;
};
}  // namespace

// A vehicle casts its wheel rays one by one, all within a metre or two of its body, and all
// in the middle of the step, when nothing but the bodies has moved: the broadphase is asked
// once a step for what lies around the body, and each ray tests those leaves as Bullet's tree
// walk would (the same bounds, the same test), without walking the tree again.
bool BulletWorld::near_rays(RayQuery& q) {
    if (!stepping_ || !q.skip || !q.skip->getBroadphaseHandle() || q.radius > 0) return false;
    const btBroadphaseProxy* around = q.skip->getBroadphaseHandle();
    if (near_.step != steps_ || near_.around != q.skip) {
        near_.step = steps_;
        near_.around = q.skip;
        const btVector3 reach(near_reach, near_reach, near_reach);
        near_.lo = around->m_aabbMin - reach;
        near_.hi = around->m_aabbMax + reach;
        struct Collect final : btBroadphaseAabbCallback {
            explicit Collect(std::vector<const btDbvtProxy*>& out) : out(out) {}
            bool process(const btBroadphaseProxy* proxy) override {
                if (proxy->m_collisionFilterGroup & (group_static | group_body))
                    out.push_back(static_cast<const btDbvtProxy*>(proxy));
                return true;
            }
            std::vector<const btDbvtProxy*>& out;
        };
        near_.leaves.clear();
        Collect collect(near_.leaves);
        broadphase_.aabbTest(near_.lo, near_.hi, collect);
    }
    btVector3 lo = q.from, hi = q.from;
    lo.setMin(q.to);
    hi.setMax(q.to);
    if (!(lo.x() >= near_.lo.x() && lo.y() >= near_.lo.y() && lo.z() >= near_.lo.z() &&
          hi.x() <= near_.hi.x() && hi.y() <= near_.hi.y() && hi.z() <= near_.hi.z()))
        return false;
    for (const btDbvtProxy* leaf : near_.leaves) {
        btVector3 bounds[2] = {leaf->leaf->volume.Mins(), leaf->leaf->volume.Maxs()};
        btScalar tmin = 1, lambda_min = 0;
        if (btRayAabb2(q.from, q.m_rayDirectionInverse, q.m_signs, bounds, tmin, lambda_min,
                       q.m_lambda_max))
            q.process(leaf);
    }
    return true;
}

std::optional<RayHit> BulletWorld::cast(const Vec3& from, const Vec3& to, float radius,
                                        const Rigidbody* ignoring) {
    // Wheel rays come during the step, when the structure is settled and must stay so.
    if (!stepping_) resolve();
    if ((to - from).length() < 1e-6f) return std::nullopt;
    const btCollisionObject* skip = ignoring ? ignoring->bullet_body() : nullptr;
    const std::vector<const btCollisionObject*>* also_skip = nullptr;
    if (skip && skip->getUserIndex() == kind_body)
        also_skip = &static_cast<const BodyRec*>(skip->getUserPointer())->ray_skips;
    RayQuery q(to_bt(from), to_bt(to), skip, also_skip, radius);
    const btVector3 reach(radius, radius, radius);
    if (!near_rays(q)) broadphase_.rayTest(q.from, q.to, q, -reach, reach);
    btVector3 lo = q.from, hi = q.from;
    lo.setMin(q.to);
    hi.setMax(q.to);
    lo -= reach;
    hi += reach;
    if (!sleepers_.empty() && Intersect(sleepers_.m_root->volume, btDbvtVolume::FromMM(lo, hi))) {
        // Parked bodies are hit where they lie, without waking (as rays leave sleepers).
        struct Parked final : btDbvt::ICollide {
            explicit Parked(RayQuery& q) : q(q) {}
            void Process(const btDbvtNode* leaf) override {
                q.consider(static_cast<const BodyRec*>(leaf->data)->body.get());
            }
            RayQuery& q;
        } parked(q);
        if (radius > 0)
            sleepers_.collideTV(sleepers_.m_root, btDbvtVolume::FromMM(lo, hi), parked);
        else
            btDbvt::rayTest(sleepers_.m_root, q.from, q.to, parked);
    }
    if (!q.object) return std::nullopt;
    RayHit out{from_bt(q.from.lerp(q.to, q.fraction)), from_bt(q.normal), q.fraction};
    switch (q.object->getUserIndex()) {
        case kind_body:
            out.object = &static_cast<BodyRec*>(q.object->getUserPointer())->rb->game_object();
            break;
        case kind_solid:
            out.object =
                &static_cast<ColliderRec*>(q.object->getUserPointer())->collider->game_object();
            break;
        case kind_terrain:
            out.object =
                &static_cast<TerrainRec*>(q.object->getUserPointer())->terrain->game_object();
            break;
        default:
            return std::nullopt;
    }
    return out;
}

// ---------------------------------------------------------------- ignored pairs

btCollisionObject* BulletWorld::bullet_object(const ColliderRec& r) {
    if (!r.resolved) return nullptr;
    if (r.object) return r.object.get();
    return r.owner ? r.owner->body.get() : nullptr;
}

void BulletWorld::refresh_ignores() {
    for (auto it = ignores_.begin(); it != ignores_.end();) {
        BoxCollider* a = it->a.get();
        BoxCollider* b = it->b.get();
        if (!a || !b) {
            unapply(*it);
            it = ignores_.erase(it);
            continue;
        }
        ColliderRec* ra = find(*a);
        ColliderRec* rb = find(*b);
        if (!ra || !rb || !ra->resolved || !rb->resolved) ra = rb = nullptr;
        if (ra != it->applied_a || rb != it->applied_b) {
            unapply(*it);
            if (ra && rb) apply(*it, ra, rb);
        }
        ++it;
    }
    // The rays of a body skip the objects its colliders ignore (two boxes of one body never
    // touch anyway).
    for (auto& body : bodies_)
        body->ray_skips.clear();
    for (const IgnorePair& p : ignores_) {
        if (!p.applied_a) continue;
        btCollisionObject* oa = bullet_object(*p.applied_a);
        btCollisionObject* ob = bullet_object(*p.applied_b);
        if (!oa || !ob || oa == ob) continue;
        if (p.applied_a->owner && !p.applied_a->object) p.applied_a->owner->ray_skips.push_back(ob);
        if (p.applied_b->owner && !p.applied_b->object) p.applied_b->owner->ray_skips.push_back(oa);
    }
}

void BulletWorld::apply(IgnorePair& p, ColliderRec* a, ColliderRec* b) {
    a->ignored.push_back(b);
    b->ignored.push_back(a);
    p.applied_a = a;
    p.applied_b = b;
    separate(a);
    separate(b);
}

void BulletWorld::unapply(IgnorePair& p) {
    if (p.applied_a && p.applied_b) {
        std::erase(p.applied_a->ignored, p.applied_b);
        std::erase(p.applied_b->ignored, p.applied_a);
        separate(p.applied_a);
        separate(p.applied_b);
    }
    p.applied_a = p.applied_b = nullptr;
}

// A pair already touching keeps its contact points until its cache entry is cleaned; the
// bodies wake to fall apart (or to meet again).
void BulletWorld::separate(ColliderRec* c) {
    btCollisionObject* o = bullet_object(*c);
    if (!o) return;
    if (c->owner && c->owner->parked) unpark(*c->owner);
    if (o->getBroadphaseHandle())
        broadphase_.getOverlappingPairCache()->cleanProxyFromPairs(o->getBroadphaseHandle(),
                                                                   &dispatcher_);
    o->activate();
}

void BulletWorld::forget_ignores(const ColliderRec* c) {
    for (IgnorePair& p : ignores_)
        if (p.applied_a == c || p.applied_b == c) unapply(p);
    structure_dirty_ = true;  // re-applied once the collider has a new record
}

std::unique_ptr<PhysicsWorld> make_physics_world(Engine& engine) {
    return std::make_unique<BulletWorld>(engine);
}

}  // namespace snow
