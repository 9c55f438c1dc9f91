// What RunStats measures of a run, on a small flat map with one road: nothing counts before
// the controls work; the distance is the path driven; a hard stop on the brakes is no knock but
// a wall is; the truck off the road counts time off it; the belt's last button counts; the
// zones reached are the splits, the finish ends the count and the tape.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "gameplay/RunStats.h"
#include "platform/physics/vehicle.h"
#include "support.h"

namespace {

// A road north along x = 0 from z = -150 to 150, 10 m wide; the truck at its south end facing
// north; a wall across the road at z = `wall` (none past the map), a checkpoint zone at z = 0
// and the finish at z = 120.
struct Track {
    explicit Track(float wall = 1000) {
        const std::string objects = R"([
            {"name": "ground", "components": [{"type": "Terrain", "size": 400, "resolution": 101,
             "height": 0, "flatten": [{"width": 10, "points": [0, -150, 0, 150]}]}]},
            {"name": "controls", "active": false},
            {"name": "fastened", "active": false}, {"name": "opened", "active": false},
            {"name": "truck", "position": [0, 1.3, -140], "components": [
                {"type": "Rigidbody", "mass": 12000, "drag": 0.01, "angular_drag": 0.3,
                 "center_of_mass": [0, -0.4, 0.2]},
                {"type": "CarController", "input_gate": "controls", "axles": [2.9, -1.3, -2.7],
                 "track_width": 2.2, "steered_axles": [0], "driven_axles": [1, 2],
                 "gear_ratios": [6.2, 3.8, 2.4, 1.6, 1.1, 0.85]},
                {"type": "RunStats", "belt_fastened": "fastened", "belt_opened": "opened"}]},
            {"name": "chassis", "parent": "truck", "position": [0, 0.4, 0], "components": [
                {"type": "BoxCollider", "size": [2.4, 0.8, 8.4]}]},
            {"name": "cab", "parent": "truck", "position": [0, 1.8, 3.0], "components": [
                {"type": "BoxCollider", "size": [2.5, 2.2, 2.2]}]},
            {"name": "wall", "position": [0, 2, )" +
                                    std::to_string(wall) + R"(], "components": [
                {"type": "BoxCollider", "size": [30, 4, 1]}]},
            {"name": "checkpoint", "tag": "checkpoint", "position": [0, 2, 0], "components": [
                {"type": "BoxCollider", "is_trigger": true, "size": [16, 6, 6]}]},
            {"name": "finish", "tag": "complet", "position": [0, 2, 120], "components": [
                {"type": "BoxCollider", "is_trigger": true, "size": [16, 6, 14]}]}])";
        game.show(test::scene_json("s", objects));
        game.frames(60);  // settled on its wheels
    }
    RunStats& stats() { return game.component<RunStats>("truck"); }
    snow::CarController& car() { return game.component<snow::CarController>("truck"); }
    void drive(float throttle, float steer, float brake, double seconds) {
        snow::driver_input(game.engine()) = {throttle, steer, brake, false};
        game.run_for(seconds);
    }
    test::TestGame game;
};

TEST(RunStats, NothingCountsBeforeTheControlsWorkAndTheFinishEndsTheCount) {
    Track r;
    r.drive(1, 0, 0, 2);  // the controls are off: the truck does not move
    EXPECT_FALSE(r.stats().started());
    EXPECT_EQ(r.stats().steps(), 0u);
    r.game.object("controls").set_active(true);
    r.drive(1, 0, 0, 60);
    const replay::RunResult& res = r.stats().result();
    ASSERT_TRUE(res.finished);
    // From z = -140 to the finish zone's near side, along the road.
    EXPECT_NEAR(res.distance, 253, 6);
    EXPECT_EQ(res.off_road, 0);
    EXPECT_EQ(res.knocks, 0);
    EXPECT_EQ(res.coins, 300);
    ASSERT_EQ(res.splits.size(), 2u);
    EXPECT_EQ(res.splits[0].tag, "checkpoint");
    EXPECT_EQ(res.splits[1].tag, "complet");
    EXPECT_EQ(res.splits[1].step, res.steps);
    EXPECT_DOUBLE_EQ(res.seconds, res.steps * 0.02);
    EXPECT_EQ(res.poses.size(), res.steps / replay::pose_stride + 1 + 1);
    // What comes after the finish counts no more; the tape ends with it.
    const std::uint32_t at_finish = res.steps;
    r.drive(0, 0, 1, 3);
    EXPECT_EQ(r.stats().steps(), at_finish);
    EXPECT_TRUE(r.stats().recorded());
    auto tape = r.stats().take_tape();
    ASSERT_TRUE(tape);
    EXPECT_FALSE(r.game.engine().tape().recording());
}

TEST(RunStats, AWallIsAKnockAndTheBrakesAreNot) {
    {
        Track r;
        r.game.object("controls").set_active(true);
        r.drive(1, 0, 0, 8);
        ASSERT_GT(r.car().speed_kmh(), 30);
        r.drive(0, 0, 1, 6);  // as hard as the brakes go
        EXPECT_LT(r.car().speed_kmh(), 1);
        EXPECT_EQ(r.stats().result().knocks, 0);
    }
    {
        Track r(-60);
        r.game.object("controls").set_active(true);
        r.drive(1, 0, 0, 12);
        EXPECT_LT(r.game.object("truck").position().z, -60);
        EXPECT_GE(r.stats().result().knocks, 1);
        EXPECT_LE(r.stats().result().knocks, 3);  // one crash, a bounce or two
    }
}

TEST(RunStats, OffTheRoadAndTheBeltCountTheirTime) {
    Track r;
    r.game.object("controls").set_active(true);
    r.game.object("fastened").set_active(true);  // BELT ON before the start
    r.drive(1, 0, 0, 3);
    r.game.object("fastened").set_active(false);
    EXPECT_EQ(r.stats().result().off_road, 0);
    EXPECT_TRUE(r.stats().result().belt_at_start);
    EXPECT_EQ(r.stats().result().belt_open, 0);
    // Off to the right across the snow, the belt opened.
    r.game.object("opened").set_active(true);
    r.drive(1, 0.6f, 0, 6);
    const replay::RunResult& res = r.stats().result();
    EXPECT_GT(std::fabs(r.game.object("truck").position().x), 6);
    EXPECT_GT(res.off_road, 1);
    EXPECT_LT(res.off_road, 6);
    EXPECT_NEAR(res.belt_open, 6, 0.05);
}

}  // namespace
