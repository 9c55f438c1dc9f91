// Rays against the terrain are read from its heights (the wheel rays' shortcut past Bullet's
// heightfield walk): every answer must be Bullet's own, to the bit, or the truck would drive
// another line. The reference is Bullet's ray test on a heightfield made as the world makes
// its ground.
#include <gtest/gtest.h>

#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/physics/physics.h"
#include "platform/physics/terrain.h"
#include "support.h"

namespace {

using snow::Vec3;

// Bullet's heightfield over the terrain's heights, placed as the physics world places it.
class BulletGround {
  public:
    // Bullet keeps a pointer to the height samples instead of copying them, so the terrain must
    // outlive this object and its samples must stay in place.
    explicit BulletGround(snow::Terrain& t) {
        const std::vector<float>& h = t.heights();
        const int n = t.samples_per_side();
        // A perfectly flat terrain has equal lowest and highest samples; the extra centimetre
        // keeps the shape's height range from being empty.
        const float lo = t.min_height(), hi = std::max(t.max_height(), lo + 0.01f);
        // The 1 makes y the up axis. The last argument picks the diagonal that splits each cell,
        // so changing it would give other triangles and other normals.
        shape_ = std::make_unique<btHeightfieldTerrainShape>(n, n, h.data(), lo, hi, 1, false);
        shape_->setLocalScaling(btVector3(t.cell_size(), 1, t.cell_size()));
        shape_->buildAccelerator();
        const Vec3 p = t.game_object().position();
        object_.setCollisionShape(shape_.get());
        // Bullet centres a heightfield on the middle of its height range, so the origin is raised
        // by that middle. With heights from -2 to 10 on an object at y -3, the origin goes to 1;
        // the top sample lies 6 above it, at 7, which is -3 + 10.
        object_.setWorldTransform(
            btTransform(btMatrix3x3::getIdentity(), btVector3(p.x, p.y + (lo + hi) * 0.5f, p.z)));
    }

    // Tests this one object directly, with no world or broadphase around it. The point is
    // interpolated from the fraction, and the hit object is left unset because the reference has
    // none to name.
    std::optional<snow::RayHit> raycast(const Vec3& from, const Vec3& to) {
        const btVector3 a(from.x, from.y, from.z), b(to.x, to.y, to.z);
        btCollisionWorld::ClosestRayResultCallback hit(a, b);
        btCollisionWorld::rayTestSingle(btTransform(btMatrix3x3::getIdentity(), a),
                                        btTransform(btMatrix3x3::getIdentity(), b), &object_,
                                        shape_.get(), object_.getWorldTransform(), hit);
        if (!hit.hasHit()) return std::nullopt;
        const btVector3 n = hit.m_hitNormalWorld.normalized();
        const btVector3 p = a.lerp(b, hit.m_closestHitFraction);
        return snow::RayHit{{p.x(), p.y(), p.z()}, {n.x(), n.y(), n.z()}, hit.m_closestHitFraction};
    }

  private:
    // Declared before object_ and so destroyed after it: object_ holds only a raw pointer to this
    // shape.
    std::unique_ptr<btHeightfieldTerrainShape> shape_;
    btCollisionObject object_;
};

// A deterministic scatter.
class Scatter {
  public:
    // A linear congruential step that relies on unsigned wrap-around. The top 24 bits are taken,
    // as the low ones repeat quickly and 24 bits fit a float exactly. Half of that range gives u =
    // 0.5, so next(-200, 280) returns 40.
    float next(float lo, float hi) {
        state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
        auto u = static_cast<float>(state_ >> 40) / static_cast<float>(1ull << 24);
        return lo + (hi - lo) * u;
    }

  private:
    // The fixed seed gives the same rays on every run, so a failing ray's number is enough to find
    // it again.
    std::uint64_t state_ = 2024;
};

// Nine significant digits tell any two different floats apart, so comparing these strings is
// strict and still gives a readable failure.
std::string describe(const std::optional<snow::RayHit>& h) {
    if (!h) return "no hit";
    char out[160];
    std::snprintf(out, sizeof out, "fraction %.9g normal (%.9g %.9g %.9g)", h->fraction,
                  h->normal.x, h->normal.y, h->normal.z);
    return out;
}

TEST(GroundRays, EveryHitIsBulletsToTheBit) {
    test::TestGame game;
    // Cells of 4 m (as the game's), hills, and a road whose flat triangles give normals with
    // zero components; the square is off the origin.
    game.show(test::scene_json("s", R"([{"name": "map", "position": [40, -3, -25], "components": [
        {"type": "Terrain", "size": 512, "resolution": 129, "height": 35, "seed": 7,
         "flatten": [{"width": 10, "shoulder": 14, "points": [-200, -30, 0, 10, 200, 40]}]}]}])"));
    auto& terrain = game.component<snow::Terrain>("map");
    game.frame(1.0 / 50);
    auto& world = game.engine().physics();
    BulletGround bullet(terrain);
    const float cell = terrain.cell_size();
    // One stream feeds all the kinds in turn, so an extra draw in one kind changes every ray after
    // it.
    Scatter r;

    struct Kind {
        const char* name;
        std::function<std::pair<Vec3, Vec3>()> ray;
    };
    auto ground = [&](float x, float z) { return terrain.height_at(x, z); };
    const Kind kinds[] = {
        {"wheel rays: a metre down, a little tilted",
         [&] {
             // The square is 512 m wide around (40, -25), so x runs from -216 to 296 and z from
             // -281 to 231. These ranges stay at least 11 m inside it.
             float x = r.next(-200, 280), z = r.next(-270, 220);
             Vec3 from{x, ground(x, z) + r.next(0.1f, 1.0f), z};
             return std::pair{from,
                              from + Vec3{r.next(-0.15f, 0.15f), -1.05f, r.next(-0.15f, 0.15f)}};
         }},
        {"starting on a line of the grid, either way along it",
         [&] {
             // The casts cut the draw down to a whole grid line: 10.7 becomes 10, and x = -216 +
             // 40 = -176.
             float x = 40 - 256 + cell * static_cast<float>(static_cast<int>(r.next(10, 118)));
             float z = r.next(-270, 220);
             Vec3 from{x, ground(x, z) + 0.5f, z};
             float dx = r.next(0, 1) < 0.5f ? -0.3f : 0.3f;
             return std::pair{from, from + Vec3{dx, -1.2f, r.next(-0.3f, 0.3f)}};
         }},
        {"straight down on a corner of the grid",
         [&] {
             float x = 40 - 256 + cell * static_cast<float>(static_cast<int>(r.next(1, 127)));
             float z = -25 - 256 + cell * static_cast<float>(static_cast<int>(r.next(1, 127)));
             Vec3 from{x, ground(x, z) + 2, z};
             // Several triangles meet at a corner, and whichever one answers decides the normal,
             // so ties must be settled as Bullet settles them.
             return std::pair{from, from - Vec3{0, 4, 0}};
         }},
        {"slanting across a few cells",
         [&] {
             float x = r.next(-200, 280), z = r.next(-270, 220);
             Vec3 from{x, ground(x, z) + r.next(0.5f, 6.0f), z};
             // Up to 30 m along each axis, or seven and a half cells.
             return std::pair{from, from + Vec3{r.next(-30, 30), -8, r.next(-30, 30)}};
         }},
        {"nearly level, grazing the slopes",
         [&] {
             float x = r.next(-200, 280), z = r.next(-270, 220);
             Vec3 from{x, ground(x, z) + 0.2f, z};
             return std::pair{from, from + Vec3{r.next(-40, 40), -0.5f, r.next(-40, 40)}};
         }},
        {"long rays, beyond the cell walk",
         [&] {
             Vec3 from{r.next(-200, 280), 60, r.next(-270, 220)};
             // Both ends are drawn separately, so a ray can span up to 480 m in x, which is 120
             // cells.
             return std::pair{from, Vec3{r.next(-200, 280), -40, r.next(-270, 220)}};
         }},
        {"from below the ground, up",
         [&] {
             float x = r.next(-200, 280), z = r.next(-270, 220);
             // Starts half a metre under the surface and ends a metre above the starting point's
             // ground, meeting the triangles from behind.
             Vec3 from{x, ground(x, z) - 0.5f, z};
             return std::pair{from, from + Vec3{r.next(-1, 1), 1.5f, r.next(-1, 1)}};
         }},
        {"from outside the square, in and out",
         [&] {
             // The edge is at x = -216, so some rays start outside and some already over the
             // ground. From -260, a reach of 80 ends inside at -180, while a reach of 10 never
             // gets there.
             Vec3 from{r.next(-260, -200), 20, r.next(-300, 250)};
             return std::pair{from, from + Vec3{r.next(0, 80), -30, r.next(-20, 20)}};
         }},
        {"shorter than Bullet looks at",
         [&] {
             float x = r.next(-200, 280), z = r.next(-270, 220);
             // The ray is 0.05 mm long and starts 0.02 mm up, so float rounding weighs heavily on
             // the result.
             Vec3 from{x, ground(x, z) + 0.00002f, z};
             return std::pair{from, from - Vec3{0, 0.00005f, 0}};
         }},
    };
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.name);
        int hits = 0;
        for (int i = 0; i < 3000; ++i) {
            auto [from, to] = k.ray();
            auto ours = world.raycast(from, to);
            auto theirs = bullet.raycast(from, to);
            const std::string where = "ray " + std::to_string(i) + " from (" +
                                      std::to_string(from.x) + ", " + std::to_string(from.y) +
                                      ", " + std::to_string(from.z) + ")";
            // Fatal, so the first difference ends the test. It also proves that both sides hit or
            // both missed, which makes reading theirs below valid.
            ASSERT_EQ(describe(ours), describe(theirs)) << where;
            if (!ours) continue;
            ++hits;
            // To the bit, the signs of zeros too.
            EXPECT_EQ(std::memcmp(&ours->fraction, &theirs->fraction, sizeof(float)), 0) << where;
            EXPECT_EQ(std::memcmp(&ours->normal, &theirs->normal, sizeof(Vec3)), 0) << where;
            EXPECT_EQ(std::memcmp(&ours->point, &theirs->point, sizeof(Vec3)), 0) << where;
            EXPECT_EQ(ours->object, &game.object("map"));
        }
        // Without this, a kind whose rays all missed would pass without comparing a single hit.
        EXPECT_GT(hits, 0);
    }
}

}  // namespace
