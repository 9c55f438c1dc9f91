// Scene loading: the build that names the scenes, a load by name at the next frame boundary,
// one in the background by build position, prefetches of a scene likely to come next on a
// worker thread, and the building of a scene's objects from its parsed file. One per engine
// (Engine::scenes()); the frame loop applies what is due at a frame's start.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/math.h"

namespace snow {

class Engine;
class Scene;
struct SceneData;

// The build: scene order and settings (data/build.json).
struct BuildSettings {
    std::vector<std::string> scenes;  // build order; index 0 opens at start
    std::filesystem::path scene_dir;
    Vec2 ui_reference{1920, 1080};
    std::map<std::string, std::string, std::less<>> settings;

    // Throws std::runtime_error ("build.json: /scenes/1: ...", one line) on a bad file.
    static BuildSettings load(const std::filesystem::path& build_json);
    // The same from the text of the build.json at `build_json` (the scenes lie beside it).
    static BuildSettings parse(std::string_view text, const std::filesystem::path& build_json);
    int index_of(std::string_view scene) const;  // -1 when not in the build
    std::string setting(std::string_view key, std::string_view fallback = {}) const;
};

// When a background load (SceneLoader::load_next_async) lands.
enum class BackgroundLoads {
    // At the first frame boundary after the request, the frame loop waiting for it if need be:
    // a run with a fixed frame time (headless, scripted) then plays the same every time.
    next_frame,
    // At the first frame boundary after it is ready, as on a device (real-time play).
    when_ready,
};

class SceneLoader {
  public:
    // `prefetch` false: prefetch() does nothing (a load as without it, for comparisons).
    SceneLoader(Engine& engine, BuildSettings build, BackgroundLoads background_loads,
                bool prefetch);
    ~SceneLoader();
    SceneLoader(const SceneLoader&) = delete;
    SceneLoader& operator=(const SceneLoader&) = delete;

    const BuildSettings& build() const { return build_; }
    // Replaces the active scene at the start of the next frame. A scene that cannot be loaded
    // (not in the build, or its file fails to load) ends the game: see error().
    void load(std::string_view name);
    // Loads the scene after the active one in the build order in the background; the active
    // scene runs on until it lands (see BackgroundLoads). Past the end of the build order:
    // logged, nothing else. A load that lands when the scene that asked for it is no longer
    // the active one is dropped with one line: it never replaces a scene the game moved on to.
    void load_next_async();
    // Readies a scene that is likely to be loaded next, on a worker thread: its file parsed
    // and what its components make from their fields alone (TypeInfo::prepare: the ground's
    // heights). A later load of it uses that, waiting for it if it is still under way; the
    // scene is built and plays exactly as without it. A prefetch that fails says nothing: the
    // load then reports the file as it would have. A name not in the build, or one already
    // parsed or under way, does nothing.
    void prefetch(std::string_view name);
    // Takes `data` as scene `name`'s parsed file, as a finished prefetch would have left it
    // (a process that proves replays parses its scene once for all of them).
    void use_data(std::string_view name, std::shared_ptr<const SceneData> data);
    // A load asked for and not yet applied.
    bool pending() const { return pending_.has_value() || !async_loads_.empty(); }
    // Why a scene could not be loaded ("GamePlaySnow.json: /objects/12/...: no object ..."),
    // or empty. The failure is logged once and the game quits: it cannot go on without the
    // scene, and the frame loop ends with an error of its own.
    const std::string& error() const { return error_; }
    // Builds objects from scene data into a new scene (tests build small scenes this way too).
    std::unique_ptr<Scene> instantiate(const SceneData& data, int build_index);

    // --- the engine's side
    // The first scene of the build, at once.
    void load_first();
    // At a frame's start: the load by name, then the background loads that are due.
    void apply_pending();
    // Waits for the worker threads (the engine's teardown).
    void wait();

  private:
    // A scene file parsed, or why it could not be. What crosses from a worker to the main
    // thread is this plain value, never an exception object: each thread makes its own.
    struct SceneParse {
        std::shared_ptr<const SceneData> data;
        std::string error;
    };
    SceneParse parse(std::string_view name);
    std::shared_ptr<const SceneData> data(std::string_view name);
    void failed(const std::string& why);

    Engine& engine_;
    BuildSettings build_;
    BackgroundLoads background_loads_;
    bool prefetch_;
    std::optional<std::string> pending_;
    std::string error_;
    struct AsyncLoad {
        std::string name;
        int index;
        std::uint64_t asked_by;  // the engine's active serial at the request
        std::string asked_by_name;
        std::future<SceneParse> data;
    };
    std::vector<AsyncLoad> async_loads_;
    // Scene files parsed or being parsed, once each; a file that fails is not kept.
    std::map<std::string, std::shared_future<SceneParse>, std::less<>> cache_;
    std::mutex cache_mutex_;
    std::vector<std::future<void>> prefetches_;
};

}  // namespace snow
