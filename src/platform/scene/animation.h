// Keyframe animation of an object or its children. The clip plays while the component is
// enabled: enabling it (or activating its object) starts it from the first key, disabling it
// stops it where it is.
//
// Scene form: {"type": "Animation", "enabled": false, "clip": {"length": 3, "loop": false,
//   "tracks": [{"target": "arm", "property": "rotation", "keys": [[0, [0, 0, 0]], [3, [0, 90,
//   0]]]}]}}
// `target` is a path below the object ("" for the object itself); rotations are Euler degrees,
// interpolated per axis so that a key can turn further than half a circle.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/handle.h"
#include "platform/core/math.h"

#include <nlohmann/json_fwd.hpp>

namespace snow {

struct AnimationClip {
    enum class Property { position, rotation, scale };
    struct Track {
        std::string target;
        Property property = Property::position;
        std::vector<std::pair<float, Vec3>> keys;  // by time
    };
    float length = 1;
    bool loop = false;
    std::vector<Track> tracks;

    // Reads the scene form; on failure sets `path` (below the field) and `error`.
    static bool parse(const nlohmann::json& j, AnimationClip& out, std::string& path,
                      std::string& error);
};

class Animation : public Component {
  public:
    static constexpr const char* type_name = "Animation";
    static void describe(Schema<Animation>& s);

    // Starts the clip from its first key.
    void on_enable() override;
    // Advances the clip by the scaled frame time and poses the targets.
    void update() override;

    float time() const { return time_; }
    // A clip that does not loop has finished once its length has passed.
    bool finished() const { return !clip.loop && time_ >= clip.length; }

    AnimationClip clip;

  protected:
    void enable_requested(bool enabled) override;  // traced ("anim")

  private:
    void sample();
    float time_ = 0;
    std::vector<ObjectRef> targets_;  // per track
};

}  // namespace snow
