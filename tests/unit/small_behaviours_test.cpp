// IgnoreCollisions and GroundSnap as a scene uses them.
#include <gtest/gtest.h>

#include "platform/physics/terrain.h"
#include "support.h"

namespace {

// A box falling from 3 m onto a floor, and whether IgnoreCollisions on the box lets it through.
std::string drop_scene(const std::string& ignore) {
    // `ignore` is pasted in as raw JSON, so it can be a list or null. The floor is 1 m thick
    // around y = 0, with its top at 0.5, and the box comes to rest with its centre at 1.0. The
    // post stands 10 m aside, out of the box's way.
    return test::scene_json("s", R"([
        {"name": "floor", "components": [{"type": "BoxCollider", "size": [4, 1, 4]}]},
        {"name": "post", "position": [10, 0, 0], "components": [{"type": "BoxCollider"}]},
        {"name": "box", "position": [0, 3, 0], "components": [
            {"type": "Rigidbody", "mass": 2}, {"type": "BoxCollider"},
            {"type": "IgnoreCollisions", "ignoreCollisionWith": )" +
                                     ignore + "}]}]");
}

TEST(IgnoreCollisions, ExcludesTheListedCollidersAtSceneStart) {
    struct Case {
        const char* list;
        bool lands;
    };
    // A null entry is skipped and the floor after it still counts. Listing the post leaves the
    // floor solid, and a null in place of the list acts as an empty one.
    for (auto c : {Case{"[\"floor\"]", false}, Case{"[null, \"floor\"]", false},
                   Case{"[\"post\"]", true}, Case{"[]", true}, Case{"null", true}}) {
        test::TestGame game;
        game.show(drop_scene(c.list));
        game.run_for(3);
        float y = game.object("box").position().y;
        // The floor's underside is at -0.5, so a box below -2 has gone right through.
        if (c.lands)
            EXPECT_NEAR(y, 1.0f, 0.05f) << c.list;
        else
            EXPECT_LT(y, -2.0f) << c.list;
    }
}

TEST(IgnoreCollisions, WithoutItsOwnColliderItDoesNothing) {
    test::TestGame game;
    // The marker names the floor but has no collider to pair with it, so the box must still land,
    // and nothing is logged as an error.
    game.show(test::scene_json("s", R"([
        {"name": "floor", "components": [{"type": "BoxCollider", "size": [4, 1, 4]}]},
        {"name": "marker", "components": [{"type": "IgnoreCollisions", "ignoreCollisionWith": ["floor"]}]},
        {"name": "box", "position": [0, 3, 0], "components": [{"type": "Rigidbody", "mass": 2}, {"type": "BoxCollider"}]}])"));
    game.run_for(3);
    EXPECT_NEAR(game.object("box").position().y, 1.0f, 0.05f);
    EXPECT_EQ(game.log.error_count(), 0u);
}

TEST(GroundSnap, PutsObjectsOnTheTerrainWhenTheyWake) {
    test::TestGame game;
    game.show(test::scene_json("s", R"([
        {"name": "ground", "components": [{"type": "Terrain", "size": 256, "resolution": 65, "height": 20, "seed": 3}]},
        {"name": "sign", "position": [30, 100, -40], "components": [{"type": "GroundSnap", "terrain": "ground", "offset": 1.5}]},
        {"name": "later", "active": false, "position": [-20, 0, 10], "components": [{"type": "GroundSnap", "terrain": "ground"}]}])"));
    auto& terrain = game.component<snow::Terrain>("ground");
    // Only the height comes from the terrain: the sign drops from 100 to the ground at its own x
    // and z, plus its offset of 1.5.
    EXPECT_NEAR(game.object("sign").position().y, terrain.height_at(30, -40) + 1.5f, 1e-4);
    // An inactive object has not woken, so it keeps the height the scene gave it.
    EXPECT_FLOAT_EQ(game.object("later").position().y, 0);
    // The snap happens within this call, as no frame runs before the check; with no offset given,
    // the object sits right on the terrain.
    game.object("later").set_active(true);
    EXPECT_NEAR(game.object("later").position().y, terrain.height_at(-20, 10), 1e-4);
}

}  // namespace
