// The physics world on Bullet. The world owns every Bullet object; components only register
// and unregister, and the structure (which collider belongs to which body) is worked out
// lazily at the start of the next step, because a scene enables a body before the colliders
// on its children.
#include <algorithm>
#include <cmath>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include <BulletCollision/CollisionDispatch/btCompoundCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btCompoundCompoundCollisionAlgorithm.h>
#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>
#include <btBulletDynamicsCommon.h>

#include "platform/physics/collider.h"
#include "platform/core/engine.h"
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
    bool in_world = false;
    bool kinematic = false;
    std::unique_ptr<btCompoundShape> shape;
    std::vector<std::unique_ptr<btBoxShape>> boxes;
    std::unique_ptr<btRigidBody> body;
    Pose written;  // the object's pose as the physics last left it
    std::vector<btActionInterface*> actions;
    // What a ray cast for this body passes through: whatever one of its colliders ignores.
    std::vector<const btCollisionObject*> ray_skips;
};

struct TerrainRec {
    Terrain* terrain;
    std::unique_ptr<btHeightfieldTerrainShape> shape;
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
}  // namespace

class BulletWorld final : public PhysicsWorld {
public:
    explicit BulletWorld(Engine& engine) : engine_(engine) {
        world_.setGravity(btVector3(0, gravity, 0));
        // Only moving things need their bounds refreshed each step; static ones are moved by
        // hand (sync_in) and refreshed then.
        world_.setForceUpdateAllAabbs(false);
        world_.setInternalTickCallback(&BulletWorld::pre_tick, this, true);
        // Stateless filters: what they read hangs on the shapes themselves.
        gCompoundChildShapePairCallback = &shapes_may_touch;
        gCompoundCompoundChildShapePairCallback = &shapes_may_touch;
    }

    ~BulletWorld() override {
        for (auto& b : bodies_) {
            for (auto* a : b->actions)
                world_.removeAction(a);
            if (b->in_world) world_.removeRigidBody(b->body.get());
        }
        for (auto& c : colliders_)
            if (c->object) world_.removeCollisionObject(c->object.get());
        for (auto& t : terrains_)
            world_.removeRigidBody(t->body.get());
    }

    void step(double dt) override;

    void add_body(Rigidbody& rb) override {
        auto rec = std::make_unique<BodyRec>();
        rec->rb = &rb;
        rec->serial = next_serial_++;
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

    void remove_terrain(Terrain& t) override {
        auto it = std::find_if(terrains_.begin(), terrains_.end(),
                               [&](const auto& r) { return r->terrain == &t; });
        if (it == terrains_.end()) return;
        world_.removeRigidBody((*it)->body.get());
        terrains_.erase(it);
    }

    void ignore_collision(BoxCollider& a, BoxCollider& b, bool ignore) override;

    std::optional<RayHit> raycast(const Vec3& from, const Vec3& to,
                                  const Rigidbody* ignoring) override;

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

    static btCollisionObject* bullet_object(const ColliderRec& r);
    void refresh_ignores();
    void apply(IgnorePair& p, ColliderRec* a, ColliderRec* b);
    void unapply(IgnorePair& p);
    void forget_ignores(const ColliderRec* c);
    void separate(ColliderRec* c);

    Engine& engine_;
    btDefaultCollisionConfiguration config_;
    btCollisionDispatcher dispatcher_{&config_};
    btDbvtBroadphase broadphase_;
    btSequentialImpulseConstraintSolver solver_;
    btDiscreteDynamicsWorld world_{&dispatcher_, &broadphase_, &solver_, &config_};

    // Each in registration order, which is serial order.
    std::vector<std::unique_ptr<BodyRec>> bodies_;
    std::vector<std::unique_ptr<ColliderRec>> colliders_;
    std::vector<std::unique_ptr<TerrainRec>> terrains_;
    std::vector<IgnorePair> ignores_;
    // (body serial, sensor serial) of the pairs overlapping after the last step, sorted.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> inside_;
    std::uint64_t next_serial_ = 1;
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
    if (b.body && b.in_world) world_.removeRigidBody(b.body.get());
    rb.body_ = nullptr;
    rb.velocity_ = {};
    rb.angular_velocity_ = {};
    rb.velocity_set_ = false;
    bodies_.erase(it);
    structure_dirty_ = true;
}

void BulletWorld::add_terrain(Terrain& t) {
    const auto& h = t.heights();
    const int n = t.samples_per_side();
    float lo = t.min_height();
    float hi = std::max(t.max_height(), lo + 0.01f);
    auto rec = std::make_unique<TerrainRec>();
    rec->terrain = &t;
    // Bullet reads the samples in place; the Terrain keeps them until it leaves the world.
    rec->shape = std::make_unique<btHeightfieldTerrainShape>(n, n, h.data(), lo, hi, 1, false);
    float cell = t.cell_size();
    rec->shape->setLocalScaling(btVector3(cell, 1, cell));
    rec->shape->buildAccelerator();
    // The shape is centred on its bounds, heights included.
    Vec3 p = t.game_object().position();
    btRigidBody::btRigidBodyConstructionInfo info(0, nullptr, rec->shape.get());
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
        c.object = std::move(body);
    }
}

void BulletWorld::rebuild(BodyRec& b) {
    b.dirty = false;
    Rigidbody& rb = *b.rb;
    GameObject& o = rb.game_object();
    if (b.in_world) {
        world_.removeRigidBody(b.body.get());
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
    b.written = pose;
    rb.body_ = b.body.get();
}

// ---------------------------------------------------------------- the step

void BulletWorld::step(double dt) {
    ++steps_;
    resolve();
    sync_in();
    stepping_ = true;
    world_.stepSimulation(static_cast<btScalar>(dt), 0, static_cast<btScalar>(dt));
    stepping_ = false;
    sync_out();
    deliver_contacts();
}

void BulletWorld::apply_drag(btScalar dt) {
    for (auto& b : bodies_) {
        if (!b->in_world || b->kinematic || !b->body->isActive()) continue;
        float drag = b->rb->drag(), angular = b->rb->angular_drag();
        if (drag > 0) b->body->setLinearVelocity(b->body->getLinearVelocity() / (1 + drag * dt));
        if (angular > 0)
            b->body->setAngularVelocity(b->body->getAngularVelocity() / (1 + angular * dt));
    }
}

void BulletWorld::sync_in() {
    for (auto& b : bodies_) {
        if (!b->in_world) continue;
        Rigidbody& rb = *b->rb;
        Pose now = pose_of(rb.game_object());
        if (now != b->written) {
            // Game code placed the object: the body jumps there (its swept bounds too, so no
            // zone between the two places sees it) and starts from rest.
            btTransform t(to_bt(now.rotation),
                          to_bt(now.position + now.rotation.rotate(rb.center_of_mass)));
            b->body->setCenterOfMassTransform(t);
            if (!rb.velocity_set_) {
                b->body->setLinearVelocity(btVector3(0, 0, 0));
                b->body->setAngularVelocity(btVector3(0, 0, 0));
            }
            b->body->activate(true);
            b->written = now;
        }
        rb.velocity_set_ = false;
    }
    for (auto& c : colliders_) {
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
}

void BulletWorld::sync_out() {
    for (auto& b : bodies_) {
        if (!b->in_world || b->kinematic) continue;
        Rigidbody& rb = *b->rb;
        GameObject& o = rb.game_object();
        const btTransform& t = b->body->getWorldTransform();
        Quat q = from_bt(t.getRotation());
        o.set_position(from_bt(t.getOrigin()) - q.rotate(rb.center_of_mass));
        o.set_rotation(q);
        b->written = pose_of(o);
    }
}

void BulletWorld::deliver_contacts() {
    std::vector<std::pair<std::uint64_t, std::uint64_t>> now;
    const int manifolds = dispatcher_.getNumManifolds();
    for (int i = 0; i < manifolds; ++i) {
        const btPersistentManifold* m = dispatcher_.getManifoldByIndexInternal(i);
        const btCollisionObject* zone = m->getBody0();
        const btCollisionObject* body = m->getBody1();
        if (body->getUserIndex() == kind_sensor) std::swap(zone, body);
        if (zone->getUserIndex() != kind_sensor || body->getUserIndex() != kind_body) continue;
        bool overlapping = false;
        for (int k = 0; k < m->getNumContacts() && !overlapping; ++k)
            overlapping = m->getContactPoint(k).getDistance() <= 0;
        if (!overlapping) continue;
        auto* z = static_cast<const ColliderRec*>(zone->getUserPointer());
        auto* b = static_cast<const BodyRec*>(body->getUserPointer());
        if (z->owner == b) continue;  // a body's own trigger
        now.emplace_back(b->serial, z->serial);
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

namespace {
// Segment tests. Bullet's convex casts lose hits on large boxes (a ground slab hundreds of
// metres long), so boxes are cut exactly here; the terrain goes through Bullet's own test.
struct RayQuery final : btBroadphaseRayCallback {
    RayQuery(const btVector3& from, const btVector3& to, const btCollisionObject* skip,
             const std::vector<const btCollisionObject*>* also_skip)
        : from(from), to(to), skip(skip), also_skip(also_skip) {
        btVector3 dir = (to - from).normalized();
        for (int i = 0; i < 3; ++i) {
            m_rayDirectionInverse[i] = dir[i] == 0 ? btScalar(BT_LARGE_FLOAT) : 1 / dir[i];
            m_signs[i] = m_rayDirectionInverse[i] < 0;
        }
        m_lambda_max = dir.dot(to - from);
    }

    bool process(const btBroadphaseProxy* proxy) override {
        auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        if (!(proxy->m_collisionFilterGroup & (group_static | group_body)) || o == skip ||
            !o->hasContactResponse() ||
            (also_skip && std::find(also_skip->begin(), also_skip->end(), o) != also_skip->end()))
            return true;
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
        } else {
            btCollisionWorld::ClosestRayResultCallback hit(from, to);
            hit.m_closestHitFraction = fraction;
            btTransform a(btMatrix3x3::getIdentity(), from), b(btMatrix3x3::getIdentity(), to);
            btCollisionWorld::rayTestSingle(a, b, const_cast<btCollisionObject*>(o), shape, t, hit);
            if (hit.hasHit() && hit.m_closestHitFraction < fraction)
                take(o, hit.m_closestHitFraction, hit.m_hitNormalWorld.normalized());
        }
        return true;
    }

    void box(const btCollisionObject* o, const btBoxShape& shape, const btTransform& t) {
        btTransform inv = t.inverse();
        btVector3 a = inv * from, d = inv * to - a;
        btVector3 half = shape.getHalfExtentsWithMargin();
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
    btScalar fraction = 1;
    btVector3 normal{0, 1, 0};
    const btCollisionObject* object = nullptr;
};
}  // namespace

std::optional<RayHit> BulletWorld::raycast(const Vec3& from, const Vec3& to,
                                           const Rigidbody* ignoring) {
    // Wheel rays come during the step, when the structure is settled and must stay so.
    if (!stepping_) resolve();
    if ((to - from).length() < 1e-6f) return std::nullopt;
    const btCollisionObject* skip = ignoring ? ignoring->bullet_body() : nullptr;
    const std::vector<const btCollisionObject*>* also_skip = nullptr;
    if (skip && skip->getUserIndex() == kind_body)
        also_skip = &static_cast<const BodyRec*>(skip->getUserPointer())->ray_skips;
    RayQuery q(to_bt(from), to_bt(to), skip, also_skip);
    broadphase_.rayTest(q.from, q.to, q);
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
