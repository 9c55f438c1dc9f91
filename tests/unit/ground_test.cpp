// The world's shortcuts past Bullet's work on the ground: rays and the camera's ball read from
// the terrain's heights instead of Bullet's heightfield walk and sweep, and a body's boxes left
// out of Bullet's test against the ground's triangles while they ride clear above them. Every
// ray and body must be Bullet's own, to the bit, or the truck would drive another line (the
// ball, which moves nothing, within Bullet's millimetre): the reference is Bullet alone, set up
// as the world sets it up (tests/support/bare_bullet.h).
#include <gtest/gtest.h>

#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "bare_bullet.h"
#include "platform/physics/physics.h"
#include "platform/physics/rigidbody.h"
#include "platform/physics/terrain.h"
#include "support.h"

namespace {

using snow::Vec3;

// The same to the bit, the signs of zeros too.
bool same_bits(float a, float b) {
    return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
}
bool same_bits(const Vec3& a, const Vec3& b) {
    return same_bits(a.x, b.x) && same_bits(a.y, b.y) && same_bits(a.z, b.z);
}
bool same_bits(const snow::Quat& a, const snow::Quat& b) {
    return same_bits(a.x, b.x) && same_bits(a.y, b.y) && same_bits(a.z, b.z) && same_bits(a.w, b.w);
}

// Bullet's heightfield over the terrain's heights, placed as the physics world places it.
class BulletGround {
  public:
    explicit BulletGround(snow::Terrain& t) {
        const std::vector<float>& h = t.heights();
        const int n = t.samples_per_side();
        const float lo = t.min_height(), hi = std::max(t.max_height(), lo + 0.01f);
        shape_ = std::make_unique<btHeightfieldTerrainShape>(n, n, h.data(), lo, hi, 1, false);
        shape_->setLocalScaling(btVector3(t.cell_size(), 1, t.cell_size()));
        shape_->buildAccelerator();
        const Vec3 p = t.game_object().position();
        object_.setCollisionShape(shape_.get());
        object_.setWorldTransform(
            btTransform(btMatrix3x3::getIdentity(), btVector3(p.x, p.y + (lo + hi) * 0.5f, p.z)));
    }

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

    // Bullet's convex cast of a ball, as the world made it before it read the ball's way from
    // the heights.
    std::optional<snow::RayHit> sphere_cast(const Vec3& from, const Vec3& to, float radius) {
        const btVector3 a(from.x, from.y, from.z), b(to.x, to.y, to.z);
        btSphereShape ball(radius);
        btCollisionWorld::ClosestConvexResultCallback hit(a, b);
        btCollisionWorld::objectQuerySingle(&ball, btTransform(btMatrix3x3::getIdentity(), a),
                                            btTransform(btMatrix3x3::getIdentity(), b), &object_,
                                            shape_.get(), object_.getWorldTransform(), hit, 0);
        if (!hit.hasHit()) return std::nullopt;
        const btVector3 n = hit.m_hitNormalWorld.normalized();
        const btVector3 p = a.lerp(b, hit.m_closestHitFraction);
        return snow::RayHit{{p.x(), p.y(), p.z()}, {n.x(), n.y(), n.z()}, hit.m_closestHitFraction};
    }

  private:
    std::unique_ptr<btHeightfieldTerrainShape> shape_;
    btCollisionObject object_;
};

// A deterministic scatter.
class Scatter {
  public:
    float next(float lo, float hi) {
        state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
        auto u = static_cast<float>(state_ >> 40) / static_cast<float>(1ull << 24);
        return lo + (hi - lo) * u;
    }

  private:
    std::uint64_t state_ = 2024;
};

std::string describe(const std::optional<snow::RayHit>& h) {
    if (!h) return "no hit";
    char out[160];
    std::snprintf(out, sizeof out, "fraction %.9g normal (%.9g %.9g %.9g)", h->fraction,
                  h->normal.x, h->normal.y, h->normal.z);
    return out;
}

// Cells of 4 m (as the game's), hills, and a road whose flat triangles give normals with
// zero components; the square is off the origin.
constexpr const char* hills_and_a_road =
    R"([{"name": "map", "position": [40, -3, -25], "components": [
    {"type": "Terrain", "size": 512, "resolution": 129, "height": 35, "seed": 7,
     "flatten": [{"width": 10, "shoulder": 14, "points": [-200, -30, 0, 10, 200, 40]}]}]}])";

TEST(GroundRays, EveryHitIsBulletsToTheBit) {
    test::TestGame game;
    game.show(test::scene_json("s", hills_and_a_road));
    auto& terrain = game.component<snow::Terrain>("map");
    game.frame(1.0 / 50);
    auto& world = game.engine().physics();
    BulletGround bullet(terrain);
    const float cell = terrain.cell_size();
    Scatter r;

    struct Kind {
        const char* name;
        std::function<std::pair<Vec3, Vec3>()> ray;
    };
    auto ground = [&](float x, float z) { return terrain.height_at(x, z); };
    const Kind kinds[] = {
        {"wheel rays: a metre down, a little tilted",
         [&] {
             float x = r.next(-200, 280), z = r.next(-270, 220);
             Vec3 from{x, ground(x, z) + r.next(0.1f, 1.0f), z};
             return std::pair{from,
                              from + Vec3{r.next(-0.15f, 0.15f), -1.05f, r.next(-0.15f, 0.15f)}};
         }},
        {"starting on a line of the grid, either way along it",
         [&] {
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
             return std::pair{from, from - Vec3{0, 4, 0}};
         }},
        {"slanting across a few cells",
         [&] {
             float x = r.next(-200, 280), z = r.next(-270, 220);
             Vec3 from{x, ground(x, z) + r.next(0.5f, 6.0f), z};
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
             return std::pair{from, Vec3{r.next(-200, 280), -40, r.next(-270, 220)}};
         }},
        {"from below the ground, up",
         [&] {
             float x = r.next(-200, 280), z = r.next(-270, 220);
             Vec3 from{x, ground(x, z) - 0.5f, z};
             return std::pair{from, from + Vec3{r.next(-1, 1), 1.5f, r.next(-1, 1)}};
         }},
        {"from outside the square, in and out",
         [&] {
             Vec3 from{r.next(-260, -200), 20, r.next(-300, 250)};
             return std::pair{from, from + Vec3{r.next(0, 80), -30, r.next(-20, 20)}};
         }},
        {"shorter than Bullet looks at",
         [&] {
             float x = r.next(-200, 280), z = r.next(-270, 220);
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
            ASSERT_EQ(describe(ours), describe(theirs)) << where;
            if (!ours) continue;
            ++hits;
            EXPECT_TRUE(same_bits(ours->fraction, theirs->fraction)) << where;
            EXPECT_TRUE(same_bits(ours->normal, theirs->normal)) << where;
            EXPECT_TRUE(same_bits(ours->point, theirs->point)) << where;
            EXPECT_EQ(ours->object, &game.object("map"));
        }
        EXPECT_GT(hits, 0);
    }
}

// The camera's ball along its sight line touches the ground where Bullet's convex cast has it
// touch: the ball's place is not Bullet's to the bit (Bullet advances on it until within its
// millimetre), so each answer is held between Bullet's for a ball a little larger and a
// little smaller, which brackets the touch whatever way the ball meets the triangles.
TEST(GroundBalls, EveryTouchIsBulletsWithinAMillimetre) {
    test::TestGame game;
    game.show(test::scene_json("s", hills_and_a_road));
    auto& terrain = game.component<snow::Terrain>("map");
    game.frame(1.0 / 50);
    auto& world = game.engine().physics();
    BulletGround bullet(terrain);
    const float cell = terrain.cell_size();
    Scatter r;
    auto ground = [&](float x, float z) { return terrain.height_at(x, z); };

    struct Kind {
        const char* name;
        float radius;
        std::function<std::pair<Vec3, Vec3>()> sweep;
    };
    const Kind kinds[] = {
        {"the camera's sight line: from above the truck back and up", 0.6f,
         [&] {
             float x = r.next(-200, 280), z = r.next(-270, 220);
             Vec3 from{x, ground(x, z) + 2.2f, z};
             return std::pair{from, from + Vec3{r.next(-9, 9), r.next(-1, 4), r.next(-9, 9)}};
         }},
        {"low along the slopes, grazing", 0.6f,
         [&] {
             float x = r.next(-200, 280), z = r.next(-270, 220);
             Vec3 from{x, ground(x, z) + r.next(0.5f, 1.5f), z};
             return std::pair{from, from + Vec3{r.next(-20, 20), r.next(-1, 1), r.next(-20, 20)}};
         }},
        {"down on a corner or an edge of the grid, some stopping short", 0.4f,
         [&] {
             float x = 40 - 256 + cell * static_cast<float>(static_cast<int>(r.next(1, 127)));
             float z = -25 - 256 + cell * r.next(1, 127);
             Vec3 from{x, ground(x, z) + 3, z};
             return std::pair{from, from - Vec3{0, r.next(1, 5), 0}};
         }},
        {"touching at the start, moving in or away", 0.6f,
         [&] {
             float x = r.next(-200, 280), z = r.next(-270, 220);
             Vec3 from{x, ground(x, z) + r.next(0.1f, 0.55f), z};
             return std::pair{from, from + Vec3{r.next(-3, 3), r.next(-2, 2), r.next(-3, 3)}};
         }},
        {"a large ball across many cells", 3.0f,
         [&] {
             float x = r.next(-200, 280), z = r.next(-270, 220);
             Vec3 from{x, ground(x, z) + 6, z};
             return std::pair{from, from + Vec3{r.next(-30, 30), -6, r.next(-30, 30)}};
         }},
        {"from outside the square, in and out", 0.6f,
         [&] {
             Vec3 from{r.next(-260, -205), 10, r.next(-300, 250)};
             return std::pair{from, from + Vec3{r.next(0, 40), -15, r.next(-20, 20)}};
         }},
    };
    constexpr float slack = 0.002f;  // m, Bullet's millimetre and its rounding
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.name);
        int hits = 0, misses = 0;
        for (int i = 0; i < 2000; ++i) {
            auto [from, to] = k.sweep();
            const std::string where = "sweep " + std::to_string(i) + " from (" +
                                      std::to_string(from.x) + ", " + std::to_string(from.y) +
                                      ", " + std::to_string(from.z) + ")";
            auto ours = world.sphere_cast(from, to, k.radius);
            auto larger = bullet.sphere_cast(from, to, k.radius + slack);
            auto smaller = bullet.sphere_cast(from, to, k.radius - slack);
            const float length = (to - from).length();
            const auto at = [&](const std::optional<snow::RayHit>& h) {
                return h ? h->fraction * length : length;
            };
            // As far as the larger ball goes and no further than the smaller, both within the
            // millimetre a second's rounding makes of Bullet's fractions.
            EXPECT_GE(at(ours), at(larger) - slack) << where;
            EXPECT_LE(at(ours), at(smaller) + slack) << where;
            if (!ours) {
                ++misses;
                continue;
            }
            ++hits;
            EXPECT_EQ(ours->object, &game.object("map"));
            // Turned away from the ground it touches, as Bullet's.
            auto same = bullet.sphere_cast(from, to, k.radius);
            if (same && std::fabs(same->fraction - ours->fraction) * length < slack) {
                EXPECT_GT(ours->normal.dot(same->normal), 0.98f) << where;
            }
        }
        EXPECT_GT(hits, 0);
        EXPECT_GT(misses, 0);
    }
}

// Boxes dropped on the hills fall, slide and come to rest exactly as in Bullet alone, step by
// step to the bit, whatever their size, turn and slope, and so does one thrown up off the
// ground it rests on: the world leaves a box out of Bullet's test against the ground only when
// that test would change nothing.
TEST(GroundContacts, BodiesMoveAsInBulletAlone) {
    struct Case {
        std::string name;
        Vec3 at;            // x and z, and the height of the drop above the ground
        Vec3 size;          // of the box
        float yaw, roll;    // degrees
        int throw_at = -1;  // the step at which it is thrown up, if it is
    };
    std::vector<Case> cases = {
        {"a crate on a slope", {-60, 1.5f, 40}, {1, 1, 1}, 0, 0},
        {"a long beam across the cells, turned", {35, 3, -80}, {0.4f, 0.4f, 11}, 45, 0},
        {"a flat slab, tilted", {100, 0.4f, 100}, {6, 0.3f, 5}, 20, 30},
        {"a tall post falling over", {-120, 0.2f, -30}, {0.5f, 6, 0.5f}, 0, 10},
        {"a block from high up", {10, 25, 140}, {2, 2, 2}, 70, 0},
        {"a crate on the road, thrown up as it rests", {0, 0.5f, 20}, {1.5f, 1, 1.5f}, 0, 0, 150},
    };
    Scatter r;
    for (int i = 0; i < 30; ++i)
        cases.push_back({"dropped at random " + std::to_string(i),
                         {r.next(-180, 180), r.next(0, 4), r.next(-180, 180)},
                         {r.next(0.3f, 8), r.next(0.3f, 3), r.next(0.3f, 8)},
                         r.next(0, 360),
                         r.next(-40, 40)});
    auto num = [](float v) { return std::to_string(v); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TestGame game;
        game.show(test::scene_json("s", R"([{"name": "map", "position": [5, 1, -5], "components": [
            {"type": "Terrain", "size": 400, "resolution": 101, "height": 30, "seed": 3,
             "flatten": [{"width": 12, "shoulder": 8, "points": [-5, -150, -5, 150]}]}]},
            {"name": "box", "components": [{"type": "Rigidbody", "mass": 200, "angular_drag": 0},
             {"type": "BoxCollider", "size": [)" +
                                            num(c.size.x) + ", " + num(c.size.y) + ", " +
                                            num(c.size.z) + "]}]}]"));
        auto& terrain = game.component<snow::Terrain>("map");
        auto& box = game.object("box");
        const float reach = c.size.length() * 0.5f;
        box.set_position({c.at.x, terrain.height_at(c.at.x, c.at.z) + reach + c.at.y, c.at.z});
        box.set_rotation(snow::Quat::euler({0, c.yaw, c.roll}));
        bench::BareBullet bullet(game.engine());
        auto& rb = game.component<snow::Rigidbody>("box");
        btRigidBody& theirs = *bullet.body_of(rb);
        for (int i = 0; i < 300; ++i) {
            if (i == c.throw_at) {
                rb.set_velocity({0, 6, 0});
                theirs.setLinearVelocity(btVector3(0, 6, 0));
                theirs.activate(true);
            }
            game.frame(0.02);
            bullet.step(0.02);
            const btTransform& t = theirs.getWorldTransform();
            const btQuaternion q = t.getRotation();
            const Vec3 at{t.getOrigin().x(), t.getOrigin().y(), t.getOrigin().z()};
            const snow::Quat turn = snow::Quat{q.x(), q.y(), q.z(), q.w()}.normalized();
            const Vec3 ours = box.position();
            const snow::Quat our_turn = box.rotation();  // kept normalised, as objects keep them
            ASSERT_TRUE(same_bits(ours, at))
                << "step " << i << ": " << ours.y << " against " << at.y;
            ASSERT_TRUE(same_bits(our_turn, turn)) << "step " << i;
        }
        // It came to rest on the ground.
        EXPECT_LT(box.position().y - terrain.height_at(box.position().x, box.position().z),
                  reach + 0.05f);
    }
}

}  // namespace
