// Scenes: the frame order, the component lifecycle, loading by name and asynchronously,
// objects kept across loads, and the loader's refusal of broken scene files.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/scene/ui.h"
#include "support.h"

namespace {

using snow::Component;

// One list shared by the whole process. It holds what the hooks, posted jobs and sequences append,
// in the order they ran, and it outlives any single game, so whoever wants only the entries of the
// next step has to clear it first.
std::vector<std::string>& journal() {
    static std::vector<std::string> j;
    return j;
}

// Writes each lifecycle call to the journal as "label:hook". Its other fields, set from the scene
// JSON, make it call the engine from inside awake or start, which is how the tests issue requests
// in the middle of a landing or a frame.
class Hooks : public Component {
  public:
    static constexpr const char* type_name = "Hooks";
    // The strings are the keys a scene file may use for this type, and a key not listed here is
    // refused, as the "lable" case below relies on. The member's type decides which JSON values
    // are accepted.
    static void describe(snow::Schema<Hooks>& s) {
        s.field("label", &Hooks::label);
        s.field("load", &Hooks::load);
        s.field("load_next", &Hooks::load_next);
        s.field("keep", &Hooks::keep);
        s.field("singleton", &Hooks::singleton);
        s.field("link", &Hooks::link);
        s.field("texts", &Hooks::texts);
        s.field("targets", &Hooks::targets);
        s.field("number", &Hooks::number);
        // Makes "Hooks.go" a name that a Button's on_click list can call.
        s.op("go", &Hooks::go);
        // The static outlives a game, so the engine is handed a function that empties it. A
        // reference left from an earlier game would make the next singleton take itself for a
        // duplicate.
        s.statics([] { first = {}; });
    }
    void note(const char* what) { journal().push_back(label + ":" + what); }
    void awake() override {
        note("awake");
        // Asked for while this object's own scene is still landing, which is the case where the
        // request must wait for the following frame boundary.
        if (load_next) engine().load_next_scene_async();
        // Runs before the singleton check, so a duplicate is first marked as kept and then
        // destroyed. Being kept must not save it.
        if (keep) engine().keep_across_loads(game_object());
        if (singleton) {
            // The first to wake holds the place and later ones destroy their own object. The
            // destruction is deferred: a duplicate still gets its start and updates in the frame
            // it woke in. An empty reference lets the current object take over.
            if (first && first.get() != this) {
                engine().destroy(game_object());
            } else {
                first = snow::Ref<Hooks>(this);
            }
        }
    }
    void on_enable() override { note("on_enable"); }
    void start() override {
        note("start");
        // An empty name, the default, means no request. Asking from start puts the request in the
        // middle of a frame, with the update hooks still to come.
        if (!load.empty()) engine().load_scene(load);
    }
    void update() override { note("update"); }
    void late_update() override { note("late_update"); }
    void fixed_update() override { note("fixed_update"); }
    void on_disable() override { note("on_disable"); }
    void on_destroy() override { note("on_destroy"); }
    // Empty on purpose: the broken-scene cases need the operation to be registered, not to do
    // anything.
    void go() {}

    std::string label;
    std::string load;
    bool load_next = false;
    bool keep = false;
    bool singleton = false;
    std::int32_t number = 0;
    snow::ObjectRef link;
    // The scene file names an object here, and the loader looks up the Text component on it. An
    // object without one is refused at load.
    snow::Ref<snow::Text> texts;
    snow::ObjectList targets;
    // Shared by all instances across scenes, so an object in a newly landed scene can see the one
    // kept from the scene before.
    static snow::Ref<Hooks> first;
};
snow::Ref<Hooks> Hooks::first;

// Passed to the games as their extra types, and called directly where a scene is parsed without a
// game.
void add_types(snow::ComponentTypes& t) {
    t.add<Hooks>();
}

// Keeps the entries for one hook, whatever the label. The colon is part of the match: "update"
// finds "q:update" but not "q:late_update" or "q:fixed_update", which end in "_update".
std::vector<std::string> only(const std::string& what) {
    std::vector<std::string> out;
    for (auto& j : journal())
        if (j.ends_with(":" + what)) out.push_back(j);
    return out;
}

class Scenes : public ::testing::Test {
  protected:
    // The journal is static, so without this a test would begin with entries left by the one
    // before it.
    void SetUp() override { journal().clear(); }
};

TEST_F(Scenes, FrameOrderAndLifecycle) {
    // q is a child of p. The parent has to come first in every phase, and switching p off or on
    // has to reach q.
    test::TestGame game({.scenes = {{"s", test::scene_json("s", R"([
        {"name": "p", "components": [{"type": "Hooks", "label": "p"}]},
        {"name": "q", "parent": "p", "components": [{"type": "Hooks", "label": "q"}]}])")}},
                         .types = add_types});
    game.engine().start();
    // The first scene is there before the first frame; start waits for the frame.
    EXPECT_EQ(journal(),
              (std::vector<std::string>{"p:awake", "p:on_enable", "q:awake", "q:on_enable"}));
    journal().clear();
    auto& p = game.component<Hooks>("p");
    // Work posted to the main thread has to run ahead of start in the next frame, so "queue" is
    // expected first.
    game.engine().main_thread().post([] { journal().push_back("queue"); });
    // The component comes in as a parameter, not a capture. The lambda object is gone at the end
    // of this statement, while a coroutine's parameters live in its own frame and stay usable
    // after the wait. A wait of zero resumes in this frame, after the updates and before
    // late_update.
    p.start_sequence("s", [](Hooks& h) -> snow::Sequence {
        co_await snow::wait(0);
        journal().push_back(h.label + ":sequence");
    }(p));
    game.frame(0.02);
    EXPECT_EQ(journal(),
              (std::vector<std::string>{"queue", "p:start", "q:start", "p:fixed_update",
                                        "q:fixed_update", "p:update", "q:update", "p:sequence",
                                        "p:late_update", "q:late_update"}));
    journal().clear();
    // Takes effect at once, with no frame in between, and reaches the child as well.
    game.object("p").set_active(false);
    EXPECT_EQ(journal(), (std::vector<std::string>{"p:on_disable", "q:on_disable"}));
    game.frame();
    EXPECT_TRUE(only("update").empty());
    journal().clear();
    game.object("p").set_active(true);
    EXPECT_EQ(journal(),
              (std::vector<std::string>{"p:on_enable", "q:on_enable"}));  // no new awake or start
    // Disables this one component, not the object, so the child q keeps updating. That is the
    // difference from set_active above.
    p.set_enabled(false);
    game.frame();
    EXPECT_EQ(only("update"), std::vector<std::string>{"q:update"});
}

TEST_F(Scenes, ALoadTakesEffectAfterTheFramesWork) {
    test::TestGame game(
        {.scenes =
             {{"a",
               test::scene_json(
                   "a",
                   R"([{"name": "x", "components": [{"type": "Hooks", "label": "a", "load": "b"}]}])")},
              {"b",
               test::scene_json(
                   "b", R"([{"name": "y", "components": [{"type": "Hooks", "label": "b"}]}])")}},
         .types = add_types});
    game.engine().start();
    game.frame();  // a:start asks for "b"
    EXPECT_EQ(game.engine().active_scene()->name(), "a");
    EXPECT_EQ(journal().back(), "a:late_update");  // the rest of the frame ran in scene a
    journal().clear();
    game.frame();
    EXPECT_EQ(game.engine().active_scene()->name(), "b");
    // The old scene is torn down completely before the new one wakes, and the new scene gets its
    // start and a full round of updates in the frame it lands in.
    EXPECT_EQ(journal(),
              (std::vector<std::string>{"a:on_disable", "a:on_destroy", "b:awake", "b:on_enable",
                                        "b:start", "b:fixed_update", "b:update", "b:late_update"}));
    auto scenes = game.events("scene");
    // One event for the starting scene and one for the load. The index is the position in the
    // build order, so b, listed second, has 1.
    ASSERT_EQ(scenes.size(), 2u);
    EXPECT_EQ(scenes[1]["name"], "b");
    EXPECT_EQ(scenes[1]["index"], 1);
}

TEST_F(Scenes, AsyncLoadOfTheNextSceneInTheBuild) {
    // Both modes must end in the same state. They differ in how many frames pass before the scene
    // lands.
    for (auto mode : {snow::BackgroundLoads::next_frame, snow::BackgroundLoads::when_ready}) {
        const bool next_frame = mode == snow::BackgroundLoads::next_frame;
        SCOPED_TRACE(next_frame ? "at the next frame" : "when ready");
        test::TestGame game(
            {.scenes =
                 {{"a",
                   test::scene_json(
                       "a", R"([{"name": "x", "components": [{"type": "Hooks", "label": "a"}]}])")},
                  {"b", test::scene_json("b", R"([{"name": "y"}])")}},
             .types = add_types,
             .background_loads = mode});
        game.engine().start();
        game.frame();
        game.engine().load_next_scene_async();
        // The active scene runs on until the next one lands: in a run with a fixed frame time
        // at the first frame after the request, in real-time play when it is ready.
        int frames = 0;
        while (game.engine().active_scene()->name() == "a") {
            journal().clear();
            game.frame();
            ++frames;
        }
        // The count is fixed in this mode alone. When the load lands as soon as it is ready, the
        // number of frames depends on the worker thread.
        if (next_frame) {
            EXPECT_EQ(frames, 1);
        }
        EXPECT_EQ(game.engine().active_scene()->name(), "b");
        EXPECT_EQ(game.engine().active_scene()->build_index(), 1);
        EXPECT_FALSE(game.engine().scenes().pending());
        // Past the end of the build order: an error and nothing else.
        game.engine().load_next_scene_async();
        game.frames(3);
        EXPECT_EQ(game.engine().active_scene()->name(), "b");
        EXPECT_TRUE(game.log.contains("no scene after \"b\" in the build order"));
        // The refused request is still recorded as a load event, with the index it aimed at: b is
        // 1, so the next would be 2.
        auto loads = game.events("load");
        EXPECT_EQ(loads.back()["index"], 2);
        EXPECT_EQ(loads.back()["async"], true);
    }
}

// A scene that asks for the next one as it lands gets it at the following frame boundary, not
// at the one it landed in.
TEST_F(Scenes, ABackgroundLoadAskedForByALandingSceneLandsAFrameLater) {
    const char* asks = R"([{"name": "x", "components": [{"type": "Hooks", "load_next": true}]}])";
    test::TestGame game({.scenes = {{"a", test::scene_json("a", "[]")},
                                    {"b", test::scene_json("b", asks)},
                                    {"c", test::scene_json("c", asks)},
                                    {"d", test::scene_json("d", "[]")}},
                         .types = add_types});
    game.engine().start();
    game.frame();
    game.engine().load_next_scene_async();
    std::vector<std::string> seen;
    // Frame 1 lands b, whose awake asks for c; frame 2 lands c, which asks for d; frame 3 lands d,
    // which is empty and asks for nothing, so frame 4 still shows d. If requests were served at
    // the boundary they were made in, the first frame would already show d.
    for (int i = 0; i < 4; ++i) {
        game.frame();
        seen.push_back(game.engine().active_scene()->name());
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"b", "c", "d", "d"}));
}

struct StaleLoad {
    const char* what;
    snow::BackgroundLoads mode;
    const char* then;  // the scene loaded by name before the background load lands
};

// A background load asked for by a scene that is gone by the time it lands (the player moved
// on, or the level restarted) is dropped: it never throws the player out of where they are.
TEST_F(Scenes, ABackgroundLoadOfASceneNoLongerActiveIsDropped) {
    // The third case loads "a" again while "a" is active. The name is unchanged but the scene that
    // asked is gone, so comparing names would not be enough to spot the stale load.
    for (const StaleLoad& c : {
             StaleLoad{"another scene, at the next frame", snow::BackgroundLoads::next_frame, "c"},
             StaleLoad{"another scene, when ready", snow::BackgroundLoads::when_ready, "c"},
             StaleLoad{"the same scene again", snow::BackgroundLoads::next_frame, "a"},
         }) {
        SCOPED_TRACE(c.what);
        test::TestGame game({.scenes = {{"a", test::scene_json("a", "[]")},
                                        {"b", test::scene_json("b", "[]")},
                                        {"c", test::scene_json("c", "[]")}},
                             .types = add_types,
                             .background_loads = c.mode});
        game.engine().start();
        game.frame();
        game.engine().load_next_scene_async();
        // Asked for after the background load and before any frame, so both are outstanding at
        // once and the load by name has to win.
        game.engine().load_scene(c.then);
        // When ready means whenever the worker thread is done: bound the wait by the clock, not
        // by a count of frames, which a loaded machine can run through before the worker runs.
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (game.engine().scenes().pending() && std::chrono::steady_clock::now() < give_up) {
            game.frame();
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        // Tells a wait that ran out of time from one that finished. The checks below mean nothing
        // while a load is still outstanding.
        ASSERT_FALSE(game.engine().scenes().pending());
        // Two more frames give a load that was wrongly held back the chance to land and show up in
        // the checks.
        game.frames(2);
        EXPECT_EQ(game.engine().active_scene()->name(), c.then);
        // The active scene alone could hide a short visit to b. The events list each scene that
        // became active, so b must be missing here too.
        std::vector<std::string> scenes;
        for (auto& e : game.events("scene"))
            scenes.push_back(e["name"]);
        EXPECT_EQ(scenes, (std::vector<std::string>{"a", c.then}));
        int dropped = 0;
        // Each matching line adds one, so the load must be reported exactly once. In the third
        // case the line reads: the background load of "b" that "a" asked for, "a" is the active
        // scene now.
        for (auto& l : game.log.lines())
            dropped += l.text ==
                       "[scene] dropped the background load of \"b\" that \"a\" asked "
                       "for: \"" +
                           std::string(c.then) + "\" is the active scene now";
        EXPECT_EQ(dropped, 1);
    }
}

TEST_F(Scenes, KeptObjectsSurviveAndALaterDuplicateGoesAtTheEndOfTheFrame) {
    // Both scenes hold the same two objects, so loading b brings a second "ads" while the first is
    // still alive.
    const char* objects =
        R"([{"name": "ads", "components": [{"type": "Hooks", "label": "ads", "keep": true, "singleton": true}]},
                              {"name": "local", "components": [{"type": "Hooks", "label": "local"}]}])";
    test::TestGame game(
        {.scenes = {{"a", test::scene_json("a", objects)}, {"b", test::scene_json("b", objects)}},
         .types = add_types});
    game.engine().start();
    game.frame();
    // Remembered by address, because the two objects share name and label and could not be told
    // apart afterwards.
    Hooks* first = &game.component<Hooks>("ads");
    game.engine().load_scene("b");
    journal().clear();
    game.frame();
    // The duplicate woke, ran its first frame and was destroyed at the end of it.
    EXPECT_EQ(Hooks::first.get(), first);
    int ads = 0;
    // The search covers the kept scene as well as b, since that is where the surviving object
    // lives.
    for (auto* s : game.engine().loaded_scenes())
        for (auto* o : s->objects_in_order())
            ads += o->name() == "ads";
    EXPECT_EQ(ads, 1);
    // Both objects write the label "ads". One on_destroy means that only the duplicate went; two
    // updates mean that the survivor and the duplicate each ran in this frame.
    EXPECT_EQ(std::count(journal().begin(), journal().end(), "ads:on_destroy"), 1);
    EXPECT_EQ(std::count(journal().begin(), journal().end(), "ads:update"), 2);
    EXPECT_EQ(game.object("ads").scene(), &game.engine().kept_scene());
}

TEST_F(Scenes, FieldsAreBoundFromTheSceneFile) {
    test::TestGame game({.types = add_types});
    // Both "link" and "texts" name the same object, but the first resolves to the object and the
    // second to its Text component. The null in "targets" is accepted and keeps its place in the
    // list.
    game.show(test::scene_json("s", R"([
        {"name": "label", "components": [{"type": "Text", "text": "hi"}]},
        {"name": "h", "tag": "Player", "active": true,
         "components": [{"type": "Hooks", "label": "h", "number": -7, "link": "label",
                         "texts": "label", "targets": ["label", null]}]}])"));
    auto& h = game.component<Hooks>("h");
    EXPECT_EQ(h.number, -7);
    EXPECT_EQ(h.link.get(), &game.object("label"));
    EXPECT_EQ(h.texts->text(), "hi");
    ASSERT_EQ(h.targets.size(), 2u);
    EXPECT_EQ(h.targets.at(0).get(), &game.object("label"));
    // The null entry can be fetched, and following it is what throws. Index 2 is past the end of a
    // list of two, so there at() itself throws.
    EXPECT_THROW(*h.targets.at(1), snow::MissingReference);
    EXPECT_THROW(h.targets.at(2), snow::MissingReference);
    // Destruction waits for the end of the frame, so a frame has to run before the references are
    // checked.
    game.engine().destroy(game.object("label"));
    game.frame();
    EXPECT_FALSE(h.link);  // a destroyed target is seen as gone, not followed
    EXPECT_THROW(h.texts->text(), snow::MissingReference);
}

// One scene the loader must refuse: the JSON text of its "objects" list, and the complete error
// message expected for it.
struct BrokenScene {
    const char* objects;
    const char* message;
};

class SceneLoader : public ::testing::TestWithParam<BrokenScene> {};

// Parses without starting a game, so the refusal has to come from the loader itself. The whole
// message is compared, including the file name and the path to the faulty value:
// "/objects/0/components/0/type" is the type of the first component of the first object.
TEST_P(SceneLoader, RefusesWithTheFileAndPlace) {
    snow::ComponentTypes types;
    // Brings in the game's own types, such as Text and Button, which some of the cases use next to
    // Hooks.
    register_all_types(types);
    add_types(types);
    std::string text = test::scene_json("s", GetParam().objects);
    try {
        snow::parse_scene(text, "broken.json", types);
        // Reached when the scene was accepted. An exception of another type is not caught here and
        // fails the test as well.
        FAIL() << "accepted: " << text;
    } catch (const snow::SceneError& e) {
        EXPECT_EQ(std::string(e.what()), GetParam().message);
    }
}

// Some cases pin down where an error is reported. A duplicate name is blamed on the second object,
// at index 1, and a cycle on the first object in it. 3000000000 is above 2147483647, the largest
// 32-bit value. In the "Hooks.gone" case b has no Hooks either, yet the error points at "call", so
// the operation's name is checked before the target object.
INSTANTIATE_TEST_SUITE_P(
    Cases, SceneLoader,
    ::testing::Values(
        BrokenScene{R"([{"name": "a", "components": [{"type": "Nope"}]}])",
                    "broken.json: /objects/0/components/0/type: unknown component type \"Nope\""},
        BrokenScene{R"([{"name": "a", "components": [{"type": "Hooks", "lable": "x"}]}])",
                    "broken.json: /objects/0/components/0/lable: Hooks has no field \"lable\""},
        BrokenScene{
            R"([{"name": "a", "components": [{"type": "Hooks", "number": "3"}]}])",
            "broken.json: /objects/0/components/0/number: expected an integer, found a string"},
        BrokenScene{R"([{"name": "a", "components": [{"type": "Hooks", "number": 3000000000}]}])",
                    "broken.json: /objects/0/components/0/number: integer out of the 32-bit range"},
        BrokenScene{
            R"([{"name": "a", "components": [{"type": "Hooks", "targets": ["a", "park_l5"]}]}])",
            "broken.json: /objects/0/components/0/targets/1: no object \"park_l5\""},
        BrokenScene{R"([{"name": "a", "components": [{"type": "Hooks", "texts": "a"}]}])",
                    "broken.json: /objects/0/components/0/texts: object \"a\" has no Text"},
        BrokenScene{R"([{"name": "a"}, {"name": "a"}])",
                    "broken.json: /objects/1/name: duplicate id \"a\""},
        BrokenScene{R"([{"name": "a", "parent": "b"}, {"name": "b", "parent": "a"}])",
                    "broken.json: /objects/0/parent: the parents form a cycle"},
        BrokenScene{R"([{"name": "a", "colour": "red"}])",
                    "broken.json: /objects/0/colour: unknown field"},
        BrokenScene{R"([{"name": "a", "position": [1, 2]}])",
                    "broken.json: /objects/0/position: expected an [x, y, z] list, found a list"},
        BrokenScene{
            R"([{"name": "b", "components": [{"type": "Button", "on_click": [{"call": "Hooks.go", "on": "b"}]}]}])",
            "broken.json: /objects/0/components/0/on_click/0/on: object \"b\" has no Hooks"},
        BrokenScene{
            R"([{"name": "b", "components": [{"type": "Button", "on_click": [{"call": "Hooks.gone", "on": "b"}]}]}])",
            "broken.json: /objects/0/components/0/on_click/0/call: Hooks has no operation "
            "\"gone\""},
        BrokenScene{R"([{"name": 5}])",
                    "broken.json: /objects/0/name: expected a string, found a number"}));

TEST(SceneLoaderText, RefusesBrokenJsonAndDeepNesting) {
    snow::ComponentTypes types;
    register_all_types(types);
    // The list is never closed. The parser's own failure has to come out as a SceneError too, so
    // callers have one type to catch.
    EXPECT_THROW(snow::parse_scene(R"({"scene": "s", "objects": [)", "t.json", types),
                 snow::SceneError);
    // The brackets balance, so the text is not refused for being cut short. A parser that recursed
    // 100000 levels could run out of stack and crash, so the depth has to be refused with an
    // ordinary error.
    std::string deep =
        R"({"scene": "s", "objects": )" + std::string(100000, '[') + std::string(100000, ']') + "}";
    try {
        snow::parse_scene(deep, "deep.json", types);
        FAIL();
    } catch (const snow::SceneError& e) {
        // The message must give the file and a byte position, but the exact position is left open.
        EXPECT_NE(std::string(e.what()).find("deep.json: byte"), std::string::npos) << e.what();
    }
}

TEST(SceneFiles, EveryShippedSceneLoads) {
    snow::ComponentTypes types;
    register_all_types(types);
    auto build = snow::BuildSettings::load(std::filesystem::path(SNOWHAUL_DATA_DIR) / "build.json");
    // The order matters as well as the names, because loading the next scene goes by position in
    // this list. A mismatch stops the test before any file is opened.
    ASSERT_EQ(build.scenes, (std::vector<std::string>{"splash", "mainscen7", "GamePlaySnow"}));
    for (auto& name : build.scenes) {
        // A scene that cannot be parsed throws, which fails the test. Hooks is not registered
        // here, so the shipped scenes must do with the game's own types.
        auto data = snow::load_scene_file(build.scene_dir / (name + ".json"), types);
        EXPECT_EQ(data->name, name);
    }
}

// The ways a load can be asked for. Each has to end in the same kind of failure.
enum class Request { by_name, not_in_build, in_background, prefetched };
struct BrokenLoad {
    const char* what;
    Request request;
    // The text without the "[scene] " prefix: load_error() returns it bare, and the log line adds
    // the prefix.
    const char* error;
};

// The game cannot go on without the scene it asked for: one line, and it quits (the frame
// loop ends with an error); the current scene stays until then.
TEST(SceneFiles, LoadingABrokenSceneEndsTheGame) {
    for (const BrokenLoad& c : {
             BrokenLoad{"by name", Request::by_name,
                        "b.json: /objects/0/components/0/type: unknown component type \"Nope\""},
             BrokenLoad{"a name not in the build", Request::not_in_build,
                        "cannot load \"nowhere\": not in the build"},
             BrokenLoad{"in the background", Request::in_background,
                        "b.json: /objects/0/components/0/type: unknown component type \"Nope\""},
             BrokenLoad{"prefetched, then by name", Request::prefetched,
                        "b.json: /objects/0/components/0/type: unknown component type \"Nope\""},
         }) {
        SCOPED_TRACE(c.what);
        // Scene b is broken from the beginning, yet the game starts and runs a frame in a. The
        // error is due only once b is asked for.
        test::TestGame game(
            {.scenes = {
                 {"a", test::scene_json("a", "[]")},
                 {"b",
                  R"({"scene": "b", "objects": [{"name": "x", "components": [{"type": "Nope"}]}]})"}}});
        game.engine().start();
        game.frame();
        if (c.request == Request::by_name) game.engine().load_scene("b");
        if (c.request == Request::not_in_build) game.engine().load_scene("nowhere");
        if (c.request == Request::in_background) game.engine().load_next_scene_async();
        // Here b is requested twice, and the failure must still be reported once, which the line
        // count below checks.
        if (c.request == Request::prefetched) {
            game.engine().prefetch_scene("b");
            game.engine().load_scene("b");
        }
        game.frame();
        EXPECT_EQ(game.engine().active_scene()->name(), "a");
        EXPECT_EQ(game.engine().load_error(), c.error);
        int lines = 0;
        for (auto& l : game.log.lines())
            lines += l.text == std::string("[scene] ") + c.error;
        EXPECT_EQ(lines, 1);
        EXPECT_TRUE(game.engine().quit_requested());
        // The game has asked to quit, so another call to frame() must leave the frame count where
        // it is.
        const auto frames = game.engine().time().frame_count;
        game.frame();
        EXPECT_EQ(game.engine().time().frame_count, frames) << "no frame after the end";
    }
}

}  // namespace
