// Trigger entries. A zone only needs to know whether a body is inside it: Bullet's pairs of
// bodies and zones get a test of their boxes instead of Bullet's contact points (which cost
// the most where a truck drives through zones), at the same moment of the step and under the
// same condition (at least one of the two awake). Other pairs go to Bullet as ever.
#include "platform/physics/bullet_world.h"

namespace snow::bullet {

namespace {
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
}  // namespace

void Zones::touch(const ColliderRec& zone, const btCollisionObject& zone_object,
                  const BodyRec& body, const btCollisionObject& body_object) {
    if (zone.owner == &body) return;  // a body's own trigger
    const auto& box = static_cast<const btBoxShape&>(*zone_object.getCollisionShape());
    const btVector3 half = box.getHalfExtentsWithMargin();
    const btTransform& at = zone_object.getWorldTransform();
    const auto& shape = static_cast<const btCompoundShape&>(*body_object.getCollisionShape());
    const btTransform& frame = body_object.getWorldTransform();
    for (int i = 0; i < shape.getNumChildShapes(); ++i) {
        const auto& child = static_cast<const btBoxShape&>(*shape.getChildShape(i));
        if (!IgnoredPairs::shapes_may_touch(&child, &box)) continue;  // an ignored pair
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

// A body asleep when the step begins is not looked at in the collision pass (Bullet skips
// pairs of sleepers, and zones always sleep): it stays inside what it was inside. Where it
// lies nothing moved (a zone that moves wakes what it covers).
void Zones::step_begins() {
    asleep_.clear();
    for (auto [body_serial, zone_serial] : inside_) {
        const BodyRec* b = records_.body_by_serial(body_serial);
        if (b && b->in_world && !b->body->isActive()) asleep_.push_back(body_serial);
    }
    asleep_.erase(std::unique(asleep_.begin(), asleep_.end()), asleep_.end());  // inside_ is sorted
}

void Zones::deliver() {
    std::vector<std::pair<std::uint64_t, std::uint64_t>> now = std::move(touching_);
    touching_.clear();
    for (auto [body_serial, zone_serial] : inside_) {
        const BodyRec* b = records_.body_by_serial(body_serial);
        if (b && b->in_world && std::binary_search(asleep_.begin(), asleep_.end(), body_serial) &&
            records_.collider_by_serial(zone_serial))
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
        BodyRec* b = records_.body_by_serial(body_serial);
        ColliderRec* z = records_.collider_by_serial(zone_serial);
        if (!b || !z) continue;
        BoxCollider& zone = *z->collider;
        Rigidbody& rb = *b->rb;
        if (!zone.is_active_and_enabled() || !rb.is_active_and_enabled()) continue;
        deliver_trigger_enter(rb.game_object(), zone);
    }
}

void Zones::wake_bodies_in(const btCollisionObject& zone) {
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
    core_.broadphase.aabbTest(lo, hi, wake);
}

}  // namespace snow::bullet
