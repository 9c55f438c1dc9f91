/*
 * Keeps a tyre's latest contact points in a ring and turns them into triangles. Each touch()
 * either marks the tyre as lifted, ignores a short move, stores a point or wipes the track first;
 * a stored point carries a flag when it begins a strip. mesh() walks the points from oldest to
 * newest and joins neighbours, leaving a break before each flagged one.
 */
#include "platform/desktop/render/tyre_track.h"

#include <cmath>

namespace snow::desktop {

const TyreTrack::Point& TyreTrack::point(std::size_t i) const {
    // With a full ring and first_ at 3, point 399 is slot 402 % 400 = 2, the newest.
    return ring_[(first_ + i) % max_points];
}

void TyreTrack::clear() {
    ring_.clear();
    first_ = count_ = 0;
    lifted_ = true;
}

void TyreTrack::touch(const Vec3& contact, const Vec3& across, bool on_ground) {
    auto finite = [](const Vec3& v) {
        return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
    };
    if (!on_ground || !finite(contact) || !finite(across)) {
        lifted_ = true;
        return;
    }
    bool starts = lifted_ || count_ == 0;
    if (count_ > 0) {
        // Measured from the last stored point, not the last contact, so slow travel adds up until
        // it reaches `spacing`.
        const float moved = (contact - point(count_ - 1).at).length();
        if (moved > jump) {
            clear();
            starts = true;
        } else if (moved < spacing) {
            // Not far enough for a point; a tyre that only bounced goes on with its strip.
            lifted_ = false;
            return;
        } else if (moved > gap) {
            starts = true;
        }
    }
    // Level when the way across is unknown or upright.
    const float length = across.length();
    Vec3 side = length > 1e-4f ? across * (1.0f / length) : Vec3{1, 0, 0};
    if (std::fabs(side.y) > 0.7f) side = {1, 0, 0};
    const Point p{contact, side, starts};
    lifted_ = false;
    // While the ring grows first_ stays 0, so appending keeps the order of age; once full, the
    // oldest slot is overwritten and first_ moves on.
    if (ring_.size() < max_points) {
        ring_.push_back(p);
        ++count_;
    } else if (count_ < max_points) {
        ring_[(first_ + count_) % max_points] = p;
        ++count_;
    } else {
        ring_[first_] = p;
        first_ = (first_ + 1) % max_points;
    }
}

std::size_t TyreTrack::mesh(std::vector<float>& out) const {
    std::size_t triangles = 0;
    constexpr auto oldest = static_cast<float>(max_points - 1);
    const Vec3 up{0, lift, 0};
    for (std::size_t i = 1; i < count_; ++i) {
        const Point& a = point(i - 1);
        const Point& b = point(i);
        if (b.starts) continue;
        Vec3 along = b.at - a.at;
        // Direction is taken on the level; two points that differ only in height have none and are
        // skipped.
        along.y = 0;
        const float length = along.length();
        if (length < 1e-4f) continue;
        // Across the tyre: the way to the other tyre, turned square to the way along if the
        // truck slid.
        auto side_at = [&](const Point& p) {
            Vec3 s = p.across;
            const Vec3 d = along * (1.0f / length);
            // Removes the part of the side vector that runs along the travel. If nothing is left,
            // a level perpendicular stands in.
            s = s - d * s.dot(d);
            const float n = s.length();
            return n > 1e-4f ? s * (half_width / n) : Vec3{-d.z * half_width, 0, d.x * half_width};
        };
        const Vec3 sa = side_at(a), sb = side_at(b);
        // Fades by age from the newest point, not by the track's length: with three points the
        // oldest still has 1 - 2/399, and only the 400th reaches 0.
        const float fa = 1.0f - static_cast<float>(count_ - i) / oldest;
        const float fb = 1.0f - static_cast<float>(count_ - 1 - i) / oldest;
        const Vec3 corners[4] = {a.at - sa + up, a.at + sa + up, b.at - sb + up, b.at + sb + up};
        const float fade[4] = {fa, fa, fb, fb};
        // Two triangles sharing the edge between corners 1 and 2; even corners lie on the -1 side,
        // odd ones on the +1 side.
        for (int k : {0, 2, 1, 1, 2, 3}) {
            const float across = k % 2 == 0 ? -1.0f : 1.0f;
            out.insert(out.end(), {corners[k].x, corners[k].y, corners[k].z, fade[k], across});
        }
        triangles += 2;
    }
    return triangles;
}
}  // namespace snow::desktop
