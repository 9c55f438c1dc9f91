// The engine: the frame loop, time, the app's state, the services (the scheduler, the
// preference store, the outside world: backend) and the parts it holds, the loaded scenes
// (core/live_scenes.h), the scene loader (core/scene_loader.h), the cameras and the tape deck.
// Game code runs on the thread that calls frame(), only.
//
// Frame order (frame()):
//   1. advance time (scaled by the time scale)
//   2. apply a scene load requested earlier (by name, or a background one: core/scene_loader.h)
//   3. drain the main-thread queue (SDK completions and notifications)
//   4. start() of components enabled since the last frame
//   5. fixed physics steps, each: fixed_update, then the step's trigger contacts
//   6. update
//   7. due timed sequences and delayed calls, in wake-time order, ties in start order
//   8. late_update
//   9. render (backend)
//  10. end of frame: destroy what was marked, flush preferences if due
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <utility>
#include <vector>

#include "platform/core/handle.h"
#include "platform/core/input_tape.h"
#include "platform/core/live_scenes.h"
#include "platform/core/log.h"
#include "platform/core/main_thread.h"
#include "platform/core/object.h"
#include "platform/core/scene_loader.h"
#include "platform/core/schema.h"
#include "platform/core/sequence.h"
#include "platform/core/simulation.h"
#include "platform/core/tape_deck.h"
#include "platform/core/trace.h"
#include "platform/core/viewpoint.h"

namespace snow {

class PhysicsWorld;
class PrefsStore;
struct SceneData;
struct TypeInfo;

class AudioSource;
class Camera;
namespace ads {
class AdsSdk;
}
namespace consent {
class ConsentSdk;
}
namespace analytics {
class AnalyticsSdk;
}
namespace replays {
class ReplayCheck;
}

enum class SoundCue { play, one_shot, stop };

// State that a layer above the core keeps for the engine's whole run, one of each type, made
// from the engine by Engine::part<T>() on first use (the driver's input, physics/vehicle.h;
// the control scheme, scene/input.h). The core knows no more of it than this.
class EnginePart {
  public:
    virtual ~EnginePart() = default;
    // What of it enters the simulation from outside goes on a recording tape before each
    // frame's fixed steps, and comes back from a playing tape there (core/input_tape.h).
    virtual void to_tape(TapeFrame& /*frame*/) const {}
    virtual void from_tape(const TapeFrame& /*frame*/) {}
};

// How the player last gave input, and whether the UI meant for fingers (the on-screen wheel,
// pedals and buttons) shows. The desktop sets both from its events; headless keeps that UI
// showing, so that scripts press it as before.
enum class InputKind { pointer, touch, keys, pad };
struct InputState {
    bool touch_controls = true;
    InputKind last = InputKind::pointer;
};

// What the engine needs of the platform it runs on. Every call comes on the main thread.
class Backend {
  public:
    virtual ~Backend() = default;
    // Only https:// addresses reach it.
    virtual void open_url(const std::string& url) = 0;
    virtual std::int32_t system_memory_mb() const = 0;
    virtual void render(Engine&) {}
    // A source starts, plays a one-shot or stops; the backend reads its volume as it mixes.
    virtual void sound(const AudioSource&, std::string_view /*clip*/, SoundCue) {}
};

struct Time {
    double delta_time = 0;           // scaled seconds since the previous frame
    double unscaled_delta_time = 0;  // real seconds since the previous frame
    double time = 0;                 // scaled game time since start
    double unscaled_time = 0;        // real time in frames since start (stands in background)
    double time_scale = 1;
    double fixed_delta_time = 0.02;  // scaled seconds per physics step
    std::uint64_t frame_count = 0;
};

// An SDK handed to the engine, which attaches it to its main-thread queue as it starts. Made
// from the SDK's pointer where its type is known (`config.ads = &network;`), so that the core
// needs no more than its name.
template <class Sdk>
struct SdkRef {
    SdkRef() = default;
    SdkRef(Sdk* sdk) : sdk(sdk), client(sdk) {}
    Sdk* sdk = nullptr;
    MainThreadClient* client = nullptr;
};

struct EngineConfig {
    const ComponentTypes* types = nullptr;
    BuildSettings build;
    Backend* backend = nullptr;
    Log* log = nullptr;
    PrefsStore* prefs = nullptr;
    Trace* trace = nullptr;                        // may be null
    SdkRef<ads::AdsSdk> ads;                       // the mobile ads SDK; may be null (no ads)
    SdkRef<consent::ConsentSdk> consent;           // may be null
    analytics::AnalyticsSdk* analytics = nullptr;  // may be null
    SdkRef<replays::ReplayCheck> replay_check;     // may be null: no run is proved
    // The device's wall clock in seconds since start; also drives the preference flushes.
    std::function<double()> wall_clock;
    BackgroundLoads background_loads = BackgroundLoads::next_frame;
    // False: prefetch_scene does nothing (a load as without it, for comparisons).
    bool prefetch_scenes = true;
    // The game's version (project()'s), which its replays carry.
    std::string game_version;
};

class Engine final : private Scheduler::Hooks {
  public:
    explicit Engine(EngineConfig config);
    ~Engine() override;
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // Opens the first scene of the build (its components start with the first frame).
    void start();
    // One frame of `real_dt` real seconds. Nothing runs while in the background or after quit.
    void frame(double real_dt);

    // --- time
    const Time& time() const { return time_; }
    void set_time_scale(double scale);
    void set_fixed_delta_time(double dt) { time_.fixed_delta_time = dt; }
    double wall_time() const;
    // Frame number and game time for trace stamps; safe to read from any thread.
    TraceStamp stamp() const;

    // --- app state
    void set_background(bool background);
    bool in_background() const { return background_; }
    // Writes the preference store and stops the frame loop after the current frame.
    void quit();
    bool quit_requested() const { return quit_; }
    void set_target_frame_rate(int fps);
    int target_frame_rate() const { return target_frame_rate_; }
    void set_listener_volume(float volume);
    float listener_volume() const { return listener_volume_; }
    // The volume of a channel of sources ("music", "sound"): a source names its channel and is
    // mixed at its own volume times its channel's (1 for a channel never set, and for none).
    void set_channel_volume(std::string_view channel, float volume);
    float channel_volume(std::string_view channel) const;
    // The window keeps the app in the foreground but has lost the player's attention (another
    // window took the input): the components hear it (on_application_focus); nothing stops.
    void set_focus(bool focused);
    bool has_focus() const { return focused_; }
    void open_url(std::string_view url);
    std::int32_t system_memory_mb() const;

    // --- scenes: loads and prefetches (core/scene_loader.h says how each goes)
    SceneLoader& scenes() { return scenes_; }
    void load_scene(std::string_view name) { scenes_.load(name); }
    void load_next_scene_async() { scenes_.load_next_async(); }
    void prefetch_scene(std::string_view name) { scenes_.prefetch(name); }
    const std::string& load_error() const { return scenes_.error(); }

    // --- the loaded scenes and their objects (core/live_scenes.h says what each does)
    LiveScenes& live_scenes() { return live_; }
    Scene* active_scene() const { return live_.active(); }
    Scene& kept_scene() { return live_.kept(); }
    std::vector<Scene*> loaded_scenes() const { return live_.loaded(); }
    void activate_scene(std::unique_ptr<Scene> scene) { live_.replace_active(std::move(scene)); }
    GameObject& create_object(Scene& scene, std::string name, GameObject* parent = nullptr) {
        return live_.create_object(scene, std::move(name), parent);
    }
    template <class T>
    T& add_component(GameObject& object);
    Component& add_component(GameObject& object, const TypeInfo& type) {
        return live_.add_component(object, type);
    }
    void keep_across_loads(GameObject& object) { live_.keep_across_loads(object); }
    void destroy(GameObject& object) { live_.destroy(object); }

    // --- parts of the layers above (EnginePart), and input
    template <class T>
    T& part();
    InputState& input() { return input_; }
    const InputState& input() const { return input_; }
    // The physics world, made on first use; the frame loop steps it as a Simulation. Defined
    // with the physics (physics/engine_physics.cpp): the core builds without it.
    PhysicsWorld& physics();

    // --- runs on tape (core/tape_deck.h, docs/replays.md)
    TapeDeck& tape() { return tape_; }
    const TapeDeck& tape() const { return tape_; }
    // The clock as it is now (between frames: what the next frame starts from).
    ClockState clock() const;

    // --- cameras: Viewpoints register while enabled on an active object (core/viewpoint.h)
    Cameras& cameras() { return cameras_; }
    // The showing one as the scene layer's Camera, defined with it (scene/camera.cpp).
    Camera* showing_camera() const;

    // --- services
    Scheduler& scheduler() { return scheduler_; }
    PrefsStore& prefs() { return *prefs_; }
    Log& log() { return *log_; }
    MainThreadQueue& main_thread() { return main_thread_; }
    Trace* trace() const { return trace_; }
    const Registry& registry() const { return registry_; }
    const ComponentTypes& types() const { return *types_; }
    const BuildSettings& build() const { return scenes_.build(); }
    const std::string& game_version() const { return game_version_; }
    Backend& backend() { return *backend_; }
    // The ads SDK, or null in a game built without one.
    ads::AdsSdk* ads() { return ads_; }
    consent::ConsentSdk* consent() { return consent_; }
    analytics::AnalyticsSdk* analytics() { return analytics_; }
    replays::ReplayCheck* replay_check() { return replay_check_; }

    // Runs game code on behalf of `c`: a MissingReference (or any exception) is logged in one
    // line naming the component, its object's path and the field, and the game goes on.
    template <class F>
    bool call(Component& c, std::string_view what, F&& f) noexcept;
    void report(Component& c, std::string_view what, std::exception_ptr error);

    // An object's set_active, as it is asked.
    void trace_active(const GameObject& object, bool value);

  private:
    void on_sequence(Component& owner, std::string_view name, const char* state) override;
    void on_invoke(Component& owner, std::uint32_t op) override;
    void on_step_error(Component& owner, std::string_view name, std::exception_ptr error) override;

    // What a tape plays in: the clock it starts from, and the focus and background changes
    // it carries.
    friend class TapeDeck;
    void restore_clock(const ClockState& clock);
    void apply_focus(bool focused);
    void apply_background(bool background);

    // Objects and components take their handles from the registry.
    friend class LiveScenes;
    friend class SceneLoader;
    void end_of_frame();

    const ComponentTypes* types_;
    Backend* backend_;
    Log* log_;
    PrefsStore* prefs_;
    Trace* trace_;
    ads::AdsSdk* ads_;
    consent::ConsentSdk* consent_;
    analytics::AnalyticsSdk* analytics_;
    replays::ReplayCheck* replay_check_;
    std::function<double()> wall_clock_;
    std::string game_version_;

    Registry registry_;
    Scheduler scheduler_;
    MainThreadQueue main_thread_;
    Time time_;
    double fixed_accumulator_ = 0;
    double time_carry_ = 0;
    std::atomic<std::uint64_t> stamp_frame_{0};
    std::atomic<double> stamp_time_{0};
    bool background_ = false;
    bool quit_ = false;
    int target_frame_rate_ = -1;
    float listener_volume_ = 1;
    std::map<std::string, float, std::less<>> channel_volumes_;
    bool focused_ = true;

    LiveScenes live_{*this};
    SceneLoader scenes_;

    std::vector<std::pair<std::type_index, std::unique_ptr<EnginePart>>> parts_;
    InputState input_;
    std::unique_ptr<Simulation> physics_;  // made on first use (physics())
    TapeDeck tape_{*this};
    bool in_frame_ = false;
    ClockState frame_start_clock_;
    Cameras cameras_{*this};
};

template <class T>
T& Engine::part() {
    static_assert(std::is_base_of_v<EnginePart, T>);
    const std::type_index type(typeid(T));
    for (auto& [t, p] : parts_)
        if (t == type) return static_cast<T&>(*p);
    auto& made = *parts_.emplace_back(type, std::make_unique<T>(*this)).second;
    // Made while a tape plays, it takes the playing frame's input at once.
    if (const TapeFrame* frame = tape_.playing_frame()) made.from_tape(*frame);
    return static_cast<T&>(made);
}

template <class F>
bool Engine::call(Component& c, std::string_view what, F&& f) noexcept {
    try {
        f();
        return true;
    } catch (...) {
        report(c, what, std::current_exception());
        return false;
    }
}

template <class T>
T& Engine::add_component(GameObject& object) {
    auto* type = types_->template of<T>();
    return static_cast<T&>(add_component(object, *type));
}

}  // namespace snow
