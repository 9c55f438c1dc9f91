// The world and its step: registration, structure, placements, drag and write-back, and the
// static objects kept in Bullet's broadphase only (bullet_world.h has the map of the parts).
#include "platform/physics/bullet_world.h"

#include <BulletCollision/CollisionDispatch/btCompoundCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btCompoundCompoundCollisionAlgorithm.h>

namespace snow {

using namespace bullet;

namespace {
Vec3 abs(const Vec3& v) {
    return {std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)};
}

std::unique_ptr<btBoxShape> make_box(const Vec3& half) {
    btVector3 h(std::max(half.x, 0.005f), std::max(half.y, 0.005f), std::max(half.z, 0.005f));
    auto box = std::make_unique<btBoxShape>(h);
    // The margin lies inside the box; a thin box keeps a thinner one.
    btScalar thinnest = h[h.minAxis()];
    if (box->getMargin() > thinnest * 0.5f) box->setMargin(thinnest * 0.5f);
    return box;
}

template <class Rec>
Rec* by_serial(const std::vector<std::unique_ptr<Rec>>& recs, std::uint64_t serial) {
    auto it = std::lower_bound(recs.begin(), recs.end(), serial,
                               [](const auto& r, std::uint64_t s) { return r->serial < s; });
    return it != recs.end() && (*it)->serial == serial ? it->get() : nullptr;
}
}  // namespace

// ---------------------------------------------------------------- records

namespace bullet {

BodyRec* Records::find(const Rigidbody& rb) const {
    for (auto& b : bodies)
        if (b->rb == &rb) return b.get();
    return nullptr;
}

ColliderRec* Records::find(const BoxCollider& c) const {
    for (auto& r : colliders)
        if (r->collider == &c) return r.get();
    return nullptr;
}

BodyRec* Records::body_by_serial(std::uint64_t serial) const {
    return by_serial(bodies, serial);
}

ColliderRec* Records::collider_by_serial(std::uint64_t serial) const {
    return by_serial(colliders, serial);
}

btCollisionObject* bullet_object(const ColliderRec& r) {
    if (!r.resolved) return nullptr;
    if (r.object) return r.object.get();
    return r.owner ? r.owner->body.get() : nullptr;
}

Core::Core() {
    world.setGravity(btVector3(0, gravity, 0));
    // Only moving things need their bounds refreshed each step; static ones are moved by
    // hand (StaticSet::moved) and refreshed then.
    world.setForceUpdateAllAabbs(false);
    // Bullet tidies a share of its static tree every step, a share that grows with the tree;
    // this world builds the tree again when it changes (StaticSet::tidy), so one pass a step
    // is enough.
    broadphase.m_fupdates = 0;
}

// ---------------------------------------------------------------- pairs

// Each pair the broadphase holds, before Bullet's narrow phase: as Bullet's default callback
// but for what it would spend nothing on or we do better. Bullet skips a pair of sleepers
// (zones and static objects always sleep); a body and a zone get a box test (Zones); a body
// clear above the ground has nothing to find among its triangles (Ground::clear_of).
void near_callback(btBroadphasePair& pair, btCollisionDispatcher& dispatcher,
                   const btDispatcherInfo& info) {
    auto* a = static_cast<btCollisionObject*>(pair.m_pProxy0->m_clientObject);
    auto* b = static_cast<btCollisionObject*>(pair.m_pProxy1->m_clientObject);
    if (!a->isActive() && !b->isActive()) return;
    auto& d = static_cast<Dispatcher&>(dispatcher);
    if (a->getUserIndex() == kind_sensor || b->getUserIndex() == kind_sensor) {
        if (!dispatcher.needsCollision(a, b)) return;
        if (b->getUserIndex() == kind_sensor) std::swap(a, b);
        if (b->getUserIndex() != kind_body) return;
        d.zones->touch(*static_cast<const ColliderRec*>(a->getUserPointer()), *a,
                       *static_cast<const BodyRec*>(b->getUserPointer()), *b);
        return;
    }
    if (a->getUserIndex() == kind_terrain) std::swap(a, b);
    if (b->getUserIndex() == kind_terrain && a->getUserIndex() == kind_body &&
        static_cast<const TerrainRec*>(b->getUserPointer())
            ->ground->clear_of(*a, *b, pair, d.manifolds))
        return;
    btCollisionDispatcher::defaultNearCallback(pair, dispatcher, info);
}

// ---------------------------------------------------------------- static objects

void StaticSet::add(btCollisionObject& o, int group, int mask) {
    btVector3 lo, hi;
    o.getCollisionShape()->getAabb(o.getWorldTransform(), lo, hi);
    o.setBroadphaseHandle(core_.broadphase.createProxy(
        lo, hi, o.getCollisionShape()->getShapeType(), &o, group, mask, &core_.dispatcher));
    o.setActivationState(ISLAND_SLEEPING);
}

void StaticSet::moved(btCollisionObject& o) {
    core_.world.updateSingleAabb(&o);
}

void StaticSet::remove(btCollisionObject& o) {
    btBroadphaseProxy* proxy = o.getBroadphaseHandle();
    if (!proxy) return;
    core_.broadphase.getOverlappingPairCache()->cleanProxyFromPairs(proxy, &core_.dispatcher);
    core_.broadphase.destroyProxy(proxy, &core_.dispatcher);
    o.setBroadphaseHandle(nullptr);
}

void StaticSet::changed(std::uint64_t step) {
    ++changes_;
    last_change_ = step;
}

// Bullet moves objects that stopped moving into its static tree one at a time, which can
// leave the tree a long chain: with a ring of zones along a road a wheel ray tested some
// 300 nodes. Built again from scratch whenever the static set has grown or shrunk by an
// eighth, or as many static objects were placed or moved (once they have settled in it:
// Bullet moves them over two steps after their last move), a ray tests a few dozen.
void StaticSet::tidy(std::uint64_t step) {
    btDbvt& fixed = core_.broadphase.m_sets[1];
    const int enough = fixed.m_leaves / 8 + 4;
    const bool grew = std::abs(fixed.m_leaves - tree_leaves_) > enough;
    const bool churned = changes_ > enough && step > last_change_ + 2;
    if (!grew && !churned) return;
    fixed.optimizeTopDown(8);  // split down to 8 leaves: 0.2 ms for 700, nearly as good
    tree_leaves_ = fixed.m_leaves;
    changes_ = 0;
}

}  // namespace bullet

// ---------------------------------------------------------------- the world

BulletWorld::BulletWorld() {
    core_.world.setInternalTickCallback(&BulletWorld::pre_tick, this, true);
    core_.dispatcher.zones = &zones_;
    core_.dispatcher.setNearCallback(&near_callback);
    // Stateless filters: what they read hangs on the shapes themselves.
    gCompoundChildShapePairCallback = &IgnoredPairs::shapes_may_touch;
    gCompoundCompoundChildShapePairCallback = &IgnoredPairs::shapes_may_touch;
}

BulletWorld::~BulletWorld() {
    for (auto& b : records_.bodies) {
        for (auto* a : b->actions)
            core_.world.removeAction(a);
        if (b->in_world) core_.world.removeRigidBody(b->body.get());
    }
    for (auto& c : records_.colliders)
        if (c->object) statics_.remove(*c->object);
    for (auto& t : records_.terrains)
        statics_.remove(*t->body);
    for (auto& [object, watch] : watched_)
        const_cast<GameObject*>(object)->watch_transform(nullptr);
}

BulletWorld& bullet_world(PhysicsWorld& world) {
    return static_cast<BulletWorld&>(world);
}

std::unique_ptr<PhysicsWorld> make_physics_world() {
    return std::make_unique<BulletWorld>();
}

// ---------------------------------------------------------------- registration

void BulletWorld::add_body(Rigidbody& rb) {
    auto rec = std::make_unique<BodyRec>();
    rec->rb = &rb;
    rec->serial = next_serial_++;
    watch(rb.game_object(), rec.get(), nullptr);
    records_.bodies.push_back(std::move(rec));
    structure_dirty_ = true;
}

void BulletWorld::remove_body(Rigidbody& rb) {
    auto& bodies = records_.bodies;
    auto it =
        std::find_if(bodies.begin(), bodies.end(), [&](const auto& r) { return r->rb == &rb; });
    if (it == bodies.end()) return;
    BodyRec& b = **it;
    for (auto* a : b.actions)
        core_.world.removeAction(a);
    b.actions.clear();
    // Its colliders become static boxes (or lone sensors) unless another body takes them.
    for (auto& c : records_.colliders) {
        if (c->owner != &b) continue;
        c->owner = nullptr;
        c->resolved = false;
    }
    if (b.body && b.in_world) {
        core_.world.removeRigidBody(b.body.get());
        moving_remove(b);
    }
    unwatch(rb.game_object(), &b, nullptr);
    rb.world_body_ = nullptr;
    rb.velocity_ = {};
    rb.angular_velocity_ = {};
    rb.velocity_set_step_ = 0;
    bodies.erase(it);
    structure_dirty_ = true;
}

void BulletWorld::body_changed(Rigidbody& rb) {
    if (BodyRec* b = records_.find(rb)) {
        b->dirty = true;
        structure_dirty_ = true;
    }
}

void BulletWorld::add_collider(BoxCollider& c) {
    auto rec = std::make_unique<ColliderRec>();
    rec->collider = &c;
    rec->serial = next_serial_++;
    records_.colliders.push_back(std::move(rec));
    structure_dirty_ = true;
}

void BulletWorld::remove_collider(BoxCollider& c) {
    auto& colliders = records_.colliders;
    auto it = std::find_if(colliders.begin(), colliders.end(),
                           [&](const auto& r) { return r->collider == &c; });
    if (it == colliders.end()) return;
    detach(**it);
    ignores_.forget(it->get());
    colliders.erase(it);
    structure_dirty_ = true;  // the ignored pairs are applied again to the new records
}

void BulletWorld::add_terrain(Terrain& t) {
    auto rec = std::make_unique<TerrainRec>();
    rec->terrain = &t;
    rec->ground = grounds_.for_terrain(t);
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
    statics_.add(*rec->body, group_static, mask_static);
    records_.terrains.push_back(std::move(rec));
}

void BulletWorld::remove_terrain(Terrain& t) {
    auto& terrains = records_.terrains;
    auto it = std::find_if(terrains.begin(), terrains.end(),
                           [&](const auto& r) { return r->terrain == &t; });
    if (it == terrains.end()) return;
    statics_.remove(*(*it)->body);
    terrains.erase(it);
}

void BulletWorld::ignore_collision(BoxCollider& a, BoxCollider& b, bool ignore) {
    ignores_.set(a, b, ignore);
}

void BulletWorld::add_action(Rigidbody& owner, btActionInterface& action) {
    BodyRec* b = records_.find(owner);
    if (!b) return;
    core_.world.addAction(&action);
    b->actions.push_back(&action);
}

void BulletWorld::remove_action(btActionInterface& action) {
    for (auto& b : records_.bodies) {
        auto it = std::find(b->actions.begin(), b->actions.end(), &action);
        if (it == b->actions.end()) continue;
        core_.world.removeAction(&action);
        b->actions.erase(it);
        return;
    }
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

// Kept in serial order, as a pass over all the bodies would take them.
void BulletWorld::moving_add(BodyRec& b) {
    auto at = std::lower_bound(moving_.begin(), moving_.end(), b.serial,
                               [](const auto& m, std::uint64_t s) { return m.second->serial < s; });
    moving_.insert(at, {b.body.get(), &b});
}

void BulletWorld::moving_remove(const BodyRec& b) {
    std::erase_if(moving_, [&](const auto& m) { return m.second == &b; });
}

// ---------------------------------------------------------------- structure

void BulletWorld::resolve() {
    if (!structure_dirty_) return;
    std::unordered_map<const GameObject*, BodyRec*> by_object;
    for (auto& b : records_.bodies)
        by_object.emplace(&b->rb->game_object(), b.get());
    for (auto& c : records_.colliders) {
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
    for (auto& b : records_.bodies)
        if (b->dirty) rebuild(*b);
    ignores_.refresh();
    structure_dirty_ = false;  // only now: detaching and forgetting above ask for another pass
}

void BulletWorld::detach(ColliderRec& c) {
    if (c.object) {
        unwatch(c.collider->game_object(), nullptr, &c);
        statics_.remove(*c.object);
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
    IgnoredPairs::tag_shape(*c.shape, c);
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
        // Asleep, its bounds are refreshed only when its object moves.
        statics_.add(*obj, group_sensor, mask_sensor);
        statics_.changed(steps_);
        zones_.wake_bodies_in(*obj);
        c.object = std::move(obj);
    } else {
        btRigidBody::btRigidBodyConstructionInfo info(0, nullptr, c.shape.get());
        info.m_startWorldTransform = t;
        auto body = std::make_unique<btRigidBody>(info);
        body->setUserIndex(kind_solid);
        body->setUserPointer(&c);
        statics_.add(*body, group_static, mask_static);
        statics_.changed(steps_);
        c.object = std::move(body);
    }
}

void BulletWorld::rebuild(BodyRec& b) {
    b.dirty = false;
    Rigidbody& rb = *b.rb;
    GameObject& o = rb.game_object();
    if (b.in_world) {
        core_.world.removeRigidBody(b.body.get());
        moving_remove(b);
        b.in_world = false;
    }
    const Pose pose = pose_of(o);
    const Quat inv = pose.rotation.inverse();
    auto shape = std::make_unique<btCompoundShape>(false);
    std::vector<std::unique_ptr<btBoxShape>> boxes;
    for (auto& c : records_.colliders) {
        if (!c->resolved || c->owner != &b || c->object) continue;
        const GameObject& co = c->collider->game_object();
        Vec3 s = abs(co.lossy_scale());
        Quat r = co.rotation();
        Vec3 centre = co.position() + r.rotate(c->collider->center.mul(s));
        // Children sit in the centre-of-mass frame.
        btTransform local(to_bt(inv * r),
                          to_bt(inv.rotate(centre - pose.position) - rb.center_of_mass));
        boxes.push_back(make_box(c->collider->size.mul(s) * 0.5f));
        IgnoredPairs::tag_shape(*boxes.back(), *c);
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
    core_.world.addRigidBody(b.body.get(), group_body, mask_body);
    b.in_world = true;
    if (!kinematic) moving_add(b);
    b.written = pose;
    b.written_version = o.transform_version();
    rb.world_body_ = &b;
}

// ---------------------------------------------------------------- the step

void BulletWorld::step(double dt) {
    ++steps_;
    resolve();
    sync_in();
    zones_.step_begins();
    stepping_ = true;
    core_.world.stepSimulation(static_cast<btScalar>(dt), 0, static_cast<btScalar>(dt));
    stepping_ = false;
    sync_out();
    zones_.deliver();
    statics_.tidy(steps_);
}

void BulletWorld::pre_tick(btDynamicsWorld* world, btScalar dt) {
    static_cast<BulletWorld*>(world->getWorldUserInfo())->apply_drag(dt);
}

// Our drag law, not Bullet's damping (a different law, clamped to [0, 1]): before Bullet
// integrates.
void BulletWorld::apply_drag(btScalar dt) {
    for (auto [body, b] : moving_) {
        if (!body->isActive()) continue;
        float drag = b->rb->drag(), angular = b->rb->angular_drag();
        if (drag > 0) body->setLinearVelocity(body->getLinearVelocity() / (1 + drag * dt));
        if (angular > 0) body->setAngularVelocity(body->getAngularVelocity() / (1 + angular * dt));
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
    for (BodyRec* b : bodies)
        place_body(*b);
    for (ColliderRec* c : boxes)
        place_static(*c);
}

void BulletWorld::place_body(BodyRec& b) {
    if (!b.in_world) return;
    Rigidbody& rb = *b.rb;
    const GameObject& o = rb.game_object();
    if (o.transform_version() == b.written_version) return;  // the physics' own write
    b.written_version = o.transform_version();
    Pose now = pose_of(o);
    if (now == b.written) return;
    // Game code placed the object: the body jumps there (its swept bounds too, so no zone
    // between the two places sees it) and starts from rest.
    btTransform t(to_bt(now.rotation),
                  to_bt(now.position + now.rotation.rotate(rb.center_of_mass)));
    b.body->setCenterOfMassTransform(t);
    if (rb.velocity_set_step_ != steps_) {
        b.body->setLinearVelocity(btVector3(0, 0, 0));
        b.body->setAngularVelocity(btVector3(0, 0, 0));
    }
    b.body->activate(true);
    b.written = now;
}

void BulletWorld::place_static(ColliderRec& c) {
    if (!c.object) return;
    const GameObject& o = c.collider->game_object();
    Pose now = pose_of(o);
    if (now == c.synced) return;
    c.synced = now;
    Vec3 scale = abs(o.lossy_scale());
    btTransform t(to_bt(now.rotation),
                  to_bt(now.position + now.rotation.rotate(c.collider->center.mul(scale))));
    c.object->setWorldTransform(t);
    c.object->setInterpolationWorldTransform(t);
    statics_.moved(*c.object);
    statics_.changed(steps_);
    if (c.collider->is_trigger) zones_.wake_bodies_in(*c.object);
}

void BulletWorld::sync_out() {
    // A body that is not active did not move in the step: its object is where it was left.
    for (auto [body, b] : moving_) {
        if (!body->isActive()) continue;
        Rigidbody& rb = *b->rb;
        GameObject& o = rb.game_object();
        const btTransform& t = body->getWorldTransform();
        Quat q = from_bt(t.getRotation());
        o.set_position(from_bt(t.getOrigin()) - q.rotate(rb.center_of_mass));
        o.set_rotation(q);
        b->written = pose_of(o);
        b->written_version = o.transform_version();
    }
}

std::optional<RayHit> BulletWorld::raycast(const Vec3& from, const Vec3& to,
                                           const Rigidbody* ignoring) {
    // Wheel rays come during the step, when the structure is settled and must stay so.
    if (!stepping_) resolve();
    return rays_.cast(from, to, ignoring, stepping_, steps_);
}

std::optional<RayHit> BulletWorld::sphere_cast(const Vec3& from, const Vec3& to, float radius,
                                               const Rigidbody* ignoring) {
    if (!stepping_) resolve();
    return rays_.cast(from, to, ignoring, stepping_, steps_, std::max(radius, 0.0f));
}

}  // namespace snow
