// Cameras. Of the enabled cameras on active objects, the one with the highest depth is the
// one that shows (of equals, the one enabled first); the engine traces each change.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/handle.h"
#include "platform/core/math.h"
#include "platform/core/viewpoint.h"

namespace snow {

template <class T>
class Schema;

class Camera : public Viewpoint {
  public:
    static constexpr const char* type_name = "Camera";
    static void describe(Schema<Camera>& s);

    float depth() const override { return depth_; }
    void set_depth(float depth);

    // Register with the engine while enabled on an active object.
    void on_enable() override;
    void on_disable() override;

    float field_of_view = 60;  // vertical, degrees
    float near_clip = 0.3f;
    float far_clip = 2000;
    // What the camera frames (the truck): the sun's shadows are drawn in a square around it.
    // Without one, around a point a little ahead of the camera.
    ObjectRef focus;

  private:
    float depth_ = 0;
};

// The player's camera on the truck, in one of three views that NextView cycles: behind and
// above it (chase), in its cab looking down the road (cab), and high above it looking down at
// the road ahead (high). Its heading follows the truck's smoothly, and it never rolls with the
// truck further than `roll_limit`, nor pitches with it further than `pitch_limit`, each eased
// in so that a bump does not shake the picture.
//
// The chase view rides on the way the truck came: `distance` metres back along its tracks (so
// in a bend it stays over the road instead of swinging out), never more than `max_lag` degrees
// off straight behind, and looks a little ahead into the turn the truck is making. A SightLine
// (core/viewpoint.h) on its object pulls it in front of whatever would come between it and the
// truck, at once, and lets it back out smoothly.
// Scene form: {"type": "TruckCamera", "target": "Truck", "view": 0}
class TruckCamera : public Component {
  public:
    static constexpr const char* type_name = "TruckCamera";
    static void describe(Schema<TruckCamera>& s);

    enum View : std::int32_t { chase = 0, cab = 1, high = 2, view_count = 3 };

    void on_enable() override { snap_ = true; }
    void late_update() override;
    // Bound operation: the next view, round to the first.
    void NextView();
    void set_view(std::int32_t v);
    std::int32_t current_view() const { return view; }
    // The roll and pitch the camera was given last (degrees; roll + is the right side down).
    float roll() const { return roll_; }
    float pitch() const { return pitch_; }

    ObjectRef target;
    std::int32_t view = chase;
    // chase
    float distance = 13;  // m behind
    float height = 5;     // m above
    float look_height = 1.5f;
    float follow = 5;        // 1/s: how fast it closes on its place
    float turn = 2.5f;       // 1/s: how fast its heading swings after the truck's
    float max_lag = 30;      // degrees off straight behind the truck, at most
    float look_ahead = 6;    // m ahead of the truck it looks at
    float look_lead = 0.8f;  // s of the truck's turn the look leads by
    float pivot_height = 2;  // m above the truck: where the sight line to it starts
    float recover = 2;       // 1/s: how fast it goes back out after being pulled in
    // cab: where the driver's eyes are in the truck's space, and the look down the road
    Vec3 cab_eye{-0.5f, 2.6f, 3.0f};
    float cab_look_ahead = 25;  // m
    float cab_turn = 6;         // 1/s
    // high
    float high_height = 45;  // m above the truck
    float high_back = 14;    // m behind it
    float high_look_ahead = 18;
    // the picture's steadiness
    float roll_limit = 3;   // degrees
    float pitch_limit = 6;  // degrees
    float steady = 2;       // 1/s: how fast roll and pitch follow the truck's

    // The truck's tracks the chase view rides on, newest last (x, z).
    const std::vector<Vec2>& trail() const { return trail_; }
    // Where the chase view would be with nothing in the way.
    Vec3 free_position() const { return free_; }

  private:
    // The chase view's place on the truck's tracks, `distance` back.
    Vec3 chase_place(const Vec3& at, const Vec3& fwd);
    // Eases the heading after the truck's forward and keeps its turn rate; returns the flat
    // unit forward (the heading when the truck points straight up or down).
    Vec3 follow_heading(Vec3 fwd, float dt);
    // Where the camera goes: free_, pulled in by the SightLine on its object, if any.
    Vec3 clear_of_obstacles(const GameObject& truck, float dt);
    void remember(const Vec3& at);

    Vec3 heading_{0, 0, 1};
    float roll_ = 0, pitch_ = 0;
    bool snap_ = true;
    std::vector<Vec2> trail_;
    Vec3 free_{};
    float pull_ = 1;  // of the way from the pivot to free_ that the camera shows
    float last_yaw_ = 0, yaw_rate_ = 0;
    bool have_yaw_ = false;
};

}  // namespace snow
