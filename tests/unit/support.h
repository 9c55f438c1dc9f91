// A small game for unit tests: an engine on the headless backend, a fresh data directory, an
// in-memory trace, and scene files written by the test. The device clock moves only when the
// test runs frames.
#pragma once

#include <stdlib.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/game_types.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/prefs.h"
#include "platform/core/scene_data.h"
#include "platform/core/schema.h"
#include "platform/core/trace.h"
#include "platform/headless/headless_backend.h"
#include "platform/sandbox/analytics_sink.h"
#include "platform/sandbox/consent_service.h"
#include "scripted_ads.h"
#include "temp_dir.h"

namespace test {

struct GameOptions {
    // Scene files: name -> JSON text. The build order is the order given.
    std::vector<std::pair<std::string, std::string>> scenes;
    // Extra component types of the test.
    std::function<void(snow::ComponentTypes&)> types;
    // Read the game's real scenes and build settings instead of `scenes`.
    bool real_data = false;
    // Background loads land at the frame after their request, as in any run with a fixed
    // frame time; `when_ready` as in real-time play.
    snow::BackgroundLoads background_loads = snow::BackgroundLoads::next_frame;
    // False: Engine::prefetch_scene does nothing.
    bool prefetch_scenes = true;
};

class TestGame {
  public:
    explicit TestGame(GameOptions options = {}) {
        data_ = std::make_unique<TempDir>();
        scene_dir_ = data_->path() / "game";
        std::filesystem::create_directories(scene_dir_ / "scenes");
        snow::BuildSettings build;
        if (options.real_data) {
            build =
                snow::BuildSettings::load(std::filesystem::path(SNOWHAUL_DATA_DIR) / "build.json");
        } else {
            for (auto& [name, text] : options.scenes) {
                std::ofstream(scene_dir_ / "scenes" / (name + ".json")) << text;
                build.scenes.push_back(name);
            }
            build.scene_dir = scene_dir_ / "scenes";
        }
        // The consent service's debug region needs a test device, which the sandbox device is.
        if (!build.settings.contains("consent_test_device"))
            build.settings["consent_test_device"] = "6F9B0C2E4A1D83F57C0E9B2A4D6F8103";
        register_all_types(types);
        if (options.types) options.types(types);
        prefs = std::make_unique<snow::PrefsStore>(data_->path() / "user", log);
        // Written in append mode and read through a handle of its own, so that a test reading
        // the trace never moves the position an SDK thread is writing at.
        trace_path_ = data_->path() / "trace.jsonl";
        trace_file_ = std::fopen(trace_path_.c_str(), "a");
        trace = std::make_unique<snow::Trace>(trace_file_, [this] {
            return engine_ ? engine_->stamp() : snow::TraceStamp{0, 0, wall.load()};
        });
        log.add_sink([this](snow::LogLevel level, std::string_view msg) {
            trace->event("log", {{"level", snow::to_string(level)}, {"msg", msg}});
        });
        snow::EngineConfig config;
        config.types = &types;
        config.build = std::move(build);
        config.backend = &backend;
        config.log = &log;
        config.prefs = prefs.get();
        config.trace = trace.get();
        config.ads = &ads;
        snow::sandbox::ConsentSettings consent_settings;
        consent_settings.device_hashed_id = config.build.setting("consent_test_device");
        consent = std::make_unique<snow::sandbox::ConsentService>(
            user_dir(), snow::consent::Region::other, log, trace.get(), consent_settings);
        analytics = std::make_unique<snow::sandbox::AnalyticsSink>(user_dir(), trace.get(),
                                                                   [this] { return wall.load(); });
        config.consent = consent.get();
        config.analytics = analytics.get();
        config.wall_clock = [this] { return wall.load(); };
        config.background_loads = options.background_loads;
        config.prefetch_scenes = options.prefetch_scenes;
        engine_ = std::make_unique<snow::Engine>(std::move(config));
    }
    ~TestGame() {
        analytics.reset();  // waits for its checks, which log and so stamp from the engine
        engine_.reset();
        std::fclose(trace_file_);
    }

    snow::Engine& engine() { return *engine_; }
    std::filesystem::path user_dir() const { return data_->path() / "user"; }

    void frame(double dt = 1.0 / 60) {
        wall.store(wall.load() + dt);
        engine_->frame(dt);
    }
    void frames(int n, double dt = 1.0 / 60) {
        for (int i = 0; i < n; ++i)
            frame(dt);
    }
    // Runs frames of dt until `seconds` of wall-clock time have passed.
    void run_for(double seconds, double dt = 1.0 / 60) {
        int n = static_cast<int>(seconds / dt + 0.5);
        frames(n, dt);
    }

    // Builds a scene from JSON (the same format as data/scenes) and makes it active at once.
    snow::Scene& show(const std::string& json_text, int build_index = 0) {
        auto data = snow::parse_scene(json_text, "test.json", types);
        engine_->activate_scene(engine_->scenes().instantiate(*data, build_index));
        return *engine_->active_scene();
    }

    snow::GameObject& object(const std::string& path) {
        for (snow::Scene* s : engine_->loaded_scenes())
            for (snow::GameObject* o : s->objects_in_order())
                if (o->path() == path && !o->destroyed()) return *o;
        throw std::runtime_error("test: no object " + path);
    }
    template <class T>
    T& component(const std::string& path) {
        return object(path).get<T>();
    }

    // Trace events named `ev`, oldest first.
    std::vector<nlohmann::json> events(const std::string& ev = "") {
        trace->flush();
        std::vector<nlohmann::json> out;
        std::ifstream in(trace_path_);
        for (std::string line; std::getline(in, line);) {
            // A line an SDK thread is still writing ends without its newline: not yet an event.
            if (in.eof()) break;
            auto j = nlohmann::json::parse(line);
            if (ev.empty() || j["ev"] == ev) out.push_back(std::move(j));
        }
        return out;
    }

    snow::Log log;
    snow::HeadlessBackend backend;
    ScriptedAds ads;
    snow::ComponentTypes types;
    std::unique_ptr<snow::PrefsStore> prefs;
    std::unique_ptr<snow::Trace> trace;
    // The device's clock; trace stamps read it from the SDKs' threads too.
    std::atomic<double> wall{0};
    // The sandbox consent service (outside the EEA unless a test says otherwise) and the
    // analytics sink, both keeping their files in the player's data directory.
    std::unique_ptr<snow::sandbox::ConsentService> consent;
    std::unique_ptr<snow::sandbox::AnalyticsSink> analytics;

  private:
    std::unique_ptr<TempDir> data_;
    std::filesystem::path scene_dir_;
    std::filesystem::path trace_path_;
    std::FILE* trace_file_ = nullptr;
    std::unique_ptr<snow::Engine> engine_;
};

// A scene file with the given objects (a JSON array as text).
inline std::string scene_json(const std::string& name, const std::string& objects) {
    return R"({"scene": ")" + name + R"(", "objects": )" + objects + "}";
}

}  // namespace test
