// A component the scene can be shown through (the scene layer's Camera). Of those enabled on
// active objects the engine picks the one of the highest depth before each render (of equals,
// the one enabled first) and traces each change; the backend draws through it.
#pragma once

#include <vector>

#include "platform/core/component.h"
#include "platform/core/handle.h"
#include "platform/core/math.h"

namespace snow {

class Engine;
class GameObject;

class Viewpoint : public Component {
  public:
    virtual float depth() const = 0;
};

// The Viewpoints enabled on active objects and the one the scene shows through. One per engine
// (Engine::cameras()); the frame loop has it pick again before the render after a change.
class Cameras {
  public:
    explicit Cameras(Engine& engine) : engine_(engine) {}
    Cameras(const Cameras&) = delete;
    Cameras& operator=(const Cameras&) = delete;

    // A Viewpoint's on_enable (true) and on_disable (false).
    void enabled(Viewpoint& camera, bool enabled);
    // A depth changed: the next pick may differ.
    void changed() { dirty_ = true; }
    Viewpoint* showing() const { return static_cast<Viewpoint*>(showing_.get_base()); }
    void before_render() {
        if (dirty_) pick();
    }

  private:
    void pick();

    Engine& engine_;
    std::vector<Viewpoint*> enabled_;  // in the order they were enabled
    ComponentRefBase showing_;
    bool dirty_ = false;
};

// What stands between a camera and what it frames, asked by the scene layer's TruckCamera on
// its own object: the physics layer's CameraClearance is one. Here, below both, so that
// neither layer includes the other. Without one the camera goes through everything.
class SightLine : public Component {
  public:
    // Where a camera moving from `from` towards `to` first touches something solid (`to` when
    // nothing is in the way), passing through `ignoring` (the truck).
    virtual Vec3 clear_to(const Vec3& from, const Vec3& to, const GameObject* ignoring) = 0;
};

}  // namespace snow
