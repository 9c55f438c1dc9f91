/*
 * Keeps a tyre's recent ground contacts in a ring of bounded size and turns them into a level
 * ribbon of triangles. touch() decides which contacts to store, and mesh() joins neighbours from
 * oldest to newest. A break in contact travels through lifted_ into the next stored point's
 * `starts`, where mesh() leaves a gap.
 */
#include "platform/desktop/render_tracks.h"

#include <cmath>

namespace snow::desktop {

const TyreTrack::Point& TyreTrack::point(std::size_t i) const {
    return ring_[(first_ + i) % max_points];
}

void TyreTrack::clear() {
    ring_.clear();
    first_ = count_ = 0;
    lifted_ = true;
}

void TyreTrack::touch(const Vec3& contact, bool on_ground) {
    if (!on_ground || !std::isfinite(contact.x) || !std::isfinite(contact.y) ||
        !std::isfinite(contact.z)) {
        lifted_ = true;
        return;
    }
    if (count_ > 0) {
        const float moved = (contact - point(count_ - 1).at).length();
        if (moved > jump) {
            clear();
        } else if (moved < spacing && !lifted_) {
            // Too close to add detail; after a lift the point is stored anyway, since it must
            // carry the break.
            return;
        }
    }
    const Point p{contact, lifted_ || count_ == 0};
    lifted_ = false;
    if (ring_.size() < max_points) {
        ring_.push_back(p);
        ++count_;
    } else if (count_ < max_points) {
        ring_[(first_ + count_) % max_points] = p;
        ++count_;
    } else {
        // Full: the newest point takes the oldest one's slot, and moving first_ on makes that slot
        // the last.
        ring_[first_] = p;
        first_ = (first_ + 1) % max_points;
    }
}

std::size_t TyreTrack::mesh(std::vector<float>& out) const {
    std::size_t triangles = 0;
    // Fade runs from 0 at the oldest point to 1 at the newest: with five points, the first segment
    // spans 0 to 0.25.
    const auto n = static_cast<float>(count_ > 1 ? count_ - 1 : 1);
    for (std::size_t i = 1; i < count_; ++i) {
        const Point& a = point(i - 1);
        const Point& b = point(i);
        if (b.starts) continue;
        Vec3 along = b.at - a.at;
        along.y = 0;
        const float length = along.length();
        // Also skips purely vertical moves, which would divide by zero below.
        if (length < 1e-4f) continue;
        // Across the tyre, level.
        const Vec3 side{-along.z / length * half_width, 0, along.x / length * half_width};
        const Vec3 up{0, lift, 0};
        const float fa = static_cast<float>(i - 1) / n, fb = static_cast<float>(i) / n;
        const Vec3 corners[4] = {a.at - side + up, a.at + side + up, b.at - side + up,
                                 b.at + side + up};
        const float fade[4] = {fa, fa, fb, fb};
        for (int k : {0, 2, 1, 1, 2, 3}) {
            const float across = k % 2 == 0 ? -1.0f : 1.0f;
            out.insert(out.end(), {corners[k].x, corners[k].y, corners[k].z, fade[k], across});
        }
        triangles += 2;
    }
    return triangles;
}

}  // namespace snow::desktop
