// The engine's prefetch of a scene: a load that finds it under way waits for it and the file is
// parsed once; one that fails says nothing until the load reports it; and the level the menu
// prefetches plays exactly as without it (the trace and the ground the same).
#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "frontend/mainscen7.h"
#include "platform/physics/terrain.h"
#include "support.h"

namespace {

// A component whose structured field is read slowly: the test holds the parse of a scene
// naming it until it lets go, and counts the parses.
struct Gate {
    static inline std::atomic<int> parses{0};
    static inline std::atomic<bool> open{true};
    static inline std::atomic<bool> fail{false};
    static inline std::atomic<int> finished{0};  // parses that have returned
};

struct Slow {
    int value = 0;
    static bool parse(const nlohmann::json& j, Slow& out, std::string& path, std::string& error) {
        ++Gate::parses;
        while (!Gate::open)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        struct Finished {
            ~Finished() { ++Gate::finished; }
        } finished;
        if (Gate::fail) {
            path.clear();
            error = "refused";
            return false;
        }
        out.value = j.get<int>();
        return true;
    }
};

class SlowField : public snow::Component {
  public:
    static constexpr const char* type_name = "SlowField";
    static void describe(snow::Schema<SlowField>& s) {
        s.structured("slow", &SlowField::slow, &Slow::parse);
    }
    Slow slow;
};

const std::string slow_scene =
    R"({"scene": "b", "objects": [{"name": "x", "components": [{"type": "SlowField", "slow": 5}]}]})";

class Prefetch : public ::testing::Test {
  protected:
    void SetUp() override {
        Gate::parses = 0;
        Gate::open = true;
        Gate::fail = false;
        Gate::finished = 0;
    }
    void TearDown() override { Gate::open = true; }
    static test::GameOptions options() {
        return {.scenes = {{"a", test::scene_json("a", "[]")}, {"b", slow_scene}},
                .types = [](snow::ComponentTypes& t) { t.add<SlowField>(); }};
    }
    // Lets the held parse go on after a while, from another thread: the main thread is by
    // then waiting for it (or has not yet asked, which the test cannot tell from a pass).
    static std::jthread open_gate_soon() {
        return std::jthread([] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            Gate::open = true;
        });
    }
    static void wait_for_parse_to_begin() {
        while (Gate::parses == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
};

TEST_F(Prefetch, ALoadFindingItUnderWayWaitsForItAndTheFileIsParsedOnce) {
    test::TestGame game(options());
    game.engine().start();
    game.frame();
    Gate::open = false;
    game.engine().prefetch_scene("b");
    game.engine().prefetch_scene("b");  // under way: nothing more
    wait_for_parse_to_begin();
    game.engine().load_scene("b");
    {
        auto opener = open_gate_soon();
        game.frame();
    }
    ASSERT_EQ(game.engine().active_scene()->name(), "b");
    EXPECT_EQ(game.component<SlowField>("x").slow.value, 5);
    game.engine().load_scene("a");
    game.frame();
    game.engine().prefetch_scene("b");  // parsed: nothing to do
    game.engine().load_scene("b");
    game.frame();
    EXPECT_EQ(game.engine().active_scene()->name(), "b");
    EXPECT_EQ(Gate::parses, 1);
    EXPECT_TRUE(game.engine().load_error().empty());
}

TEST_F(Prefetch, OneThatFailsSaysNothingAndTheLoadReportsTheFileOnce) {
    const std::string error = "b.json: /objects/0/components/0/slow: refused";
    for (bool load_while_under_way : {true, false}) {
        SCOPED_TRACE(load_while_under_way ? "the load waits for the failing parse"
                                          : "the load parses again after it failed");
        Gate::parses = 0;
        Gate::fail = true;
        Gate::open = !load_while_under_way;
        test::TestGame game(options());
        game.engine().start();
        game.frame();
        game.engine().prefetch_scene("b");
        wait_for_parse_to_begin();
        if (!load_while_under_way) {
            // The failed parse is not kept: the load's own parse comes second.
            while (Gate::parses < 1)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        EXPECT_TRUE(game.log.lines().empty() ||
                    game.log.lines().back().text.find("refused") == std::string::npos)
            << "the prefetch reported its failure";
        game.engine().load_scene("b");
        {
            auto opener = open_gate_soon();
            game.frame();
        }
        EXPECT_EQ(game.engine().load_error(), error);
        int lines = 0;
        for (auto& l : game.log.lines())
            lines += l.text.find("refused") != std::string::npos;
        EXPECT_EQ(lines, 1);
        EXPECT_EQ(game.engine().active_scene()->name(), "a");
    }
}

// The worker's failed parse and the main thread's load of the same file, over and over: the
// load waits for the worker's parse, and the worker goes on unwinding while the main thread
// reports the error. The error reaches the main thread as data of its own (ThreadSanitizer
// shows an error object that the two threads share, whichever frees it last).
TEST_F(Prefetch, AFailingParseRacingItsLoadHandsTheErrorOverCleanly) {
    // On one core the woken main thread runs before the worker has unwound, as on a busy
    // two-core machine, every round rather than now and then.
    cpu_set_t all;
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(sched_getcpu(), &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    struct Restore {
        cpu_set_t set;
        ~Restore() { sched_setaffinity(0, sizeof set, &set); }
    } restore{all};
    Gate::fail = true;
    for (int round = 0; round < 100; ++round) {
        Gate::parses = 0;
        Gate::open = false;
        test::TestGame game(options());
        game.engine().start();
        game.frame();
        game.engine().prefetch_scene("b");
        wait_for_parse_to_begin();
        game.engine().load_scene("b");
        {
            std::jthread opener([] { Gate::open = true; });
            game.frame();
        }
        ASSERT_EQ(game.engine().load_error(), "b.json: /objects/0/components/0/slow: refused")
            << "round " << round;
    }
}

TEST_F(Prefetch, AnEngineEndingWhileItIsUnderWayWaitsForIt) {
    std::jthread opener;  // outlives the game, which ends while the parse is still held
    {
        test::TestGame game(options());
        game.engine().start();
        Gate::open = false;
        game.engine().prefetch_scene("b");
        wait_for_parse_to_begin();
        opener = open_gate_soon();
    }
    EXPECT_EQ(Gate::finished, 1) << "the engine ended before its prefetch";
}

// The trace of level 1's load and its first three seconds, from a fresh install, stamped from
// the load request, and the ground's heights. The events of the SDKs' own threads (the
// analytics check's answer, the ads SDK's start) land whenever those threads get there,
// prefetch or not: they are left out.
bool from_an_sdk_thread(const nlohmann::json& e) {
    return e["ev"] == "analytics" || (e["ev"] == "ads" && e["op"] == "initialize") ||
           (e["ev"] == "log" && e["msg"] == "Dependicies Found");
}

struct Played {
    std::vector<nlohmann::json> trace;
    std::vector<float> ground;
};

Played play_level_one(bool prefetch) {
    snow::Terrain::forget_made_heights();
    test::TestGame game({.real_data = true, .prefetch_scenes = prefetch});
    game.engine().start();
    game.frame();
    game.engine().load_scene("mainscen7");
    game.frames(30);
    mainscen7::Levelno = 0;
    const std::size_t from = game.events().size();
    game.engine().load_scene("GamePlaySnow");
    game.frames(180);
    Played out;
    const auto trace = game.events();
    std::size_t request = from;  // the load request's event
    while (trace.at(request)["ev"] != "load")
        ++request;
    const nlohmann::json& at = trace[request];
    for (std::size_t i = from; i < trace.size(); ++i) {
        nlohmann::json e = trace[i];
        if (from_an_sdk_thread(e)) continue;
        e["f"] = e["f"].get<std::int64_t>() - at["f"].get<std::int64_t>();
        for (const char* clock : {"t", "u"})
            if (e.contains(clock))
                e[clock] = std::round((e[clock].get<double>() - at[clock].get<double>()) * 1e6);
        out.trace.push_back(std::move(e));
    }
    for (snow::Scene* s : game.engine().loaded_scenes())
        for (snow::GameObject* o : s->objects_in_order())
            if (auto* t = o->find<snow::Terrain>()) out.ground = t->heights();
    return out;
}

TEST(PrefetchedLevel, PlaysExactlyAsWithoutIt) {
    const Played without = play_level_one(false);
    const Played with = play_level_one(true);
    ASSERT_FALSE(without.ground.empty());
    int levels = 0;
    for (const auto& e : without.trace)
        levels += e["ev"] == "scene" && e["name"] == "GamePlaySnow";
    ASSERT_EQ(levels, 1);
    EXPECT_EQ(with.ground, without.ground);
    // The first event that differs, then the counts.
    const std::size_t n = std::min(with.trace.size(), without.trace.size());
    for (std::size_t i = 0; i < n; ++i)
        ASSERT_EQ(with.trace[i], without.trace[i]) << "trace event " << i;
    EXPECT_EQ(with.trace.size(), without.trace.size());
}

}  // namespace
