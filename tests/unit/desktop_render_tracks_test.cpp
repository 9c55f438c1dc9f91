// Tyre tracks as the renderer keeps them: points along the way, strips broken where the tyre
// left the ground, started over where the truck jumped, the oldest dropped. Needs no display.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "platform/desktop/render_tracks.h"

namespace {

using snow::Vec3;
using snow::desktop::TyreTrack;

// The corners mesh() gives, as x, z and fade.
struct Corner {
    float x, z, fade;
};
std::vector<Corner> corners(const TyreTrack& track, std::size_t* triangles) {
    std::vector<float> v;
    *triangles = track.mesh(v);
    EXPECT_EQ(v.size(), *triangles * 3 * TyreTrack::vertex_floats);
    std::vector<Corner> out;
    for (std::size_t i = 0; i + TyreTrack::vertex_floats <= v.size(); i += TyreTrack::vertex_floats)
        out.push_back({v[i], v[i + 2], v[i + 3]});
    return out;
}

TEST(TyreTracks, AStraightDriveLaysAStripAsWideAsTheTyreFadingToTheOldEnd) {
    TyreTrack track;
    // 10 m along +z, a frame every 25 cm: a point kept every other frame, once `spacing` on.
    for (int i = 0; i <= 40; ++i)
        track.touch({1, 2, 0.25f * static_cast<float>(i)}, true);
    EXPECT_EQ(track.points(), 21u);  // 0, 0.5, ..., 10.0
    std::size_t triangles = 0;
    const auto c = corners(track, &triangles);
    EXPECT_EQ(triangles, 2 * 20u);
    float newest = 0, oldest = 1;
    for (const Corner& k : c) {
        EXPECT_NEAR(std::fabs(k.x - 1), TyreTrack::half_width, 1e-5f);
        newest = std::max(newest, k.fade);
        oldest = std::min(oldest, k.fade);
    }
    EXPECT_FLOAT_EQ(newest, 1);
    EXPECT_FLOAT_EQ(oldest, 0);
    std::vector<float> v;
    track.mesh(v);
    EXPECT_NEAR(v[1], 2 + TyreTrack::lift, 1e-5f);  // on the ground, a little above
}

TEST(TyreTracks, LeavingTheGroundBreaksTheStripAndAJumpStartsOver) {
    TyreTrack track;
    for (int i = 0; i < 10; ++i)
        track.touch({0, 0, 0.5f * static_cast<float>(i)}, true);
    track.touch({0, 0, 5.0f}, false);  // over a bump: nothing laid
    track.touch({0, 0, 5.5f}, false);
    for (int i = 0; i < 5; ++i)
        track.touch({0, 0, 6 + 0.5f * static_cast<float>(i)}, true);
    EXPECT_EQ(track.points(), 15u);
    std::size_t triangles = 0;
    const auto c = corners(track, &triangles);
    EXPECT_EQ(triangles, 2 * (9u + 4u));  // no quad over the gap from 4.5 to 6
    for (std::size_t i = 0; i < c.size(); i += 3) {
        const float lo = std::min({c[i].z, c[i + 1].z, c[i + 2].z});
        const float hi = std::max({c[i].z, c[i + 1].z, c[i + 2].z});
        EXPECT_FALSE(lo < 5 && hi > 5.5f) << "a triangle spans the jump " << lo << ".." << hi;
    }

    // Placed back at the start: the old tracks go.
    track.touch({100, 0, 0}, true);
    EXPECT_EQ(track.points(), 1u);
    track.touch({100, 0, 0.5f}, true);
    corners(track, &triangles);
    EXPECT_EQ(triangles, 2u);

    // Nonsense from the physics lays nothing.
    track.touch({NAN, 0, 1}, true);
    EXPECT_EQ(track.points(), 2u);
}

TEST(TyreTracks, KeepsTheNewestPointsOnly) {
    TyreTrack track;
    const std::size_t laid = TyreTrack::max_points + 150;
    for (std::size_t i = 0; i < laid; ++i)
        track.touch({0, 0, 0.5f * static_cast<float>(i)}, true);
    EXPECT_EQ(track.points(), TyreTrack::max_points);
    std::size_t triangles = 0;
    const auto c = corners(track, &triangles);
    EXPECT_EQ(triangles, 2 * (TyreTrack::max_points - 1));
    float first = 1e9f, last = 0;
    for (const Corner& k : c) {
        first = std::min(first, k.z);
        last = std::max(last, k.z);
        // The newest end is the darkest.
        if (k.z == 0.5f * static_cast<float>(laid - 1)) {
            EXPECT_FLOAT_EQ(k.fade, 1);
        }
    }
    EXPECT_FLOAT_EQ(first, 0.5f * 150);
    EXPECT_FLOAT_EQ(last, 0.5f * static_cast<float>(laid - 1));
}

}  // namespace
