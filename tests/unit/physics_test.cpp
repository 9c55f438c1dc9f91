// The physics world: drag, the fixed steps, trigger entries, ignored pairs, placements by game
// code, bodies leaving with their objects, sleeping, rays (the terrain: terrain_test.cpp).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "platform/physics/collider.h"
#include "platform/physics/physics.h"
#include "platform/physics/rigidbody.h"
#include "platform/physics/terrain.h"
#include "support.h"

namespace {

using snow::BoxCollider;
using snow::Rigidbody;
using snow::Vec3;

// At this frame length run times turn directly into step counts, on which the expected numbers
// rest: 3 s is 3 / 0.02 = 150 steps.
constexpr double step = 0.02;  // one fixed step per frame

// The list is one static for the whole program, because the game creates the Entries components
// itself and a test has no other handle on what they saw. It outlives every TestGame, so a test
// that reads it must clear it before the scene is shown, or names from an earlier case would be
// counted too.
std::vector<std::string>& entries() {
    static std::vector<std::string> e;
    return e;
}

// Notes the zones its object's body enters; may switch a zone off when it does.
class Entries : public snow::Component {
  public:
    // The name by which the scene JSON asks for this component; it only resolves in games built
    // with add_types.
    static constexpr const char* type_name = "Entries";
    static void describe(snow::Schema<Entries>& s) { s.field("disable", &Entries::disable); }
    // The name is recorded before anything is switched off, so the zone being entered is listed
    // even when the handler then disables another one. The list therefore holds the entries in the
    // order they were delivered.
    void on_trigger_enter(BoxCollider& zone) override {
        entries().push_back(zone.game_object().name());
        // A scene that leaves the field out gives a null object here and nothing is switched off.
        // When the field is set, the named object must carry a BoxCollider.
        if (snow::GameObject* o = disable.get()) o->get<BoxCollider>().set_enabled(false);
    }
    // Filled from the "disable" field of the scene, which names the object whose collider is to go
    // off.
    snow::ObjectRef disable;
};

// Passed as the `types` option of a TestGame, so that scenes can use the Entries component defined
// in this test.
void add_types(snow::ComponentTypes& t) {
    t.add<Entries>();
}

// Reads the zones back from the traced "contact" events, in trace order. It needs no Entries
// component on the body, so it can serve as a second witness beside entries().
std::vector<std::string> contact_zones(test::TestGame& game) {
    std::vector<std::string> out;
    for (auto& e : game.events("contact"))
        out.push_back(e["zone"]);
    return out;
}

// Advances the game in frames of one fixed step each, which keeps the per-frame step limit out of
// every test that uses it.
void run(test::TestGame& game, double seconds) {
    game.run_for(seconds, step);
}

// Each step divides the velocity by 1 + drag * step, so n steps divide it by that factor to the
// power n. For drag 0.01 over 150 steps: 20 / 1.0002^150 is about 19.4. Spin follows the same law
// with its own drag: for 0.5, 10 / 1.01^150 is about 2.25.
TEST(Physics, DragScalesVelocityAndSpinEachStep) {
    struct Case {
        float drag, angular_drag;
        std::function<void(float)> check;  // the speed after three seconds
    };
    // The checks are rough bounds that do not depend on the formula below: strong drag nearly
    // stops the body, weak drag barely slows it, and angular drag alone leaves the linear speed at
    // 20.
    const Case cases[] = {
        {5.5f, 0.0f, [](float v) { EXPECT_LT(v, 0.5f); }},
        {0.01f, 2.0f, [](float v) { EXPECT_GT(v, 19.0f); }},
        {0.0f, 0.05f, [](float v) { EXPECT_NEAR(v, 20.0f, 1e-3f); }},
        {0.0f, 0.5f, [](float v) { EXPECT_NEAR(v, 20.0f, 1e-3f); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.drag << " " << c.angular_drag);
        test::TestGame game;
        // Gravity is off and there is nothing else in the scene, so drag is the only thing that
        // can change the velocity.
        game.show(test::scene_json("s", R"([{"name": "b", "components": [
            {"type": "Rigidbody", "use_gravity": false}, {"type": "BoxCollider"}]}])"));
        auto& rb = game.component<Rigidbody>("b");
        // Set before the body is in the world: it starts with them.
        rb.set_drag(c.drag);
        rb.set_angular_drag(c.angular_drag);
        rb.set_velocity({20, 0, 0});
        rb.set_angular_velocity({0, 10, 0});  // about an axis of the cube: it keeps that axis
        run(game, 3);
        double expected = 20 / std::pow(1 + c.drag * step, 150);
        // The tolerance has an absolute and a relative part. With drag 5.5 the expected speed is a
        // few millionths, where a purely relative tolerance would ask for more precision than
        // floats accumulated over 150 steps can give.
        EXPECT_NEAR(rb.speed(), expected, 1e-3 + 1e-3 * expected);
        // Drag must shorten the velocity without turning it, so the whole speed still lies along
        // x.
        EXPECT_NEAR(rb.velocity().x, rb.speed(), 1e-5f);
        c.check(rb.speed());
        // The spin by its own law, whatever the linear drag.
        double spin = 10 / std::pow(1 + c.angular_drag * step, 150);
        EXPECT_NEAR(rb.angular_velocity().y, spin, 1e-3 + 1e-3 * spin);
        EXPECT_NEAR(rb.angular_velocity().length(), std::fabs(rb.angular_velocity().y), 1e-5f);
        EXPECT_FLOAT_EQ(rb.drag(), c.drag);
        // One set_drag call leaves one event. The set_angular_drag call and the 150 steps must not
        // add to it.
        auto drags = game.events("drag");
        ASSERT_EQ(drags.size(), 1u);
        EXPECT_EQ(drags[0]["obj"], "b");
        EXPECT_FLOAT_EQ(drags[0]["value"].get<float>(), c.drag);
    }
}

// A frame longer than eight fixed steps runs eight, and the time beyond them is dropped rather
// than carried into the next frames (which would then each run eight to catch up).
TEST(Physics, AFrameTakesAtMostEightStepsAndDropsTheRest) {
    // Both lists have one element per frame. The step counts are running totals, so {8, 8, 9}
    // means eight steps, then none, then one.
    struct Case {
        const char* name;
        std::vector<double> frames;        // seconds
        std::vector<std::uint64_t> steps;  // the world's steps after each
    };
    // Traced: 0.15 s gives 7 steps and leaves 0.01, which the next 0.01 completes to an eighth.
    // After 0.18 s nothing is left, so 0.01 more gives no step. After the full second, 0.01 is too
    // short for a step, but with the following 0.02 it makes 0.03, enough for the ninth.
    const Case cases[] = {
        {"one step a frame", {0.02, 0.02}, {1, 2}},
        {"under the limit the remainder is carried", {0.15, 0.01}, {7, 8}},
        {"eight steps' worth", {0.16, 0.01}, {8, 8}},
        {"nine steps' worth: the ninth is dropped", {0.18, 0.01}, {8, 8}},
        {"a second: eight steps, the rest dropped", {1.0, 0.01, 0.02}, {8, 8, 9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TestGame game;
        game.show(test::scene_json("s", R"([{"name": "b", "position": [0, 100, 0],
            "components": [{"type": "Rigidbody"}, {"type": "BoxCollider"}]}])"));
        auto& world = game.engine().physics();
        // The counter is taken as a difference, so steps the world may have made while the scene
        // was being shown do not matter.
        const std::uint64_t before = world.steps();
        for (std::size_t i = 0; i < c.frames.size(); ++i) {
            game.frame(c.frames[i]);
            EXPECT_EQ(world.steps() - before, c.steps[i]) << "after frame " << i;
        }
        // The body fell for the steps taken, not for the time the frames covered.
        const double fallen = 100 - game.object("b").position().y;
        const auto n = static_cast<double>(c.steps.back());
        // Velocity is advanced before position, so step k moves the body by k * g * step², and n
        // steps add up to g * step² * n(n + 1) / 2. For n = 8 that is 9.81 * 0.0004 * 36, about
        // 0.141 m; a ninth step would add 0.035 m, far beyond the tolerance.
        EXPECT_NEAR(fallen, 9.81 * step * step * n * (n + 1) / 2, 1e-3);
    }
}

// A body moving along x through zone "a" at x = 0 (and "b", where the case puts it).
TEST(Physics, TriggerEntries) {
    // The script drives the body, and `expected` lists the zones in order of entry. A b_x of 100
    // puts zone "b" far beyond anything the body reaches; 0 lays it exactly over "a", so both are
    // entered in the same step.
    struct Case {
        const char* name;
        float b_x;
        const char* disable;  // what the body's handler switches off on an entry
        std::function<void(test::TestGame&, Rigidbody&)> script;
        std::vector<std::string> expected;
    };
    // Starting at x = -6, 4 m/s for 3 s ends at x = 6. The zone is 2 m wide and the body 1 m, so
    // they overlap only between x = -1.5 and 1.5, and the body is well clear at both ends.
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
             // 3 m/s for 2 s covers the 6 m from the start to the middle of zone "a", where the
             // body is then stopped.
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
             // The first run leaves the body at x = 6, outside the zone, so the way back is a
             // second entry and not a continuation of the first.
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
             // Here the whole object goes inactive rather than just its collider; the outcome must
             // be the same silence.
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
             // The half second with the zone off lets the world step without the overlap, so
             // switching it on again counts as a fresh entry although the body has not moved.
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
             // The zone is off before the body arrives, so the one expected entry can only come
             // from switching it on later.
             g.component<BoxCollider>("a").set_enabled(false);
             rb.set_velocity({3, 0, 0});
             run(g, 2);
             rb.set_velocity({0, 0, 0});
             run(g, 4);  // long enough to fall asleep
             // The body is asleep and has not moved for a while, so the entry has to be found
             // because the zone changed, not because the body did.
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
        // A fresh game per case, so collider states and contact events from one case cannot reach
        // the next.
        test::TestGame game({.types = add_types});
        // This piece is spliced in right after the text `"type": "Entries`. It closes that string
        // and opens the next, and the quote that follows in the scene closes whichever came last.
        // With "b" the component reads "type": "Entries", "disable": "b"; with null it is just the
        // type.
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
        // One step with everything in place and the body still at x = -6, so the scripts change a
        // world that is already running.
        game.frame(step);
        c.script(game, game.component<Rigidbody>("truck"));
        EXPECT_EQ(contact_zones(game), c.expected);
        EXPECT_EQ(entries(), c.expected);  // what the trace shows is what was delivered
        for (auto& e : game.events("contact")) {
            EXPECT_EQ(e["obj"], "truck");
            // The tag in the event must be that of the zone entered, which matters most where both
            // zones report in one step.
            EXPECT_EQ(e["tag"], e["zone"] == "a" ? "Checkpoint" : "Finish");
        }
    }
}

// Whether a body is inside a zone is a matter of their boxes, turned or not, whichever box of
// the body it is, and not of an ignored pair. A 1 m body runs along z past zone "z" (2 m,
// at the origin) with its centre at x = `x`; its 1 m box "low" hangs 3 m below it.
TEST(Physics, TriggerEntriesFollowTheBoxes) {
    // `x` is the sideways distance at which the body passes; the yaws are in degrees. `ignored` is
    // the path of the body's box to exclude, and null means no exclusion.
    struct Case {
        const char* name;
        float x;
        float zone_yaw, body_yaw, zone_y;
        const char* ignored;  // the body's box that ignores the zone, if any
        bool enters;
    };
    // Each limit is the sum of how far zone and body reach along x, and the cases sit just either
    // side of it. Square: 1 + 0.5 = 1.5. Turned zone: 1.414 + 0.5 = 1.914. Turned body: 1 + 0.707
    // = 1.707. Both turned: 1.414 + 0.707 = 2.121. With the zone at y = -3 only "low" is at its
    // height, so excluding the upper box changes nothing.
    const Case cases[] = {
        {"square, overlapping by 5 cm", 1.45f, 0, 0, 0, nullptr, true},
        {"square, 5 cm apart", 1.55f, 0, 0, 0, nullptr, false},
        // Turned 45 degrees, the zone's corner reaches x = 1.414.
        {"turned zone, overlapping its corner", 1.85f, 45, 0, 0, nullptr, true},
        {"turned zone, past its corner", 1.98f, 45, 0, 0, nullptr, false},
        // Turned 45 degrees, the body's corner reaches 0.707 from its centre.
        {"turned body, its corner in", 1.65f, 0, 45, 0, nullptr, true},
        {"turned body, its corner out", 1.78f, 0, 45, 0, nullptr, false},
        {"both turned, corner to corner", 2.05f, 45, 45, 0, nullptr, true},
        {"both turned, corners apart", 2.18f, 45, 45, 0, nullptr, false},
        {"only the hanging box passes through", 0, 0, 0, -3, nullptr, true},
        {"the hanging box ignores the zone", 0, 0, 0, -3, "runner/low", false},
        {"the other box ignores it", 0, 0, 0, -3, "runner", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TestGame game;
        game.show(test::scene_json("s", R"([
            {"name": "z", "position": [0, )" +
                                            std::to_string(c.zone_y) + R"(, 0],
             "rotation": [0, )" + std::to_string(c.zone_yaw) +
                                            R"(, 0], "components": [
                {"type": "BoxCollider", "is_trigger": true, "size": [2, 2, 2]}]},
            {"name": "runner", "position": [)" +
                                            std::to_string(c.x) + R"(, 0, -6],
             "rotation": [0, )" + std::to_string(c.body_yaw) +
                                            R"(, 0], "components": [
                {"type": "Rigidbody", "use_gravity": false}, {"type": "BoxCollider"}]},
            {"name": "low", "parent": "runner", "position": [0, -3, 0], "components": [
                {"type": "BoxCollider"}]}])"));
        // The exclusion is made before the first frame, so the zone has not yet been tested
        // against either box.
        if (c.ignored)
            snow::ignore_collision(game.component<BoxCollider>(c.ignored),
                                   game.component<BoxCollider>("z"));
        game.frame(step);
        // From z = -6 at 4 m/s for 3 s the body ends at z = 6, having gone completely past the
        // zone.
        game.component<Rigidbody>("runner").set_velocity({0, 0, 4});
        run(game, 3);
        // The body has two boxes, but an entry is reported per body and zone, so the count is one
        // at most.
        EXPECT_EQ(contact_zones(game).size(), c.enters ? 1u : 0u);
    }
}

// The trace records the calls, not the changes of state: the second set_enabled(false) alters
// nothing and still gives an event, hence three events for three calls.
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
    // The script receives the box first and the floor second, and does its own running, since the
    // cases differ in when the exclusion is made.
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
             // Two things are tested at once: the pair is named the other way round, and a
             // sleeping box must notice that its support is gone.
             snow::ignore_collision(floor, box);
             run(g, 2);
         },
         false},
        {"ignored, then not again before it gets there",
         [](test::TestGame& g, BoxCollider& box, BoxCollider& floor) {
             snow::ignore_collision(box, floor);
             // In 0.3 s the box falls about 0.44 m, from 3 to roughly 2.5. It would touch the
             // floor at 1.0, so the exclusion is lifted while the two are still apart.
             run(g, 0.3);
             snow::ignore_collision(box, floor, false);
             run(g, 4);
         },
         true},
        {"the choice outlives disabling the collider",
         [](test::TestGame& g, BoxCollider& box, BoxCollider& floor) {
             snow::ignore_collision(box, floor);
             // Disabling and enabling happen while the box is still high above the floor. If the
             // exclusion were lost with the collider, the box would land.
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
        // One step first, so the pairs are excluded in a running world.
        game.frame(step);
        c.script(game, game.component<BoxCollider>("box"), game.component<BoxCollider>("floor"));
        float y = game.object("box").position().y;
        // Landed, the centre rests half a box above the floor's top: 0.5 + 0.5 = 1.0. A box that
        // passes through has at least 2 s to fall and ends far below -2.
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
    // The lower box's underside is 1.5 m below the crate's origin, so landing on it puts the crate
    // at 0.5 + 1.5 = 2.0. The upper box's underside is 0.5 m below, which gives 1.0. The -3 is no
    // resting height, just a value below -2 that marks falling through.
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
        // The boxes are children of the crate and are found by path, "crate/low" for "low", while
        // the floor is a root object found by its plain name.
        auto collider = [&](const std::string& name) -> BoxCollider& {
            return game.component<BoxCollider>(name == "floor" ? name : "crate/" + name);
        };
        for (auto [a, b] : c.ignored)
            snow::ignore_collision(collider(a), collider(b));
        run(game, 4);
        float y = game.object("crate").position().y;
        // The same threshold as in the cases: anything not above -2 means the crate is expected to
        // fall through.
        if (c.rests_at > -2)
            EXPECT_NEAR(y, c.rests_at, 0.05f);
        else
            EXPECT_LT(y, -2.0f);
    }
}

// The body itself has no collider on its own object; its shape comes entirely from the box on its
// child, with both the child's position and the collider's centre counted.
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
    // The boxes are stacked squarely, so the crate should settle without sliding or tipping
    // sideways.
    EXPECT_NEAR(game.object("crate").position().x, 0.0f, 0.01f);
    // Without its body the shell is a static box: a second crate lands on it.
    game.component<Rigidbody>("crate").set_enabled(false);
    auto& scene = *game.engine().active_scene();
    // The second crate is built at run time rather than read from the scene, so it also covers
    // bodies that join a world already running.
    auto& other = game.engine().create_object(scene, "other");
    other.set_position({0, 6, 0});
    game.engine().add_component<BoxCollider>(other);
    game.engine().add_component<Rigidbody>(other);
    run(game, 4);
    // The shell stands on the floor's top at 0 and is 2 m tall, so its top is at 2.0; the new
    // crate's centre rests half a metre above that.
    EXPECT_NEAR(other.position().y, 2.0f + 0.5f, 0.03f);
}

// The truck is set down from x = -9 to x = 10, across the zone at 0. A placement counts as a jump,
// so only the zone it lands in may report.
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
    // The truck is given a velocity first, so that the check for rest after the placement has
    // something to show: 2 m/s must become 0.
    rb.set_velocity({2, 0, 0});
    run(game, 0.5);
    auto& truck = game.object("truck");
    truck.set_position({10, 0, 0});
    truck.set_rotation(snow::Quat::euler({0, 90, 0}));
    run(game, 1);
    EXPECT_EQ(contact_zones(game), std::vector<std::string>{"start"});
    // Placed, at rest, and facing the new way.
    EXPECT_NEAR(truck.position().x, 10.0f, 1e-3f);
    // The placement drops the 2 m/s the truck had. Had it been kept, the truck would also be 2 m
    // further on after the second.
    EXPECT_NEAR(rb.speed(), 0.0f, 1e-4f);
    EXPECT_TRUE(truck.rotation().near(snow::Quat::euler({0, 90, 0}), 1e-4f));
    // A velocity set with the placement is kept.
    truck.set_position({30, 0, 0});
    // The order matters: placing the body discards its velocity, so the new one is set after the
    // placement. At 1 m/s for 1 s it then shows as z = 1.
    rb.set_velocity({0, 0, 1});
    run(game, 1);
    EXPECT_NEAR(truck.position().z, 1.0f, 0.02f);
}

// The body is switched off through its parent, so leaving and rejoining the world must follow the
// activity of the whole branch, not just of the body's own object.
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
    // One second of free fall is about 4.9 m, from 50 to roughly 45.1. This makes sure the body
    // was really moving before it is taken out.
    EXPECT_LT(y, 46.0f);
    game.object("holder").set_active(false);
    // Checked before any further frame: the body leaves at the moment its parent is deactivated,
    // not at the next step.
    EXPECT_FALSE(rb.in_world());
    run(game, 1);
    // Exact equality is meant, since nothing may write to the position while the body is out of
    // the world.
    EXPECT_EQ(box.position().y, y);
    // Back in, it starts again from rest where it was.
    game.object("holder").set_active(true);
    run(game, 0.5);
    float fell = y - box.position().y;
    // From rest, 0.5 s gives 0.5 * 9.81 * 0.25, about 1.23 m. Had the old speed of nearly 10 m/s
    // been kept, the fall would be around 6 m.
    EXPECT_NEAR(fell, 0.5f * 9.81f * 0.25f, 0.15f);
    EXPECT_TRUE(rb.in_world());
}

TEST(Physics, ABodyWithoutCollidersFallsThroughEverything) {
    test::TestGame game;
    game.show(test::scene_json("s", R"([
        {"name": "floor", "components": [{"type": "BoxCollider", "size": [4, 1, 4]}]},
        {"name": "ghost", "position": [0, 2, 0], "components": [{"type": "Rigidbody"}]}])"));
    run(game, 1);
    // The fall is the free one, 2 - 4.9 = -2.9, though the floor's top at 0.5 lies in the way:
    // with no shape there is nothing to collide, but gravity still acts.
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
    // The pusher is moved by its object 0.04 m per frame, which amounts to 2 m/s. The small moves
    // let it come up against the crate instead of jumping past it.
    for (int i = 0; i < 100; ++i) {
        pusher.set_position({static_cast<float>(i) * 0.04f, 0, 0});
        game.frame(step);
    }
    EXPECT_FLOAT_EQ(pusher.position().x, 99 * 0.04f);  // nothing moves it
    // Each is 1 m wide along x, so touching centres are 1 m apart. The crate must be about that
    // far ahead; 0.9 leaves room for slight overlap.
    EXPECT_GT(game.object("crate").position().x, 99 * 0.04f + 0.9f);
}

// The world looks only at objects that moved; a move of a parent moves what is below it.
TEST(Physics, MovesOfParentsReachStaticBoxesZonesAndKinematicBodies) {
    // `moved` is the object the change is applied to, one or two levels above the box. The change
    // is made through the object alone; the physics world is not told.
    struct Case {
        const char* name;
        const char* moved;
        std::function<void(snow::GameObject&)> change;
        Vec3 box_at;  // where the static box "holder/arm/box" is afterwards
    };
    // The box sits 3 m along x from its parents. Moving the arm by 10 gives 13, turning the holder
    // by -90 degrees carries +x to +z and gives (0, 0, 3), and doubling the scale gives 6.
    const Case cases[] = {
        {"nothing moved", "holder", [](snow::GameObject&) {}, {3, 0, 0}},
        {"parent moved",
         "holder/arm",
         [](auto& o) {
             o.set_position({10, 0, 0});
         },
         {13, 0, 0}},
        {"grandparent moved",
         "holder",
         [](auto& o) {
             o.set_local_position({0, 0, 8});
         },
         {3, 0, 8}},
        {"grandparent turned",
         "holder",
         [](auto& o) {
             o.set_rotation(snow::Quat::euler({0, -90, 0}));
         },
         {0, 0, 3}},
        {"grandparent scaled",
         "holder",
         [](auto& o) {
             o.set_local_scale({2, 2, 2});
         },
         {6, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        entries().clear();
        test::TestGame game({.types = add_types});
        game.show(test::scene_json("s", R"([
            {"name": "holder"},
            {"name": "arm", "parent": "holder"},
            {"name": "box", "parent": "arm", "position": [3, 0, 0], "components": [
                {"type": "BoxCollider", "size": [1, 1, 1]}]},
            {"name": "gate", "parent": "arm", "position": [3, 0, 20], "components": [
                {"type": "BoxCollider", "is_trigger": true, "size": [1, 4, 4]}]},
            {"name": "rig", "position": [0, 0, -20]},
            {"name": "pusher", "parent": "rig", "components": [
                {"type": "Rigidbody", "is_kinematic": true},
                {"type": "BoxCollider", "size": [1, 2, 2]}]},
            {"name": "crate", "position": [2, 0, -20], "components": [
                {"type": "Rigidbody", "use_gravity": false}, {"type": "BoxCollider"}]},
            {"name": "runner", "position": [-30, 0, 20], "components": [
                {"type": "Rigidbody", "use_gravity": false}, {"type": "BoxCollider"},
                {"type": "Entries"}]}])"));
        // Everything must have settled first: a world that only looks at what moved has by now
        // stopped looking at these objects.
        run(game, 3);  // all at rest: the crate and the runner asleep
        c.change(game.object(c.moved));
        run(game, 0.1);
        auto& world = game.engine().physics();
        auto hit = world.raycast(c.box_at + Vec3{0, 5, 0}, c.box_at - Vec3{0, 5, 0});
        ASSERT_TRUE(hit);
        EXPECT_EQ(hit->object, &game.object("holder/arm/box"));
        // The box's top stays at 0.5 in the scaled case as well: the parent's scale stretches the
        // box's offset from 3 to 6 but not its height.
        EXPECT_NEAR(hit->point.y, 0.5f, 1e-3f);
        // Where the box has moved, its old place must be empty, so a shape left behind there would
        // be found. In the case without a move the box is still there and the check does not
        // apply.
        if (c.box_at.x != 3 || c.box_at.z != 0) {
            EXPECT_FALSE(world.raycast({3, 5, 0}, {3, -5, 0}));
        }
        // The zone rode along: a body running along z = 20 enters it where it is now.
        Vec3 gate = game.object("holder/arm/gate").position();
        auto& runner = game.object("runner");
        // The runner is placed 10 m short of the gate and covers 20 m in the 2 s, so it passes
        // right through. The velocity comes after the placement, which would otherwise discard it.
        runner.set_position({gate.x - 10, gate.y, gate.z});
        game.component<Rigidbody>("runner").set_velocity({10, 0, 0});
        run(game, 2);
        EXPECT_EQ(entries(), std::vector<std::string>{"gate"});
        // A kinematic body follows its parent and pushes the resting crate.
        auto& rig = game.object("rig");
        // Only the parent "rig" is moved, 50 times 0.05 m, so the pusher's 2.5 m must come
        // entirely through the hierarchy.
        for (int i = 1; i <= 50; ++i) {
            rig.set_position({static_cast<float>(i) * 0.05f, 0, -20});
            game.frame(step);
        }
        EXPECT_FLOAT_EQ(game.object("rig/pusher").position().x, 2.5f);
        // Half a metre each for pusher and crate puts the crate about 1 m ahead of the pusher; it
        // lay at 2 before, so it must have been woken and pushed.
        EXPECT_GT(game.object("crate").position().x, 2.5f + 0.9f);
    }
}

// Resting bodies fall asleep; whatever should wake them does (a body driving into them, a
// velocity, a push, a placement), rays still hit them, and a zone they sleep in does not report
// them again.
TEST(Physics, RestingBodiesSleepAndWakeAsBefore) {
    // `wake` disturbs the sleeping scene, 3 s follow, then `check` looks at the result. The
    // expected entries count from after the settling phase.
    struct Case {
        const char* name;
        std::function<void(test::TestGame&)> wake;
        std::function<void(test::TestGame&)> check;
        std::vector<std::string> pad_entries;  // of the crate resting in "pad", after the start
    };
    auto crate_x = [](test::TestGame& g, const char* name) { return g.object(name).position().x; };
    const Case cases[] = {
        {"a ray hits the sleeper where it lies",
         [](test::TestGame&) {},
         [](test::TestGame& g) {
             auto hit = g.engine().physics().raycast({0, 5, 0}, {0, -5, 0});
             ASSERT_TRUE(hit);
             EXPECT_EQ(hit->object, &g.object("crate"));
             EXPECT_NEAR(hit->point.y, 1.0f, 1e-3f);
         },
         {}},
        {"a body driving into it pushes it",
         [](test::TestGame& g) {
             // The truck goes from x = -10 through "gate" at -5 and into the crate at 0. At 2000
             // kg against 50 it is hardly slowed by the impact.
             g.component<Rigidbody>("truck").set_velocity({12, 0, 0});
         },
         [&](test::TestGame& g) {
             EXPECT_GT(crate_x(g, "crate"), 1.0f);
             // Checked here because the truck also records its entries, and the common check at
             // the end is skipped for this case.
             EXPECT_EQ(entries(), std::vector<std::string>{"gate"});  // the truck's way
         },
         {}},
        {"a velocity wakes it",
         [](test::TestGame& g) {
             g.component<Rigidbody>("crate").set_velocity({2, 0, 0});
         },
         [&](test::TestGame& g) { EXPECT_GT(crate_x(g, "crate"), 0.5f); },
         {}},
        {"a push wakes it",
         [](test::TestGame& g) {
             // The push is renewed before each of ten steps. 400 N on 50 kg is 8 m/s², at most 1.6
             // m/s after 0.2 s before friction, enough to show clearly in the crate's position.
             for (int i = 0; i < 10; ++i) {
                 g.component<Rigidbody>("crate").add_force({400, 0, 0});
                 g.frame(step);
             }
         },
         [&](test::TestGame& g) { EXPECT_GT(crate_x(g, "crate"), 0.2f); },
         {}},
        {"placed in the air, it falls",
         [](test::TestGame& g) {
             g.object("crate").set_position({0, 5, 0});
         },
         [](test::TestGame& g) { EXPECT_NEAR(g.object("crate").position().y, 0.5f, 0.05f); },
         {}},
        {"woken inside its zone, it is not reported again",
         [](test::TestGame& g) {
             // A nudge too small to leave the zone, which the body overlaps up to z = 10. The
             // check on z proves that it did wake, so the empty entry list is not just the silence
             // of a sleeper.
             g.component<Rigidbody>("resting").set_velocity({0, 0, 1});
         },
         [](test::TestGame& g) { EXPECT_GT(g.object("resting").position().z, 8.05f); },
         {}},
        {"pushed out of its zone and back, it is reported again",
         [](test::TestGame& g) {
             // The pad reaches to z = 9.5 and the body is half a metre deep either way, so it must
             // slide more than 2 m from z = 8 before it is out. Only then can the way back be a
             // new entry.
             g.component<Rigidbody>("resting").set_velocity({0, 0, 4});
             run(g, 1);
             g.component<Rigidbody>("resting").set_velocity({0, 0, -4});
         },
         [](test::TestGame&) {},
         {"pad"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        entries().clear();
        test::TestGame game({.types = add_types});
        game.show(test::scene_json("s", R"([
            {"name": "floor", "position": [0, -0.5, 0], "components": [
                {"type": "BoxCollider", "size": [60, 1, 60]}]},
            {"name": "crate", "position": [0, 0.5, 0], "components": [
                {"type": "Rigidbody", "mass": 50}, {"type": "BoxCollider"}]},
            {"name": "resting", "position": [0, 0.5, 8], "components": [
                {"type": "Rigidbody", "mass": 50}, {"type": "BoxCollider"},
                {"type": "Entries"}]},
            {"name": "pad", "position": [0, 1, 8], "components": [
                {"type": "BoxCollider", "is_trigger": true, "size": [3, 3, 3]}]},
            {"name": "truck", "position": [-10, 1, 0], "components": [
                {"type": "Rigidbody", "mass": 2000}, {"type": "BoxCollider", "size": [2, 2, 2]},
                {"type": "Entries"}]},
            {"name": "gate", "position": [-5, 1, 0], "components": [
                {"type": "BoxCollider", "is_trigger": true, "size": [1, 4, 4]}]}])"));
        run(game, 5);  // long enough for all three to fall asleep, and the zones untouched
        // Without this check the cases could pass on bodies that had simply stayed awake.
        for (const char* name : {"crate", "resting", "truck"})
            EXPECT_TRUE(game.component<Rigidbody>(name).is_sleeping()) << name;
        EXPECT_EQ(entries(), std::vector<std::string>{"pad"});  // "resting" at the start
        // Drops the entry from the start, so that what follows holds only what the waking causes.
        entries().clear();
        c.wake(game);
        run(game, 3);
        c.check(game);
        // Comparing with a std::string compares the text; two char pointers would be compared by
        // address.
        if (c.name != std::string("a body driving into it pushes it")) {
            EXPECT_EQ(entries(), c.pad_entries);
        }
    }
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
    // One step brings the boxes into the world before the rays are cast.
    game.frame(step);
    auto& world = game.engine().physics();
    // Long boxes too: every ray, to the millimetre.
    for (int i = 0; i < 2000; ++i) {
        // Multiplying by large numbers and taking the remainder scatters the points over the slab,
        // the same ones on every run. For i = 1: 7919 % 3980 = 3939, so x = 393.9 - 199 = 194.9.
        // Both ranges stay 1 m inside the slab's edges at 200 and 1600.
        float x = static_cast<float>((i * 7919) % 3980) / 10 - 199;
        float z = static_cast<float>((i * 104729) % 31980) / 10 - 1599;
        auto hit = world.raycast({x, 3, z}, {x, -2, z});
        ASSERT_TRUE(hit) << x << " " << z;
        EXPECT_EQ(hit->object, &game.object("slab"));
        EXPECT_NEAR(hit->point.y, 0, 1e-3f);
        EXPECT_NEAR(hit->normal.y, 1, 1e-5f);
        // The ray runs from y = 3 to -2 and meets the top at 0, which is 3 of its 5 metres, or
        // 0.6. Near the middle it also crosses the trigger zone, which must not stop it.
        EXPECT_NEAR(hit->fraction, 0.6f, 1e-3f);
    }
    // A turned box: the hit lies on its top face.
    auto& ramp = game.object("ramp");
    // The ramp's own up direction in world space, by which the hit can be measured however the box
    // is turned.
    Vec3 up = ramp.rotation().rotate({0, 1, 0});
    for (float dx : {-5.0f, 0.0f, 4.0f}) {
        auto hit = world.raycast({600 + dx, 30, dx}, {600 + dx, -30, dx});
        ASSERT_TRUE(hit);
        EXPECT_EQ(hit->object, &ramp);
        // The distance from the ramp's centre along its up direction is half its height of 2 m,
        // which places the point on the top face wherever along it the ray came down.
        EXPECT_NEAR((hit->point - ramp.position()).dot(up), 1.0f, 1e-3f);
        EXPECT_NEAR(hit->normal.dot(up), 1.0f, 1e-4f);
    }
    // A body, and through it (and what it ignores) when asked.
    auto& crate = game.component<Rigidbody>("crate");
    // The ray drops through the crate, the shelf, the trigger zone and the slab, in that order, so
    // the name returned tells which of them were skipped.
    auto down = [&](const Rigidbody* ignoring) {
        auto hit = world.raycast({0, 10, 20}, {0, -1, 20}, ignoring);
        return hit ? hit->object->name() : std::string("nothing");
    };
    EXPECT_EQ(down(nullptr), "crate");
    EXPECT_EQ(down(&crate), "shelf");
    snow::ignore_collision(game.component<BoxCollider>("crate"),
                           game.component<BoxCollider>("shelf"));
    // With the crate as the ignoring body its excluded pairs count too, so the shelf is now
    // skipped along with the crate and the slab is next.
    EXPECT_EQ(down(&crate), "slab");
    // The exclusion belongs to the crate's pair, so a ray cast on behalf of no body still stops at
    // the first box.
    EXPECT_EQ(down(nullptr), "crate");
}

}  // namespace
