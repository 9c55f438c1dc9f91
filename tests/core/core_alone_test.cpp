// The engine's core on its own: this program links snowhaul_core and nothing above it, so it
// stops linking when the core comes to need a scene, physics or SDK symbol (the layer rule,
// docs/engine.md). The frame loop, hooks, timed sequences, delayed calls and the preference
// store all work without them.
#include <gtest/gtest.h>

#include <vector>

#include "platform/core/component.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/prefs.h"
#include "platform/core/schema.h"
#include "temp_dir.h"

namespace {

struct Recorder : snow::Component {
    static constexpr const char* type_name = "Recorder";
    static void describe(snow::Schema<Recorder>& s) { s.op("ring", &Recorder::ring); }

    void start() override {
        invoke("ring", 0.05);
        start_sequence("steps", steps());
    }
    void update() override { ++updates; }
    void ring() { seen.push_back("ring"); }
    snow::Sequence steps() {
        seen.push_back("step 1");
        co_await snow::wait(0.1);
        seen.push_back("step 2");
    }

    int updates = 0;
    std::vector<std::string> seen;
};

struct NoPlatform : snow::Backend {
    void open_url(const std::string&) override {}
    std::int32_t system_memory_mb() const override { return 4096; }
};

TEST(CoreAlone, RunsFramesHooksSequencesAndDelayedCalls) {
    test::TempDir dir;
    snow::Log log;
    snow::PrefsStore prefs(dir.path(), log);
    snow::ComponentTypes types;
    types.add<Recorder>();
    NoPlatform platform;
    snow::EngineConfig config;
    config.types = &types;
    config.backend = &platform;
    config.log = &log;
    config.prefs = &prefs;
    snow::Engine engine(std::move(config));

    engine.activate_scene(std::make_unique<snow::Scene>("alone", 0));
    auto& recorder =
        engine.add_component<Recorder>(engine.create_object(*engine.active_scene(), "recorder"));
    for (int i = 0; i < 10; ++i)
        engine.frame(1.0 / 60);

    EXPECT_EQ(recorder.updates, 10);
    EXPECT_EQ(recorder.seen, (std::vector<std::string>{"step 1", "ring", "step 2"}));
    EXPECT_EQ(engine.cameras().showing(), nullptr);
}

}  // namespace
