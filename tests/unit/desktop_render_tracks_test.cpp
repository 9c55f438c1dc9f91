// Tyre tracks as the renderer keeps them: points along the way, lying across a side slope,
// strips broken where the tyre left the ground or a frame skipped far, started over where the
// truck jumped, the oldest dropped. Needs no display.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "platform/desktop/render/tyre_track.h"

namespace {

using snow::Vec3;
using snow::desktop::TyreTrack;

const Vec3 level{1, 0, 0};

// The corners mesh() gives: position and fade.
struct Corner {
    Vec3 at;
    float fade;
};
std::vector<Corner> corners(const TyreTrack& track, std::size_t* triangles) {
    std::vector<float> v;
    *triangles = track.mesh(v);
    EXPECT_EQ(v.size(), *triangles * 3 * TyreTrack::vertex_floats);
    std::vector<Corner> out;
    for (std::size_t i = 0; i + TyreTrack::vertex_floats <= v.size(); i += TyreTrack::vertex_floats)
        out.push_back({{v[i], v[i + 1], v[i + 2]}, v[i + 3]});
    return out;
}

// Drives straight along +z from z0, a frame every `step` metres.
void drive(TyreTrack& track, float z0, int frames, float step, const Vec3& across = level) {
    for (int i = 0; i < frames; ++i)
        track.touch({1, 2, z0 + step * static_cast<float>(i)}, across, true);
}

TEST(TyreTracks, AStraightDriveLaysAStripAsWideAsTheTyreOnTheSlopeAcross) {
    TyreTrack track;
    // 10 m on a slope rising to +x, a frame every 25 cm: a point kept every other frame.
    const Vec3 across = Vec3{1, 0.25f, 0} * (1 / std::sqrt(1.0625f));
    drive(track, 0, 41, 0.25f, across);
    EXPECT_EQ(track.points(), 21u);  // 0, 0.5, ..., 10.0
    std::size_t triangles = 0;
    const auto c = corners(track, &triangles);
    EXPECT_EQ(triangles, 2 * 20u);
    for (const Corner& k : c) {
        const Vec3 middle{1, 2 + TyreTrack::lift, k.at.z};
        EXPECT_NEAR((k.at - middle).length(), TyreTrack::half_width, 1e-4f);
        // On the slope: the uphill edge higher, the downhill lower, by the slope.
        EXPECT_NEAR(k.at.y - middle.y, (k.at.x - 1) * 0.25f, 1e-4f);
    }
    const auto [lo, hi] = std::minmax_element(
        c.begin(), c.end(), [](const Corner& a, const Corner& b) { return a.fade < b.fade; });
    EXPECT_FLOAT_EQ(hi->fade, 1);  // the newest point
    EXPECT_FLOAT_EQ(lo->fade, 1 - 20.0f / (TyreTrack::max_points - 1));
}

TEST(TyreTracks, BreaksWhereTheTyreLeftTheGroundOrSkippedAndStartsOverAfterAJump) {
    TyreTrack track;
    drive(track, 0, 10, 0.5f);                // 0 .. 4.5
    track.touch({1, 2, 5.0f}, level, false);  // over a bump: nothing laid
    drive(track, 6, 5, 0.5f);                 // 6 .. 8: a new strip
    drive(track, 12, 3, 0.5f);                // a slow frame skipped 3.5 m: another
    EXPECT_EQ(track.points(), 18u);
    std::size_t triangles = 0;
    const auto c = corners(track, &triangles);
    EXPECT_EQ(triangles, 2 * (9u + 4u + 2u));
    for (std::size_t i = 0; i < c.size(); i += 3) {
        const float lo = std::min({c[i].at.z, c[i + 1].at.z, c[i + 2].at.z});
        const float hi = std::max({c[i].at.z, c[i + 1].at.z, c[i + 2].at.z});
        EXPECT_FALSE((lo < 5 && hi > 5.5f) || (lo < 8.5f && hi > 11.5f))
            << "a triangle over a gap: " << lo << ".." << hi;
    }

    // A tyre that only bounced where it stands goes on with its strip and lays no point.
    track.touch({1, 2, 13.0f}, level, false);
    track.touch({1, 2, 13.1f}, level, true);
    EXPECT_EQ(track.points(), 18u);
    track.touch({1, 2, 13.5f}, level, true);
    corners(track, &triangles);
    EXPECT_EQ(triangles, 2 * (9u + 4u + 3u));

    // Nonsense from the physics lays nothing.
    track.touch({NAN, 2, 14}, level, true);
    track.touch({1, 2, 14}, {NAN, 0, 0}, true);
    EXPECT_EQ(track.points(), 19u);

    // Placed back at the start: the old tracks go.
    track.touch({1, 2, -100}, level, true);
    EXPECT_EQ(track.points(), 1u);
    corners(track, &triangles);
    EXPECT_EQ(triangles, 0u);
}

TEST(TyreTracks, KeepsTheNewestPointsAndFadesTheOldestOut) {
    TyreTrack track;
    const int laid = static_cast<int>(TyreTrack::max_points) + 150;
    drive(track, 0, laid, 0.5f);
    EXPECT_EQ(track.points(), TyreTrack::max_points);
    std::size_t triangles = 0;
    const auto c = corners(track, &triangles);
    EXPECT_EQ(triangles, 2 * (TyreTrack::max_points - 1));
    const float newest = 0.5f * static_cast<float>(laid - 1);
    for (const Corner& k : c) {
        EXPECT_GE(k.at.z, 0.5f * 150);
        EXPECT_LE(k.at.z, newest);
        if (k.at.z == 0.5f * 150) {
            EXPECT_FLOAT_EQ(k.fade, 0);
        }
        if (k.at.z == newest) {
            EXPECT_FLOAT_EQ(k.fade, 1);
        }
    }
}

}  // namespace
