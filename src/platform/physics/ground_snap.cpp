/*
 * Samples the terrain under the object to set its height, then, if asked, samples ahead and behind
 * along its heading to pitch it.
 */
#include "platform/physics/ground_snap.h"

#include <cmath>
#include <numbers>

#include "platform/core/schema.h"
#include "platform/physics/terrain.h"

namespace snow {

void GroundSnap::describe(Schema<GroundSnap>& s) {
    s.field("terrain", &GroundSnap::terrain);
    s.field("offset", &GroundSnap::offset);
    s.field("follow_slope", &GroundSnap::follow_slope);
}

void GroundSnap::awake() {
    GameObject& o = game_object();
    Vec3 p = o.position();
    float ground = terrain->height_at(p.x, p.z);
    o.set_position({p.x, ground + offset, p.z});
    if (!follow_slope) return;
    Vec3 fwd = o.rotation().rotate({0, 0, 1});
    float step = 2;
    float ahead = terrain->height_at(p.x + fwd.x * step, p.z + fwd.z * step);
    float behind = terrain->height_at(p.x - fwd.x * step, p.z - fwd.z * step);
    // The samples lie 4 apart: ground 1 higher ahead than behind gives atan2(1, 4), about 14
    // degrees, negated so uphill is a negative pitch.
    float pitch = -std::atan2(ahead - behind, 2 * step) * 180.0f / std::numbers::pi_v<float>;
    o.rotate_local({pitch, 0, 0});
}

}  // namespace snow
