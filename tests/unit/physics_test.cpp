// The physics world: drag, trigger entries, ignored pairs, placements by game code, bodies
// leaving with their objects, and the generated terrain.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "platform/physics/collider.h"
#include "platform/physics/rigidbody.h"
#include "platform/physics/terrain.h"
#include "support.h"

namespace {

using snow::BoxCollider;
using snow::Rigidbody;
using snow::Vec3;

constexpr double step = 0.02;  // one fixed step per frame

std::vector<std::string>& entries() {
    static std::vector<std::string> e;
    return e;
}

// Notes the zones its object's body enters; may switch a zone off when it does.
class Entries : public snow::Component {
public:
    static constexpr const char* type_name = "Entries";
    static void describe(snow::Schema<Entries>& s) { s.field("disable", &Entries::disable); }
    void on_trigger_enter(BoxCollider& zone) override {
        entries().push_back(zone.game_object().name());
        if (snow::GameObject* o = disable.get()) o->get<BoxCollider>().set_enabled(false);
    }
    snow::ObjectRef disable;
};

void add_types(snow::ComponentTypes& t) {
    t.add<Entries>();
}

std::vector<std::string> contact_zones(test::TestGame& game) {
    std::vector<std::string> out;
    for (auto& e : game.events("contact"))
        out.push_back(e["zone"]);
    return out;
}

void run(test::TestGame& game, double seconds) {
    game.run_for(seconds, step);
}

TEST(Physics, DragScalesVelocityEachStep) {
    struct Case {
        float drag;
        std::function<void(float)> check;  // the speed after three seconds
    };
    const Case cases[] = {
        {5.5f, [](float v) { EXPECT_LT(v, 0.5f); }},
        {0.01f, [](float v) { EXPECT_GT(v, 19.0f); }},
        {0.0f, [](float v) { EXPECT_NEAR(v, 20.0f, 1e-3f); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.drag);
        test::TestGame game;
        game.show(test::scene_json("s", R"([{"name": "b", "components": [
            {"type": "Rigidbody", "use_gravity": false}, {"type": "BoxCollider"}]}])"));
        auto& rb = game.component<Rigidbody>("b");
        // Set before the body is in the world: it starts with them.
        rb.set_drag(c.drag);
        rb.set_velocity({20, 0, 0});
        run(game, 3);
        double expected = 20 / std::pow(1 + c.drag * step, 150);
        EXPECT_NEAR(rb.speed(), expected, 1e-3 + 1e-3 * expected);
        EXPECT_NEAR(rb.velocity().x, rb.speed(), 1e-5f);
        c.check(rb.speed());
        EXPECT_FLOAT_EQ(rb.drag(), c.drag);
        auto drags = game.events("drag");
        ASSERT_EQ(drags.size(), 1u);
        EXPECT_EQ(drags[0]["obj"], "b");
        EXPECT_FLOAT_EQ(drags[0]["value"].get<float>(), c.drag);
    }
}

// A body moving along x through zone "a" at x = 0 (and "b", where the case puts it).
TEST(Physics, TriggerEntries) {
    struct Case {
        const char* name;
        float b_x;
        const char* disable;  // what the body's handler switches off on an entry
        std::function<void(test::TestGame&, Rigidbody&)> script;
        std::vector<std::string> expected;
    };
    auto through = [](test::TestGame& g, Rigidbody& rb) {
        rb.set_velocity({4, 0, 0});
        run(g, 3);
    };
    const Case cases[] = {
        {"once per entry", 100, nullptr, through, {"a"}},
        {"staying inside reports nothing",
         100,
         nullptr,
         [](test::TestGame& g, Rigidbody& rb) {
             rb.set_velocity({3, 0, 0});
             run(g, 2);
             rb.set_velocity({0, 0, 0});
             run(g, 3);
         },
         {"a"}},
        {"leaving and entering again reports again",
         100,
         nullptr,
         [&](test::TestGame& g, Rigidbody& rb) {
             through(g, rb);
             rb.set_velocity({-4, 0, 0});
             run(g, 3);
         },
         {"a", "a"}},
        {"a disabled collider is silent",
         100,
         nullptr,
         [&](test::TestGame& g, Rigidbody& rb) {
             g.component<BoxCollider>("a").set_enabled(false);
             through(g, rb);
         },
         {}},
        {"a deactivated zone is silent",
         100,
         nullptr,
         [&](test::TestGame& g, Rigidbody& rb) {
             g.object("a").set_active(false);
             through(g, rb);
         },
         {}},
        {"a zone enabled again around the body reports again",
         100,
         nullptr,
         [](test::TestGame& g, Rigidbody& rb) {
             rb.set_velocity({3, 0, 0});
             run(g, 2);
             rb.set_velocity({0, 0, 0});
             g.component<BoxCollider>("a").set_enabled(false);
             run(g, 0.5);
             g.component<BoxCollider>("a").set_enabled(true);
             run(g, 0.5);
         },
         {"a", "a"}},
        {"a zone switched on around a sleeping body reports",
         100,
         nullptr,
         [](test::TestGame& g, Rigidbody& rb) {
             g.component<BoxCollider>("a").set_enabled(false);
             rb.set_velocity({3, 0, 0});
             run(g, 2);
             rb.set_velocity({0, 0, 0});
             run(g, 4);  // long enough to fall asleep
             g.component<BoxCollider>("a").set_enabled(true);
             run(g, 0.5);
         },
         {"a"}},
        {"zones entered in one step, in order", 0, nullptr, through, {"a", "b"}},
        {"a zone switched off by an earlier entry of the step stays silent",
         0,
         "b",
         through,
         {"a"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        entries().clear();
        test::TestGame game({.types = add_types});
        std::string disable = c.disable ? std::string(R"(", "disable": ")") + c.disable : "";
        game.show(test::scene_json("s", R"([
            {"name": "truck", "position": [-6, 0, 0], "components": [
                {"type": "Rigidbody", "use_gravity": false}, {"type": "BoxCollider"},
                {"type": "Entries)" + disable +
                                            R"("}]},
            {"name": "a", "tag": "Checkpoint", "components": [
                {"type": "BoxCollider", "is_trigger": true, "size": [2, 4, 4]}]},
            {"name": "b", "tag": "Finish", "position": [)" +
                                            std::to_string(c.b_x) + R"(, 0, 0],
             "components": [{"type": "BoxCollider", "is_trigger": true, "size": [2, 4, 4]}]}])"));
        game.frame(step);
        c.script(game, game.component<Rigidbody>("truck"));
        EXPECT_EQ(contact_zones(game), c.expected);
        EXPECT_EQ(entries(), c.expected);  // what the trace shows is what was delivered
        for (auto& e : game.events("contact")) {
            EXPECT_EQ(e["obj"], "truck");
            EXPECT_EQ(e["tag"], e["zone"] == "a" ? "Checkpoint" : "Finish");
        }
    }
}

TEST(Physics, EnableCallsOnCollidersAreTraced) {
    test::TestGame game;
    game.show(test::scene_json("s", R"([{"name": "z", "components": [
        {"type": "BoxCollider", "is_trigger": true}]}])"));
    auto& z = game.component<BoxCollider>("z");
    z.set_enabled(false);
    z.set_enabled(false);
    z.set_enabled(true);
    auto ev = game.events("collider");
    ASSERT_EQ(ev.size(), 3u);
    EXPECT_EQ(ev[0]["obj"], "z");
    EXPECT_EQ(ev[1]["enabled"], false);
    EXPECT_EQ(ev[2]["enabled"], true);
}

// A box dropped from 3 m onto a static floor whose top is at y = 0.5.
TEST(Physics, IgnoredPairsPassThrough) {
    struct Case {
        const char* name;
        std::function<void(test::TestGame&, BoxCollider&, BoxCollider&)> script;
        bool lands;
    };
    const Case cases[] = {
        {"not ignored", [](test::TestGame& g, BoxCollider&, BoxCollider&) { run(g, 4); }, true},
        {"ignored before it falls",
         [](test::TestGame& g, BoxCollider& box, BoxCollider& floor) {
             snow::ignore_collision(box, floor);
             run(g, 4);
         },
         false},
        {"ignored while resting on it",
         [](test::TestGame& g, BoxCollider& box, BoxCollider& floor) {
             run(g, 4);  // long enough to fall asleep
             snow::ignore_collision(floor, box);
             run(g, 2);
         },
         false},
        {"ignored, then not again before it gets there",
         [](test::TestGame& g, BoxCollider& box, BoxCollider& floor) {
             snow::ignore_collision(box, floor);
             run(g, 0.3);
             snow::ignore_collision(box, floor, false);
             run(g, 4);
         },
         true},
        {"the choice outlives disabling the collider",
         [](test::TestGame& g, BoxCollider& box, BoxCollider& floor) {
             snow::ignore_collision(box, floor);
             floor.set_enabled(false);
             run(g, 0.1);
             floor.set_enabled(true);
             run(g, 4);
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TestGame game;
        game.show(test::scene_json("s", R"([
            {"name": "floor", "components": [{"type": "BoxCollider", "size": [4, 1, 4]}]},
            {"name": "box", "position": [0, 3, 0], "components": [
                {"type": "Rigidbody", "mass": 2}, {"type": "BoxCollider"}]}])"));
        game.frame(step);
        c.script(game, game.component<BoxCollider>("box"), game.component<BoxCollider>("floor"));
        float y = game.object("box").position().y;
        if (c.lands)
            EXPECT_NEAR(y, 1.0f, 0.03f);
        else
            EXPECT_LT(y, -2.0f);
    }
}

// A body of two boxes, one hanging 1 m below the other, dropped onto a floor whose top is at
// y = 0.5: an exclusion covers exactly the pairs it names, not the whole body.
TEST(Physics, IgnoredPairsAreColliderPairsNotBodies) {
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, const char*>> ignored;
        float rests_at;  // the body's height, or below -2 when it falls through
    };
    const Case cases[] = {
        {"nothing ignored: the lower box lands", {}, 2.0f},
        {"the lower box ignores the floor: the upper one lands", {{"low", "floor"}}, 1.0f},
        {"the same pair named the other way round", {{"floor", "low"}}, 1.0f},
        {"the upper box ignores the floor: the lower one still lands", {{"high", "floor"}}, 2.0f},
        {"both ignore it: it falls through", {{"low", "floor"}, {"high", "floor"}}, -3.0f},
        {"two boxes of one body: no effect", {{"low", "high"}}, 2.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TestGame game;
        game.show(test::scene_json("s", R"([
            {"name": "floor", "components": [{"type": "BoxCollider", "size": [4, 1, 4]}]},
            {"name": "crate", "position": [0, 4, 0], "components": [{"type": "Rigidbody", "mass": 2}]},
            {"name": "high", "parent": "crate", "components": [{"type": "BoxCollider"}]},
            {"name": "low", "parent": "crate", "position": [0, -1, 0],
             "components": [{"type": "BoxCollider"}]}])"));
        game.frame(step);
        auto collider = [&](const std::string& name) -> BoxCollider& {
            return game.component<BoxCollider>(name == "floor" ? name : "crate/" + name);
        };
        for (auto [a, b] : c.ignored)
            snow::ignore_collision(collider(a), collider(b));
        run(game, 4);
        float y = game.object("crate").position().y;
        if (c.rests_at > -2)
            EXPECT_NEAR(y, c.rests_at, 0.05f);
        else
            EXPECT_LT(y, -2.0f);
    }
}

TEST(Physics, CollidersOnChildrenShapeTheBody) {
    test::TestGame game;
    // The body's box hangs 1 m below its object and is 2 m tall: it rests with the object
    // 1 + 1 m above the floor's top.
    game.show(test::scene_json("s", R"([
        {"name": "floor", "position": [0, -0.5, 0], "components": [
            {"type": "BoxCollider", "size": [6, 1, 6]}]},
        {"name": "crate", "position": [0, 4, 0], "components": [{"type": "Rigidbody", "mass": 5}]},
        {"name": "shell", "parent": "crate", "position": [0, -0.5, 0], "components": [
            {"type": "BoxCollider", "size": [1, 2, 1], "center": [0, -0.5, 0]}]}])"));
    run(game, 4);
    EXPECT_NEAR(game.object("crate").position().y, 2.0f, 0.03f);
    EXPECT_NEAR(game.object("crate").position().x, 0.0f, 0.01f);
    // Without its body the shell is a static box: a second crate lands on it.
    game.component<Rigidbody>("crate").set_enabled(false);
    auto& scene = *game.engine().active_scene();
    auto& other = game.engine().create_object(scene, "other");
    other.set_position({0, 6, 0});
    game.engine().add_component<BoxCollider>(other);
    game.engine().add_component<Rigidbody>(other);
    run(game, 4);
    EXPECT_NEAR(other.position().y, 2.0f + 0.5f, 0.03f);
}

TEST(Physics, PlacementByGameCodeJumpsWithoutTouchingWhatIsBetween) {
    entries().clear();
    test::TestGame game({.types = add_types});
    game.show(test::scene_json("s", R"([
        {"name": "truck", "position": [-10, 0, 0], "components": [
            {"type": "Rigidbody", "use_gravity": false}, {"type": "BoxCollider"},
            {"type": "Entries"}]},
        {"name": "between", "components": [
            {"type": "BoxCollider", "is_trigger": true, "size": [2, 4, 4]}]},
        {"name": "start", "position": [10, 0, 0], "components": [
            {"type": "BoxCollider", "is_trigger": true, "size": [2, 4, 4]}]}])"));
    auto& rb = game.component<Rigidbody>("truck");
    rb.set_velocity({2, 0, 0});
    run(game, 0.5);
    auto& truck = game.object("truck");
    truck.set_position({10, 0, 0});
    truck.set_rotation(snow::Quat::euler({0, 90, 0}));
    run(game, 1);
    EXPECT_EQ(contact_zones(game), std::vector<std::string>{"start"});
    // Placed, at rest, and facing the new way.
    EXPECT_NEAR(truck.position().x, 10.0f, 1e-3f);
    EXPECT_NEAR(rb.speed(), 0.0f, 1e-4f);
    EXPECT_TRUE(truck.rotation().near(snow::Quat::euler({0, 90, 0}), 1e-4f));
    // A velocity set with the placement is kept.
    truck.set_position({30, 0, 0});
    rb.set_velocity({0, 0, 1});
    run(game, 1);
    EXPECT_NEAR(truck.position().z, 1.0f, 0.02f);
}

TEST(Physics, BodiesLeaveTheWorldWithTheirObjects) {
    test::TestGame game;
    game.show(test::scene_json("s", R"([
        {"name": "holder", "components": []},
        {"name": "box", "parent": "holder", "position": [0, 50, 0], "components": [
            {"type": "Rigidbody"}, {"type": "BoxCollider"}]}])"));
    run(game, 1);
    auto& box = game.object("holder/box");
    auto& rb = box.get<Rigidbody>();
    float y = box.position().y;
    EXPECT_LT(y, 46.0f);
    game.object("holder").set_active(false);
    EXPECT_EQ(rb.bullet_body(), nullptr);
    run(game, 1);
    EXPECT_EQ(box.position().y, y);
    // Back in, it starts again from rest where it was.
    game.object("holder").set_active(true);
    run(game, 0.5);
    float fell = y - box.position().y;
    EXPECT_NEAR(fell, 0.5f * 9.81f * 0.25f, 0.15f);
    EXPECT_NE(rb.bullet_body(), nullptr);
}

TEST(Physics, ABodyWithoutCollidersFallsThroughEverything) {
    test::TestGame game;
    game.show(test::scene_json("s", R"([
        {"name": "floor", "components": [{"type": "BoxCollider", "size": [4, 1, 4]}]},
        {"name": "ghost", "position": [0, 2, 0], "components": [{"type": "Rigidbody"}]}])"));
    run(game, 1);
    EXPECT_NEAR(game.object("ghost").position().y, 2 - 0.5f * 9.81f, 0.15f);
}

TEST(Physics, KinematicBodiesFollowTheirObjectAndPush) {
    test::TestGame game;
    game.show(test::scene_json("s", R"([
        {"name": "pusher", "components": [
            {"type": "Rigidbody", "is_kinematic": true},
            {"type": "BoxCollider", "size": [1, 2, 2]}]},
        {"name": "crate", "position": [2, 0, 0], "components": [
            {"type": "Rigidbody", "use_gravity": false}, {"type": "BoxCollider"}]}])"));
    auto& pusher = game.object("pusher");
    for (int i = 0; i < 100; ++i) {
        pusher.set_position({i * 0.04f, 0, 0});
        game.frame(step);
    }
    EXPECT_FLOAT_EQ(pusher.position().x, 99 * 0.04f);  // nothing moves it
    EXPECT_GT(game.object("crate").position().x, 99 * 0.04f + 0.9f);
}

TEST(Physics, RaysHitBoxesExactlyAndPassTriggers) {
    test::TestGame game;
    game.show(test::scene_json("s", R"([
        {"name": "slab", "position": [0, -0.5, 0], "components": [
            {"type": "BoxCollider", "size": [400, 1, 3200]}]},
        {"name": "zone", "position": [0, 2, 0], "components": [
            {"type": "BoxCollider", "is_trigger": true, "size": [400, 1, 400]}]},
        {"name": "ramp", "position": [600, 3, 0], "rotation": [15, 30, 0], "components": [
            {"type": "BoxCollider", "size": [20, 2, 60]}]},
        {"name": "crate", "position": [0, 5, 20], "components": [
            {"type": "Rigidbody", "use_gravity": false},
            {"type": "BoxCollider", "size": [2, 2, 2]}]},
        {"name": "shelf", "position": [0, 3, 20], "components": [
            {"type": "BoxCollider", "size": [2, 0.5, 2]}]}])"));
    game.frame(step);
    auto& world = game.engine().physics();
    // Long boxes too: every ray, to the millimetre.
    for (int i = 0; i < 2000; ++i) {
        float x = static_cast<float>((i * 7919) % 3980) / 10 - 199;
        float z = static_cast<float>((i * 104729) % 31980) / 10 - 1599;
        auto hit = world.raycast({x, 3, z}, {x, -2, z});
        ASSERT_TRUE(hit) << x << " " << z;
        EXPECT_EQ(hit->object, &game.object("slab"));
        EXPECT_NEAR(hit->point.y, 0, 1e-3f);
        EXPECT_NEAR(hit->normal.y, 1, 1e-5f);
        EXPECT_NEAR(hit->fraction, 0.6f, 1e-3f);
    }
    // A turned box: the hit lies on its top face.
    auto& ramp = game.object("ramp");
    Vec3 up = ramp.rotation().rotate({0, 1, 0});
    for (float dx : {-5.0f, 0.0f, 4.0f}) {
        auto hit = world.raycast({600 + dx, 30, dx}, {600 + dx, -30, dx});
        ASSERT_TRUE(hit);
        EXPECT_EQ(hit->object, &ramp);
        EXPECT_NEAR((hit->point - ramp.position()).dot(up), 1.0f, 1e-3f);
        EXPECT_NEAR(hit->normal.dot(up), 1.0f, 1e-4f);
    }
    // A body, and through it (and what it ignores) when asked.
    auto& crate = game.component<Rigidbody>("crate");
    auto down = [&](const Rigidbody* ignoring) {
        auto hit = world.raycast({0, 10, 20}, {0, -1, 20}, ignoring);
        return hit ? hit->object->name() : std::string("nothing");
    };
    EXPECT_EQ(down(nullptr), "crate");
    EXPECT_EQ(down(&crate), "shelf");
    snow::ignore_collision(game.component<BoxCollider>("crate"),
                           game.component<BoxCollider>("shelf"));
    EXPECT_EQ(down(&crate), "slab");
    EXPECT_EQ(down(nullptr), "crate");
}

TEST(Terrain, GroundMatchesHeightAtAndRoadsAreLevel) {
    test::TestGame game;
    game.show(test::scene_json("s", R"([{"name": "map", "position": [30, 2, -10], "components": [
        {"type": "Terrain", "size": 400, "resolution": 257, "height": 30, "seed": 11,
         "flatten": [{"width": 12, "shoulder": 8, "points": [-150, 0, 0, 20, 150, 0]}]}]}])"));
    auto& terrain = game.component<snow::Terrain>("map");
    game.frame(step);
    auto& world = game.engine().physics();
    // The physics triangles and height_at agree everywhere, between samples too.
    for (int i = 0; i < 200; ++i) {
        float x = 30 - 190 + static_cast<float>((i * 37) % 380) + 0.37f * static_cast<float>(i % 7);
        float z =
            -10 - 190 + static_cast<float>((i * 91) % 380) + 0.61f * static_cast<float>(i % 5);
        auto hit = world.raycast({x, 100, z}, {x, -100, z});
        ASSERT_TRUE(hit) << x << " " << z;
        EXPECT_NEAR(hit->point.y, terrain.height_at(x, z), 2e-3f) << x << " " << z;
        EXPECT_EQ(hit->object, &game.object("map"));
    }
    // Hills off the road; level across it and gentle along it.
    EXPECT_GT(terrain.max_height() - terrain.min_height(), 9.0f);
    for (float s = -140; s <= 140; s += 5) {
        float cz = s < 0 ? 20 * (s + 150) / 150 : 20 * (150 - s) / 150;  // the polyline
        float x = 30 + s, z = -10 + cz;
        EXPECT_NEAR(terrain.height_at(x, z + 3), terrain.height_at(x, z - 3), 0.1f) << s;
        EXPECT_LT(std::fabs(terrain.height_at(x + 5, z) - terrain.height_at(x, z)), 0.9f) << s;
    }
}

// Roads that share a stretch (routes through the same part of the network, their centrelines
// a metre apart) and end inside one another leave no step where one of them stops.
TEST(Terrain, RoadsEndingInsideOthersLeaveNoStep) {
    auto steepest = [](const std::string& roads) {
        test::TestGame game;
        game.show(test::scene_json("s", R"([{"name": "map", "components": [
            {"type": "Terrain", "size": 600, "resolution": 301, "height": 35, "seed": 7,
             "flatten": [{"width": 10, "shoulder": 14, "points": [0, -250, 0, 250]})" + roads +
                                                "]}]}]"));
        auto& terrain = game.component<snow::Terrain>("map");
        float worst = 0;
        for (float z = -240; z < 240; z += 1)
            worst = std::max(worst, std::fabs(terrain.height_at(0, z + 1) - terrain.height_at(0, z)));
        return worst;
    };
    float alone = steepest("");
    float shared = steepest(R"(, {"width": 10, "shoulder": 14, "points": [-250, -40, -60, -30, 0.8, -20, 0.8, 120]},
                                 {"width": 10, "shoulder": 14, "points": [-0.9, 60, -0.9, 200, 150, 240]})");
    EXPECT_LT(shared, alone + 0.03f) << "alone " << alone << ", shared " << shared;
}

TEST(Terrain, HeightsComeFromTheSeed) {
    test::TestGame game;
    game.show(test::scene_json("s", R"([
        {"name": "a", "components": [{"type": "Terrain", "resolution": 65, "seed": 4}]},
        {"name": "b", "components": [{"type": "Terrain", "resolution": 65, "seed": 4}]},
        {"name": "c", "components": [{"type": "Terrain", "resolution": 65, "seed": 5}]}])"));
    auto& a = game.component<snow::Terrain>("a");
    EXPECT_EQ(a.heights().size(), 65u * 65u);
    EXPECT_EQ(a.heights(), game.component<snow::Terrain>("b").heights());
    EXPECT_NE(a.heights(), game.component<snow::Terrain>("c").heights());
}

TEST(Terrain, ABadRoadListIsRefusedWithItsPath) {
    test::TestGame game;
    try {
        game.show(test::scene_json("s", R"([{"name": "map", "components": [
            {"type": "Terrain", "flatten": [{"width": 8, "points": [0, 0, 10]}]}]}])"));
        FAIL() << "loaded";
    } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()).find("flatten/0/points"), std::string::npos) << e.what();
    }
}

}  // namespace
