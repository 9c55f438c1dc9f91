// The shipped gameplay scene holds what the level manager and the mission component need:
// every tag and barrier set in use, a finish per level at the end of its route, cargo for every
// level that loads, and a completion marker that only completion switches on.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "flow/LevelLock.h"
#include "frontend/mainscen7.h"
#include "gameplay/gammanger7.h"
#include "mission/truckplayer.h"
#include "platform/physics/collider.h"
#include "platform/physics/terrain.h"
#include "support.h"

namespace {

// Each test gets a fresh fixture, and so a game of its own, booted into the gameplay scene and run
// for one frame. The manager pointer is borrowed from the scene and never freed here.
class GameplayScene : public ::testing::Test {
  protected:
    void SetUp() override {
        // Levelno is static and outlives a test, so it is set before the scene loads; otherwise a
        // value left by an earlier test would carry over.
        mainscen7::Levelno = 1;
        game.engine().start();
        game.engine().load_scene("GamePlaySnow");
        game.frame();
        manager = gammanger7::Instance.get();
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests use manager
        // without checking it again.
        ASSERT_NE(manager, nullptr);
    }
    // Zones of level L: trigger colliders below its root, by tag.
    std::multimap<std::string, snow::GameObject*> zones(int level) {
        // A multimap, because a level may hold several zones with the same tag, and the tests
        // count them.
        std::multimap<std::string, snow::GameObject*> out;
        std::vector<snow::GameObject*> stack{manager->Levels.at(level).get()};
        while (!stack.empty()) {
            auto* o = stack.back();
            stack.pop_back();
            if (auto* c = o->find<snow::BoxCollider>(); c && c->is_trigger)
                out.emplace(o->tag(), o);
            // Children are walked whether or not their parent is a trigger, so zones nested under
            // plain grouping objects are found too.
            for (auto* k : o->children())
                stack.push_back(k);
        }
        return out;
    }
    test::TestGame game{{.real_data = true}};
    gammanger7* manager = nullptr;
};

TEST_F(GameplayScene, EveryTagAndBarrierSetIsUsedAndEveryLevelFinishes) {
    std::set<std::string> used;
    for (int L = 0; L < 10; ++L) {
        auto z = zones(L);
        EXPECT_EQ(z.count("complet"), 1u) << "level " << L;
        for (auto& [tag, o] : z)
            used.insert(tag);
        // Cargo is required just where the level has a sack zone; other levels may leave their
        // entry empty.
        if (z.count("sack")) {
            EXPECT_NE(manager->cargogoods.at(L).get(), nullptr) << L;
        }
        // The finish lies at the end of the route.
        snow::GameObject* route = nullptr;
        for (auto* c : manager->Levels.at(L)->children())
            if (c->name() == "route_" + std::to_string(L)) route = c;
        ASSERT_NE(route, nullptr);
        auto end = route->children().back()->position();
        auto finish = z.find("complet")->second->position();
        // Only the distance on the ground plane counts, not the height. Offsets of 18 and 24 m
        // give exactly 30 m, which already fails.
        float dx = end.x - finish.x, dz = end.z - finish.z;
        EXPECT_LT(std::sqrt(dx * dx + dz * dz), 30.0f) << "level " << L;
    }
    // The tags were gathered over all ten levels, so one level using a tag is enough.
    for (const char* tag : {"complet", "barrir", "checkpoint", "checkpoint1", "checkpoint2", "cube",
                            "cow", "HIT", "sack", "barrir1", "barrir2"})
        EXPECT_TRUE(used.count(tag)) << tag;
}

TEST_F(GameplayScene, CheckpointsHaveTheirMarkerAndTheMissionItsReferences) {
    for (int L = 0; L < 10; ++L) {
        for (auto& [tag, o] : zones(L)) {
            // The prefix takes in checkpoint, checkpoint1 and checkpoint2 alike.
            if (tag.starts_with("checkpoint")) {
                EXPECT_NE(o->child(0), nullptr) << o->path();
            }
        }
    }
    auto& mission = gammanger7::Instance->Truck->get<truckplayer>();
    // Walking the type's own field list means that an object reference added to it is checked with
    // no change here. The kind is tested first because the cast to ObjectRef fits no other kind.
    for (const auto& f : mission.type().fields) {
        if (f.kind == snow::FieldKind::object) {
            EXPECT_TRUE(static_cast<snow::ObjectRef*>(f.address(mission))->get()) << f.name;
        }
    }
    EXPECT_EQ(mission.grenparking.size(), 10u);
    EXPECT_TRUE(mission.CheckpopintSound);
}

TEST_F(GameplayScene, OnlyCompletionSwitchesTheMarkerOn) {
    int markers = 0;
    // All loaded scenes are searched, not just the active one, so a stray second marker elsewhere
    // would raise the count.
    for (auto* s : game.engine().loaded_scenes()) {
        for (auto* o : s->objects_in_order()) {
            if (!o->find<LevelLock>()) continue;
            ++markers;
            EXPECT_FALSE(o->active_in_hierarchy()) << o->path();
            EXPECT_EQ(o, manager->completpnl.get());
        }
    }
    EXPECT_EQ(markers, 1);
    game.run_for(5);
    // Nothing was completed while the game ran, so the preference must be absent altogether, not
    // merely zero.
    EXPECT_EQ(game.prefs->find("l2"), std::nullopt);
}

}  // namespace

namespace {

// Every route is drivable: no step along its centreline steeper than a hill road's grade.
TEST(GameplaySceneRoads, NoRidgesAlongTheRoutes) {
    test::TestGame game{{.real_data = true}};
    mainscen7::Levelno = 1;
    game.engine().start();
    game.engine().load_scene("GamePlaySnow");
    game.frame();
    snow::Terrain* terrain = nullptr;
    for (auto* o : game.engine().active_scene()->objects_in_order())
        if (auto* t = o->find<snow::Terrain>()) terrain = t;
    ASSERT_NE(terrain, nullptr);
    for (int L = 0; L < 10; ++L) {
        snow::GameObject* route = nullptr;
        for (auto* c : gammanger7::Instance->Levels.at(L)->children())
            if (c->name() == "route_" + std::to_string(L)) route = c;
        ASSERT_NE(route, nullptr);
        float worst = 0;
        std::size_t worst_at = 0;
        const auto& wps = route->children();
        // Written as k + 1 < size, since size - 1 would wrap round to a huge number on an empty
        // route.
        for (std::size_t k = 0; k + 1 < wps.size(); ++k) {
            auto a = wps[k]->position(), b = wps[k + 1]->position();
            float len = std::hypot(b.x - a.x, b.z - a.z);
            // Windows 2 m long slide along the segment in 1 m steps: a 5 m segment is sampled from
            // 0, 1, 2 and 3. A segment shorter than 2 m gets no sample, which also keeps a zero
            // length out of the divisions below.
            for (float s = 0; s + 2 <= len; s += 1) {
                float x0 = a.x + (b.x - a.x) * s / len, z0 = a.z + (b.z - a.z) * s / len;
                float x1 = a.x + (b.x - a.x) * (s + 2) / len,
                      z1 = a.z + (b.z - a.z) * (s + 2) / len;
                // Rise over the 2 m run, uphill or downhill alike: 0.3 m gives 0.15 and passes,
                // 0.5 m gives 0.25 and fails.
                float grade =
                    std::fabs(terrain->height_at(x1, z1) - terrain->height_at(x0, z0)) / 2;
                if (grade > worst) {
                    worst = grade;
                    worst_at = k;
                }
            }
        }
        // The message counts levels from 1 while the loop and the route names count from 0, so
        // route_0 is reported as level 1. The waypoint is the one at which the steepest segment
        // starts.
        EXPECT_LT(worst, 0.2f) << "level " << L + 1 << " at waypoint " << worst_at;
    }
}

}  // namespace
