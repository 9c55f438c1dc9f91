// Queries: the first solid thing on a segment. Bullet's convex casts lose hits on large boxes
// (a ground slab hundreds of metres long), so boxes are cut exactly here; the terrain is read
// from its heights as Bullet's heightfield test would read it (bullet_ground.cpp).
#include "platform/physics/bullet_world.h"

namespace snow::bullet {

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

    // A solid object on the ray's way.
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
        } else if (o->getUserIndex() == kind_terrain) {
            ground(o, *static_cast<const TerrainRec*>(o->getUserPointer())->ground, t);
        } else if (radius > 0) {
            ball_test(o, *shape, t);
        } else {
            bullet_test(o, *shape, t);
        }
    }

    // A ball along the segment, by Bullet's convex cast (a shape not read here).
    void ball_test(const btCollisionObject* o, const btCollisionShape& shape,
                   const btTransform& t) {
        btSphereShape ball(radius);
        btCollisionWorld::ClosestConvexResultCallback hit(from, to);
        hit.m_closestHitFraction = fraction;
        btTransform a(btMatrix3x3::getIdentity(), from), b(btMatrix3x3::getIdentity(), to);
        btCollisionWorld::objectQuerySingle(&ball, a, b, const_cast<btCollisionObject*>(o), &shape,
                                            t, hit, 0);
        if (hit.hasHit() && hit.m_closestHitFraction < fraction)
            take(o, hit.m_closestHitFraction, hit.m_hitNormalWorld.normalized());
    }

    // Read from the heights where the walk can take the segment, else Bullet's own test; both
    // answer the same (bullet_ground.cpp), and as Bullet's test hands its normal over, from
    // the ground's frame into the world's. A ball is always read from the heights.
    void ground(const btCollisionObject* o, const Ground& g, const btTransform& t) {
        // The ground is never turned: into its frame is a shift, the same to the bit as
        // Bullet's inverse transform (x * 1 + y * 0 + z * 0 - origin).
        const Ground::RayAnswer a =
            radius > 0 ? g.ball(from - t.getOrigin(), to - t.getOrigin(), radius, fraction)
                       : g.ray(from - t.getOrigin(), to - t.getOrigin(), fraction);
        if (!a.walked) {
            bullet_test(o, *o->getCollisionShape(), t);
            return;
        }
        if (a.hit) take(o, a.fraction, (t.getBasis() * a.normal).normalized());
    }

    void bullet_test(const btCollisionObject* o, const btCollisionShape& shape,
                     const btTransform& t) {
        btCollisionWorld::ClosestRayResultCallback hit(from, to);
        hit.m_closestHitFraction = fraction;
        btTransform a(btMatrix3x3::getIdentity(), from), b(btMatrix3x3::getIdentity(), to);
        btCollisionWorld::rayTestSingle(a, b, const_cast<btCollisionObject*>(o), &shape, t, hit);
        if (hit.hasHit() && hit.m_closestHitFraction < fraction)
            take(o, hit.m_closestHitFraction, hit.m_hitNormalWorld.normalized());
    }

    void box(const btCollisionObject* o, const btBoxShape& shape, const btTransform& t) {
        btTransform inv = t.inverse();
        btVector3 a = inv * from, d = inv * to - a;
        // A ball meets a box grown by its radius (a little early at the corners).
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

// A vehicle casts its wheel rays one by one, all within a metre or two of its body, and all
// in the middle of the step, when nothing but the bodies has moved: the broadphase is asked
// once a step for what lies around the body, and each ray tests those leaves as Bullet's tree
// walk would (the same bounds, the same test), without walking the tree again.
bool Rays::near_rays(RayQuery& q, bool stepping, std::uint64_t step) {
    if (!stepping || !q.skip || !q.skip->getBroadphaseHandle() || q.radius > 0) return false;
    const btBroadphaseProxy* around = q.skip->getBroadphaseHandle();
    if (near_.step != step || near_.around != q.skip) {
        near_.step = step;
        near_.around = q.skip;
        const btVector3 reach(near_reach, near_reach, near_reach);
        near_.lo = around->m_aabbMin - reach;
        near_.hi = around->m_aabbMax + reach;
        struct Collect final : btBroadphaseAabbCallback {
            explicit Collect(std::vector<const btDbvtProxy*>& out) : out(out) {}
            bool process(const btBroadphaseProxy* proxy) override {
                // Not the body casting the rays, which they pass through anyway.
                if (proxy != around &&
                    (proxy->m_collisionFilterGroup & (group_static | group_body)))
                    out.push_back(static_cast<const btDbvtProxy*>(proxy));
                return true;
            }
            const btBroadphaseProxy* around;
            std::vector<const btDbvtProxy*>& out;
        };
        near_.leaves.clear();
        Collect collect(near_.leaves);
        collect.around = around;
        core_.broadphase.aabbTest(near_.lo, near_.hi, collect);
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

// A ball's sweep (the camera's, a few metres every frame) asks the broadphase for the leaves
// its bounds overlap, a plain box test down the trees, and tests each as Bullet's ray walk
// would (its bounds grown by the radius against the segment): Bullet's walk for a ray with
// a radius tested the ray against every node on the way, some 3,300 instructions a sweep.
void Rays::ball_leaves(RayQuery& q, const btVector3& reach) {
    btVector3 lo = q.from, hi = q.from;
    lo.setMin(q.to);
    hi.setMax(q.to);
    struct Collect final : btBroadphaseAabbCallback {
        explicit Collect(std::vector<const btDbvtProxy*>& out) : out(out) {}
        bool process(const btBroadphaseProxy* proxy) override {
            out.push_back(static_cast<const btDbvtProxy*>(proxy));
            return true;
        }
        std::vector<const btDbvtProxy*>& out;
    };
    ball_.clear();
    Collect collect(ball_);
    core_.broadphase.aabbTest(lo - reach, hi + reach, collect);
    for (const btDbvtProxy* leaf : ball_) {
        btVector3 bounds[2] = {leaf->leaf->volume.Mins() - reach,
                               leaf->leaf->volume.Maxs() + reach};
        btScalar tmin = 1, lambda_min = 0;
        if (btRayAabb2(q.from, q.m_rayDirectionInverse, q.m_signs, bounds, tmin, lambda_min,
                       q.m_lambda_max))
            q.process(leaf);
    }
}

std::optional<RayHit> Rays::cast(const Vec3& from, const Vec3& to, const Rigidbody* ignoring,
                                 bool stepping, std::uint64_t step, float radius) {
    if ((to - from).length() < 1e-6f) return std::nullopt;
    const btCollisionObject* skip = ignoring ? bullet_body(*ignoring) : nullptr;
    const std::vector<const btCollisionObject*>* also_skip = nullptr;
    if (skip && skip->getUserIndex() == kind_body)
        also_skip = &static_cast<const BodyRec*>(skip->getUserPointer())->ray_skips;
    RayQuery q(to_bt(from), to_bt(to), skip, also_skip, radius);
    const btVector3 reach(radius, radius, radius);
    if (radius > 0) {
        ball_leaves(q, reach);
    } else if (!near_rays(q, stepping, step)) {
        core_.broadphase.rayTest(q.from, q.to, q, -reach, reach);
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

}  // namespace snow::bullet
