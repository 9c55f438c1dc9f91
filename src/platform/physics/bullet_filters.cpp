// Collision filters: pairs of colliders that pass through each other. Each box shape points
// back at its collider, and Bullet's compound filters (gCompoundChildShapePairCallback and
// its compound-compound twin, asked before two child shapes are tested) refuse the ignored
// pairs; wheel rays skip what one of their body's colliders ignores.
#include "platform/physics/bullet_world.h"

namespace snow::bullet {

bool IgnoredPairs::shapes_may_touch(const btCollisionShape* a, const btCollisionShape* b) {
    const auto* ca = static_cast<const ColliderRec*>(a->getUserPointer());
    const auto* cb = static_cast<const ColliderRec*>(b->getUserPointer());
    return !(ca && cb && ca->ignores(cb));
}

void IgnoredPairs::set(BoxCollider& a, BoxCollider& b, bool ignore) {
    if (&a == &b) return;
    auto it = std::find_if(pairs_.begin(), pairs_.end(), [&](const Pair& p) {
        return (p.a.get() == &a && p.b.get() == &b) || (p.a.get() == &b && p.b.get() == &a);
    });
    if (ignore && it == pairs_.end()) {
        pairs_.push_back({Ref<BoxCollider>(&a), Ref<BoxCollider>(&b)});
    } else if (!ignore && it != pairs_.end()) {
        unapply(*it);
        pairs_.erase(it);
    }
    refresh();
}

void IgnoredPairs::refresh() {
    for (auto it = pairs_.begin(); it != pairs_.end();) {
        BoxCollider* a = it->a.get();
        BoxCollider* b = it->b.get();
        if (!a || !b) {
            unapply(*it);
            it = pairs_.erase(it);
            continue;
        }
        ColliderRec* ra = records_.find(*a);
        ColliderRec* rb = records_.find(*b);
        if (!ra || !rb || !ra->resolved || !rb->resolved) ra = rb = nullptr;
        if (ra != it->applied_a || rb != it->applied_b) {
            unapply(*it);
            if (ra && rb) apply(*it, ra, rb);
        }
        ++it;
    }
    // The rays of a body skip the objects its colliders ignore (two boxes of one body never
    // touch anyway).
    for (auto& body : records_.bodies)
        body->ray_skips.clear();
    for (const Pair& p : pairs_) {
        if (!p.applied_a) continue;
        btCollisionObject* oa = bullet_object(*p.applied_a);
        btCollisionObject* ob = bullet_object(*p.applied_b);
        if (!oa || !ob || oa == ob) continue;
        if (p.applied_a->owner && !p.applied_a->object) p.applied_a->owner->ray_skips.push_back(ob);
        if (p.applied_b->owner && !p.applied_b->object) p.applied_b->owner->ray_skips.push_back(oa);
    }
}

void IgnoredPairs::apply(Pair& p, ColliderRec* a, ColliderRec* b) {
    a->ignored.push_back(b);
    b->ignored.push_back(a);
    p.applied_a = a;
    p.applied_b = b;
    separate(a);
    separate(b);
}

void IgnoredPairs::unapply(Pair& p) {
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
void IgnoredPairs::separate(ColliderRec* c) {
    btCollisionObject* o = bullet_object(*c);
    if (!o) return;
    if (o->getBroadphaseHandle())
        core_.broadphase.getOverlappingPairCache()->cleanProxyFromPairs(o->getBroadphaseHandle(),
                                                                        &core_.dispatcher);
    o->activate();
}

void IgnoredPairs::forget(const ColliderRec* c) {
    for (Pair& p : pairs_)
        if (p.applied_a == c || p.applied_b == c) unapply(p);
}

}  // namespace snow::bullet
