// The mission component: the dispatch of the zone tags, and the timelines and failure paths of
// its sequences, on a small scene with a real truck body.
#include <gtest/gtest.h>

#include "frontend/mainscen7.h"
#include "platform/physics/collider.h"
#include "platform/physics/rigidbody.h"
#include "platform/scene/animation.h"
#include "platform/scene/ui.h"
#include "support.h"

namespace {

const char* off = R"("active": false)";

std::string hidden(const std::string& name, const std::string& parent = "") {
    return R"({"name": ")" + name + "\"" +
           (parent.empty() ? "" : R"(, "parent": ")" + parent + "\"") + ", " + off + "}";
}

// The animation starts disabled, so finding it enabled later shows that the mission started it.
// Its clip has no tracks and moves nothing.
std::string anim(const std::string& name) {
    return R"({"name": ")" + name +
           R"(", "components": [{"type": "Animation", "enabled": false, "clip": {"length": 1, "tracks": []}}]})";
}

// Zones stand away from the truck, so only the test's own deliveries reach it.
std::string zone(const std::string& name, const std::string& tag, bool with_child = true) {
    // The counter runs on across all scenes built in the process. It gives x from 30 to 220 in
    // steps of 10 and then wraps. A scene has 14 zones, fewer than the 20 places, so its 4 m wide
    // boxes never overlap.
    static int n = 0;
    std::string z =
        R"({"name": ")" + name + R"(", "tag": ")" + tag + R"(", "position": [)" +
        std::to_string(30 + 10 * (n++ % 20)) +
        R"(, 1, 60], "components": [{"type": "BoxCollider", "is_trigger": true, "size": [4, 4, 4]}]})";
    // The marker is a child of the zone. The checkpoint tags hide it on contact, and a zone built
    // without one exercises the failure path.
    if (with_child) z += R"(, {"name": ")" + name + R"(_marker", "parent": ")" + name + "\"}";
    return z;
}

// `levels`: how many entries grenparking and cargogoods get (the level lists have ten).
std::string mission_scene(int levels = 10) {
    // The scene is first put together with the placeholders [GP], [CG], [LV] and [MSG], which are
    // filled in at the end once the loop has built the lists.
    std::string o = "[";
    o +=
        R"({"name": "ground", "position": [0, -0.5, 0], "components": [{"type": "BoxCollider", "size": [200, 1, 200]}]},
      {"name": "Truck", "tag": "Player", "position": [0, 1.4, 0], "components": [
        {"type": "Rigidbody", "mass": 9000, "drag": 0.01},
        {"type": "CarController", "input_gate": "gameplybtn", "axles": [2.6, -1.0, -2.4]},
        {"type": "truckplayer", "Truck": "Truck", "CheckpopintSound": "chime", "pnlmsg": "Loading cargo",
         "grenparking": [GP], "image3": "image3", "policmanl8": "policmanl8", "imageproces": "imageproces",
         "man1": "man1", "image4": "image4", "parkrot1": "parkrot1", "park9": "park9", "COW": "COW",
         "Wapoint1": "Wapoint1", "btnpanl": "btnpanl", "bgmusic": "bgmusic", "policman": "policman",
         "procespnl": "procespnl", "policman1": "policman1", "park": "park", "Star": "Star", "door": "door",
         "park2": "park2", "procespnll5": "procespnll5", "policmanl5": "policmanl5", "man": "man",
         "parkrot": "parkrot", "Star1": "Star1", "Star2": "Star2", "parkpnl": "parkpnl",
         "procespnl1": "procespnl1", "procespn5": "procespn5", "Wapoint": "Wapoint", "image": "image",
         "image1": "image1", "park3": "park3", "park6": "park6", "park8": "park8"}]},
      {"name": "chassis", "parent": "Truck", "components": [{"type": "BoxCollider", "size": [2.4, 0.8, 7]}]},
      {"name": "chime", "components": [{"type": "AudioSource", "clip": "checkpoint"}]},
      {"name": "bgmusic", "components": [{"type": "AudioSource", "clip": "level_music", "loop": true}]},
      {"name": "gameplybtn"}, {"name": "image"}, {"name": "image1"}, {"name": "imageproces"},
      {"name": "park2"}, {"name": "park3"}, {"name": "park6"}, {"name": "park8"}, {"name": "park9"}, {"name": "COW"},
      {"name": "bpnltext", "components": [{"type": "Text"}]},
      {"name": "level_label", "components": [{"type": "Text"}]},
      {"name": "objective", "components": [{"type": "Text"}]},
      {"name": "manager", "components": [{"type": "gammanger7", "gameplybtn": "gameplybtn", "bpnl": "bpnl",
        "bpnltext": "bpnltext", "endcam": "endcam", "completpnl": "completpnl", "cargogoods": [CG],
        "Levels": [LV], "startpostion": [LV], "Truck": "Truck", "Levelno": "level_label",
        "objectpnl": "objectpnl", "lvltext": "objective", "lvltext1": "objective", "lvltext2": "objective",
        "lvlmsg": [MSG]}]})";
    std::string gp, cg, lv, msg;
    for (int i = 0; i < 10; ++i) {
        std::string n = std::to_string(i);
        // Only the references are cut short: all ten parking and cargo objects are still created.
        // With levels = 1 the lists hold entry 0 alone, so index 1 is missing from the list while
        // the object exists.
        if (i < levels) {
            gp += (i ? ", " : "") + std::string("\"grenparking") + n + "\"";
            cg += (i ? ", " : "") + std::string("\"cargo") + n + "\"";
        }
        lv += (i ? ", " : "") + std::string("\"start") + n + "\"";
        msg += (i ? ", " : "") + std::string("\"go\"");
        o += R"(, {"name": "grenparking)" + n + R"("}, {"name": "start)" + n +
             R"(", "position": [0, 1.4, 0]})";
        o += ", " + hidden("cargo" + n);
    }
    for (auto* name :
         {"image3",   "policmanl8", "man1",      "image4",     "Wapoint1",    "btnpanl",
          "policman", "procespnl",  "policman1", "Star",       "procespnll5", "policmanl5",
          "man",      "Star1",      "Star2",     "parkpnl",    "procespnl1",  "procespn5",
          "Wapoint",  "bpnl",       "endcam",    "completpnl", "objectpnl"})
        o += ", " + hidden(name);
    for (auto* name : {"park", "parkrot", "parkrot1", "door"})
        o += ", " + anim(name);
    // The order fixes the zone names, zone0 for "complet" up to zone12 for the empty tag. The
    // table in zone_of() repeats this order and must be changed along with it.
    const char* tags[] = {
        "complet", "barrir", "checkpoint", "checkpoint1", "checkpoint2", "cube", "cow",
        "HIT",     "sack",   "barrir1",    "barrir2",     "Checkpoint",  ""};
    int k = 0;
    for (auto* tag : tags)
        o += ", " + zone("zone" + std::to_string(k++), tag);
    // Has the tag of a normal checkpoint but no marker child.
    o += ", " + zone("bare", "checkpoint", false);
    o += "]";
    // Replaces the first occurrence only. If the placeholder is not there, find gives npos and
    // std::string::replace throws, so a misspelt one cannot go unnoticed.
    auto replace = [&](const std::string& from, const std::string& to) {
        o.replace(o.find(from), from.size(), to);
    };
    replace("[GP]", "[" + gp + "]");
    replace("[CG]", "[" + cg + "]");
    // [LV] occurs twice, so both places are replaced as one piece of text; Levels and startpostion
    // get the same ten objects.
    replace("[LV], \"startpostion\": [LV]", "[" + lv + "], \"startpostion\": [" + lv + "]");
    replace("[MSG]", "[" + msg + "]");
    return test::scene_json("GamePlaySnow", o);
}

const char* zone_of(const std::string& tag) {
    static const std::map<std::string, const char*> z = {{"complet", "zone0"},
                                                         {"barrir", "zone1"},
                                                         {"checkpoint", "zone2"},
                                                         {"checkpoint1", "zone3"},
                                                         {"checkpoint2", "zone4"},
                                                         {"cube", "zone5"},
                                                         {"cow", "zone6"},
                                                         {"HIT", "zone7"},
                                                         {"sack", "zone8"},
                                                         {"barrir1", "zone9"},
                                                         {"barrir2", "zone10"},
                                                         {"Checkpoint", "zone11"},
                                                         {"", "zone12"}};
    // at() throws for a tag that is not in the table, so a typing error in a test does not turn
    // into a null name.
    return z.at(tag);
}

// Holds one running mission on level index 1. The second scene is empty and is there so that a
// test can leave the mission.
class Mission : public ::testing::Test {
  protected:
    explicit Mission(int levels = 10)
        : game_({.scenes = {{"GamePlaySnow", mission_scene(levels)},
                            {"mainscen7", test::scene_json("mainscen7", "[]")}}}) {}
    void SetUp() override {
        // Levelno is static and keeps its value from one test to the next, so it is set before the
        // engine starts. Index 1 makes grenparking1 and cargo1 the entries that the sequences use.
        mainscen7::Levelno = 1;
        game_.engine().start();
        game_.frame();
        game_.run_for(1);  // settle on the ground
    }
    // Delivers the contact straight to the truck's components. The truck never drives into the
    // zone, so the moment of contact is exact and physics plays no part in it.
    void enter(const std::string& zone) {
        auto& z = game_.object(zone);
        snow::deliver_trigger_enter(game_.object("Truck"), z.get<snow::BoxCollider>());
    }
    bool on(const char* path) { return game_.object(path).active_self(); }
    float drag() { return game_.component<snow::Rigidbody>("Truck").drag(); }
    bool animating(const char* path) { return game_.component<snow::Animation>(path).enabled(); }
    // Lists sequence names in starting order, leaving out those of other components.
    std::vector<std::string> sequences_started() {
        std::vector<std::string> out;
        for (auto& e : game_.events("seq"))
            if (e["state"] == "start" && e["comp"] == "truckplayer") out.push_back(e["name"]);
        return out;
    }
    test::TestGame game_;
};

// Checks what a contact does at once, with no frame run after it; the timed steps are left to the
// tests further down. `stops` means that the drag goes from 0.01 to 5.5, `retires` that the zone's
// collider is switched off.
TEST_F(Mission, EachTagHasItsImmediateEffects) {
    struct Case {
        const char* tag;
        std::vector<const char*> shown, hidden;
        const char* sequence;  // nullptr: none
        bool stops, retires;
    };
    // Tags are case-sensitive: "checkpoint" shows a star, while "Checkpoint" does nothing, just
    // like an empty tag.
    const Case cases[] = {
        {"complet", {"parkpnl"}, {"gameplybtn"}, "cmlet", true, false},
        {"barrir", {"procespnl", "policman"}, {"image", "gameplybtn"}, "barir", true, true},
        {"checkpoint", {"Star"}, {"zone2/zone2_marker"}, "erning", false, true},
        {"checkpoint1", {"Star1"}, {"zone3/zone3_marker"}, "erning1", false, true},
        {"checkpoint2", {"Star2"}, {"zone4/zone4_marker"}, "erning2", false, true},
        {"cube", {}, {}, nullptr, false, true},
        {"cow", {"Wapoint"}, {}, nullptr, false, true},
        {"HIT", {"Wapoint1"}, {}, nullptr, false, true},
        {"sack",
         {"bpnl"},
         {"park2", "park3", "park6", "park8", "park9", "COW", "gameplybtn"},
         "load",
         true,
         false},
        {"barrir1", {"procespnll5", "policmanl5"}, {"image1", "gameplybtn"}, "barir1", true, true},
        {"barrir2", {"image3", "policmanl8"}, {"imageproces", "gameplybtn"}, "barir3", true, true},
        {"Checkpoint", {}, {}, nullptr, false, false},
        {"", {}, {}, nullptr, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("tag \"") + c.tag + "\"");
        // Each tag gets a new game, because raised drag, hidden controls and started sequences
        // would otherwise carry over into the next case.
        test::TestGame game({.scenes = {{"GamePlaySnow", mission_scene()}}});
        mainscen7::Levelno = 1;
        game.engine().start();
        game.frame();
        auto& zone = game.component<snow::BoxCollider>(zone_of(c.tag));
        auto before = game.events("active").size();
        snow::deliver_trigger_enter(game.object("Truck"), zone);
        for (auto* s : c.shown)
            EXPECT_TRUE(game.object(s).active_self()) << s;
        for (auto* h : c.hidden)
            EXPECT_FALSE(game.object(h).active_self()) << h;
        // This applies to the last two rows only. "cube" also lists no objects and no sequence,
        // but it retires its zone and starts the door, so it is kept out by `retires`.
        if (c.shown.empty() && c.hidden.empty() && !c.sequence && !c.retires) {
            EXPECT_EQ(game.events("active").size(), before) << "nothing changes";
        }
        EXPECT_EQ(game.component<snow::Rigidbody>("Truck").drag(), c.stops ? 5.5f : 0.01f);
        EXPECT_EQ(zone.enabled(), !c.retires);
        std::vector<std::string> started;
        for (auto& e : game.events("seq"))
            if (e["state"] == "start") started.push_back(e["name"]);
        EXPECT_EQ(started,
                  c.sequence ? std::vector<std::string>{c.sequence} : std::vector<std::string>{});
        bool silenced = !game.events("engine_sound_max").empty();
        EXPECT_EQ(silenced, std::string(c.tag) == "complet")
            << "only the finish silences the engine";
        std::string tag = c.tag;
        EXPECT_EQ(game.component<snow::Animation>("door").enabled(), tag == "cube");
        // The chime belongs to the three star tags. starts_with respects case, so "Checkpoint" is
        // expected to be silent.
        EXPECT_EQ(game.events("sound").size(), tag.starts_with("checkpoint") ? 1u : 0u);
        EXPECT_EQ(game.component<snow::Text>("bpnltext").text(),
                  tag == "sack" ? "Loading cargo" : "");
    }
}

// A retired zone ignores the second contact, so two entries give one sequence. The finish and
// loading zones stay live, and each further contact starts their sequence again alongside the one
// already running.
TEST_F(Mission, RetiredZonesReportOnceLiveZonesRepeat) {
    for (const char* tag : {"barrir", "checkpoint", "cow"}) {
        enter(zone_of(tag));
        enter(zone_of(tag));
    }
    EXPECT_EQ(sequences_started(), (std::vector<std::string>{"barir", "erning"}));
    enter(zone_of("complet"));
    enter(zone_of("complet"));
    enter(zone_of("sack"));
    enter(zone_of("sack"));
    auto s = sequences_started();
    EXPECT_EQ(std::count(s.begin(), s.end(), "cmlet"), 2);
    EXPECT_EQ(std::count(s.begin(), s.end(), "load"), 2);
    // The finish pays at 9 s, so both runs are over by now: 2 x 300 = 600.
    game_.run_for(9.1);
    EXPECT_EQ(game_.prefs->get_int("coins"), 600) << "a second finish pays a second reward";
}

TEST_F(Mission, ACheckpointWithoutAMarkerStopsAfterRetiringItsZone) {
    // The zone is retired before the marker is looked up. The failed lookup then ends the
    // handling, so the collider is off but there is no star and no sequence.
    enter("bare");
    EXPECT_FALSE(game_.component<snow::BoxCollider>("bare").enabled());
    EXPECT_FALSE(on("Star"));
    EXPECT_TRUE(sequences_started().empty());
    EXPECT_TRUE(
        game_.log.contains("truckplayer on GamePlaySnow:Truck, on_trigger_enter: missing reference "
                           "bare: no child marker"));
    enter(zone_of("checkpoint"));  // the next contact is handled normally
    EXPECT_TRUE(on("Star"));
}

// Every barrier works in two stages, and each is checked just before or after its moment. Officer
// and panel change at 9 s (off at 8.95, done at 9.05); the gate, the drag and the controls follow
// at 11 s.
TEST_F(Mission, EachBarrierHoldsElevenSeconds) {
    struct Case {
        const char* tag;
        const char* officer;
        const char* officer_done;
        const char* panel;
        const char* panel_done;
        const char* gate;
    };
    const Case cases[] = {
        {"barrir", "policman", "policman1", "procespnl", "procespnl1", "park"},
        {"barrir1", "policmanl5", "man", "procespnll5", "procespn5", "parkrot"},
        {"barrir2", "policmanl8", "man1", "image3", "image4", "parkrot1"},
    };
    // The three cases share one game. This works because each uses its own zone, panels and gate,
    // and the previous sequence has already released the truck and given the controls back.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        enter(zone_of(c.tag));
        game_.run_for(8.95);
        EXPECT_TRUE(on(c.officer));
        EXPECT_FALSE(on(c.officer_done));
        game_.run_for(0.1);
        EXPECT_FALSE(on(c.officer));
        EXPECT_TRUE(on(c.officer_done));
        EXPECT_FALSE(on(c.panel));
        EXPECT_TRUE(on(c.panel_done));
        EXPECT_FALSE(animating(c.gate));
        EXPECT_EQ(drag(), 5.5f);
        game_.run_for(2);
        EXPECT_TRUE(animating(c.gate));
        EXPECT_EQ(drag(), 0.01f);
        EXPECT_TRUE(on("gameplybtn"));
    }
}

// The star and the load start at the same moment and run side by side. The star goes at 2 s (seen
// at 1.95 and 2.05) and the cargo appears at 4 s (seen at 3.95 and 4.05), when the truck is
// released as well.
TEST_F(Mission, StarsLoadAndCompletionTimelines) {
    enter(zone_of("checkpoint1"));
    enter(zone_of("sack"));
    game_.run_for(1.95);
    EXPECT_TRUE(on("Star1"));
    game_.run_for(0.1);
    EXPECT_FALSE(on("Star1"));
    game_.run_for(1.9);
    EXPECT_FALSE(on("cargo1"));
    game_.run_for(0.1);
    EXPECT_TRUE(on("cargo1"));
    EXPECT_FALSE(on("bpnl"));
    EXPECT_EQ(drag(), 0.01f);

    // The finish has three steps, at 2, 7 and 9 s after contact: the waits add up to 1.95 and
    // 2.05, 6.95 and 7.05, then 8.95 and 9.05. The camera comes first, then the music ends and the
    // result panel opens, and last come the buttons and the reward.
    enter(zone_of("complet"));
    game_.run_for(1.95);
    EXPECT_TRUE(on("parkpnl"));
    game_.run_for(0.1);
    EXPECT_FALSE(on("parkpnl"));
    EXPECT_FALSE(on("grenparking1"));
    EXPECT_TRUE(on("endcam"));
    game_.run_for(4.9);
    EXPECT_TRUE(on("bgmusic"));
    game_.run_for(0.1);
    EXPECT_FALSE(on("bgmusic"));
    EXPECT_TRUE(on("completpnl"));
    game_.run_for(1.9);
    EXPECT_FALSE(on("btnpanl"));
    // The key must be absent altogether, since get_int could not tell an unwritten reward from a
    // stored zero.
    EXPECT_EQ(game_.prefs->find("coins"), std::nullopt);
    game_.run_for(0.1);
    EXPECT_TRUE(on("btnpanl"));
    EXPECT_EQ(game_.prefs->get_int("coins"), 300);
    EXPECT_EQ(drag(), 5.5f) << "the finish never releases the truck";
}

TEST_F(Mission, LeavingBeforeTheEndPaysNothing) {
    enter(zone_of("complet"));
    // Half a second before the reward at 9 s the scene changes. The 2 s after it would take the
    // sequence past that point, so the missing key shows that it was dropped and did not go on in
    // the next scene.
    game_.run_for(8.5);
    game_.engine().load_scene("mainscen7");
    game_.run_for(2);
    EXPECT_EQ(game_.prefs->find("coins"), std::nullopt);
    bool dropped = false;
    for (auto& e : game_.events("seq"))
        dropped |= e["name"] == "cmlet" && e["state"] == "dropped";
    EXPECT_TRUE(dropped);
}

class ShortLists : public Mission {
  protected:
    // One entry means only index 0 is valid, while SetUp picks level index 1.
    ShortLists() : Mission(1) {}  // level 1 has no grenparking or cargo entry
};

TEST_F(ShortLists, TheFinishStopsAtTheMissingEntry) {
    enter(zone_of("complet"));
    // Ten seconds would be enough for the whole 9 s sequence. The panel is hidden at 2 s, but the
    // next step needs grenparking[1] and fails, so camera, buttons and reward never come.
    game_.run_for(10);
    EXPECT_FALSE(on("parkpnl"));
    EXPECT_FALSE(on("endcam"));
    EXPECT_FALSE(on("btnpanl"));
    EXPECT_EQ(game_.prefs->find("coins"), std::nullopt);
    EXPECT_TRUE(game_.log.contains("sequence cmlet: missing reference truckplayer.grenparking[1]"));
}

TEST_F(ShortLists, ALoadWithoutCargoKeepsTheTruckHeld) {
    enter(zone_of("sack"));
    // The cargo is due at 4 s and its lookup fails there. Closing the panel, lowering the drag and
    // showing the controls come after it in the same sequence, so none of them happens.
    game_.run_for(5);
    EXPECT_EQ(drag(), 5.5f);
    EXPECT_TRUE(on("bpnl"));
    EXPECT_FALSE(on("gameplybtn"));
    EXPECT_TRUE(game_.log.contains("sequence load: missing reference gammanger7.cargogoods[1]"));
}

}  // namespace
