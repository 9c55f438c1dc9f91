// A headless engine for a benchmark: a data directory of its own, a log, the headless backend
// and a preference store; no trace. The benchmark says which component types it needs and
// which build it runs (by default none: it makes its scenes by hand).
#pragma once

#include <filesystem>
#include <functional>
#include <memory>

#include "app/game_types.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/prefs.h"
#include "platform/core/schema.h"
#include "platform/headless/headless_backend.h"
#include "temp_dir.h"

namespace bench {

// The game's own build: data/build.json and its scenes.
inline snow::BuildSettings game_build() {
    return snow::BuildSettings::load(std::filesystem::path(SNOWHAUL_DATA_DIR) / "build.json");
}

class HeadlessEngine {
  public:
    explicit HeadlessEngine(
        const std::function<void(snow::ComponentTypes&)>& add_types = register_all_types,
        snow::BuildSettings build = {}, bool prefetch_scenes = true) {
        add_types(types_);
        prefs_ = std::make_unique<snow::PrefsStore>(dir_.path() / "user", log_);
        if (build.scene_dir.empty()) build.scene_dir = dir_.path() / "scenes";
        snow::EngineConfig config;
        config.types = &types_;
        config.build = std::move(build);
        config.backend = &backend_;
        config.log = &log_;
        config.prefs = prefs_.get();
        config.wall_clock = [this] { return wall_; };
        config.prefetch_scenes = prefetch_scenes;
        engine_ = std::make_unique<snow::Engine>(std::move(config));
    }
    ~HeadlessEngine() { engine_.reset(); }
    HeadlessEngine(const HeadlessEngine&) = delete;
    HeadlessEngine& operator=(const HeadlessEngine&) = delete;

    snow::Engine& engine() { return *engine_; }
    const snow::Engine& engine() const { return *engine_; }
    const snow::ComponentTypes& types() const { return types_; }
    const snow::Log& log() const { return log_; }
    snow::PrefsStore& prefs() { return *prefs_; }
    double wall() const { return wall_; }
    // One frame of `dt` seconds, the device's clock moving with it.
    void frame(double dt) {
        wall_ += dt;
        engine_->frame(dt);
    }

  private:
    test::TempDir dir_;
    snow::Log log_;
    snow::HeadlessBackend backend_;
    snow::ComponentTypes types_;
    std::unique_ptr<snow::PrefsStore> prefs_;
    std::unique_ptr<snow::Engine> engine_;
    double wall_ = 0;
};

}  // namespace bench
