// Shows the player the way: the current level's route (the waypoints under the level root's
// `route_L`, the ones the autopilot drives) and its mission zones in the order the route meets
// them. Every frame, after the mission's sequences, it follows the truck along the route, picks
// the next zone still to reach, lays the next stretch of the route on the road (RouteMarks),
// turns the HUD's compass towards the next stop (or back to the road when the truck has left
// it) and writes the HUD: the objective step, the speed and the time driven.
//
// The objective step says what the player must do now. While one of the mission's holds runs
// (the truck's sequences `barir`, `barir1`, `barir3`: a police post; `load`: the loading; `cmlet`:
// the finish) it names the wait ("Wait: police check, 6 s", counting down); off the road it leads
// back to it ("Back to the road: 20 m"); else it names the next stop and its distance along the
// road ("Loading yard: 280 m", "Park in the green bay"). A zone is behind once the mission has
// done with it: its collider retired, or for the yard the level's cargo on the truck.
//
// The minimap reads the same: route(), next_zone(), truck_position(), truck_heading().
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/handle.h"
#include "platform/core/math.h"
#include "platform/scene/compass.h"
#include "platform/scene/minimap.h"
#include "platform/scene/route_marks.h"
#include "platform/scene/ui.h"

namespace snow {
class BoxCollider;
class Terrain;
}  // namespace snow

class RouteGuide : public snow::Component {
  public:
    static constexpr const char* type_name = "RouteGuide";
    static void describe(snow::Schema<RouteGuide>& s);

    // --- scene fields
    snow::Ref<snow::Text> objective;  // "Police post: 320 m"
    snow::Ref<snow::Text> speed;      // "42 km/h"
    snow::Ref<snow::Text> clock;      // "1:07", game time since the start button
    // Arrows the guide stands at the next forks of the route, pointing the way to take.
    snow::ObjectList fork_markers;
    snow::Ref<snow::Minimap> minimap;   // optional: filled every frame
    snow::Ref<snow::RouteMarks> marks;  // optional: the route ahead, on the road
    snow::Ref<snow::Compass> compass;   // optional: towards the next stop
    float marker_height = 3;            // m above the road
    float marker_aside = 9;   // m to the right of the route's centre line, beside the road
    float arrow_tilt = 35;    // degrees the fork arrows' noses rise, to face a camera behind them
    float lookahead = 18;     // m along the route that direction() points at
    float off_route = 6.5f;   // m from the centre line past which the truck is off the road
    float rejoin_ahead = 10;  // m past the nearest route point that the way back aims at
    float park_reach = 45;    // m before the finish from which the step says to park
    float marks_from = 5;     // m ahead of the truck along the route where the marks start
    float marks_ahead = 160;  // m of route they show
    float police_hold = 11;   // s a police post holds the truck (the barrier sequences)

    // After the mission's sequences of the frame, so the step changes in the frame a hold
    // starts or ends.
    void late_update() override;

    // --- what the HUD and the minimap read
    struct Zone {
        std::string tag;
        snow::Vec2 at;    // x, z
        float along = 0;  // m along the route
        const snow::GameObject* object = nullptr;
        snow::Ref<snow::BoxCollider> box;  // retired once disabled
    };
    bool has_route() const { return route_.size() >= 2; }
    const std::vector<snow::Vec2>& route() const { return route_; }
    const std::vector<Zone>& zones() const { return zones_; }
    // The zone the player is heading for, or null once none is left.
    const Zone* next_zone() const;
    // Whether the mission is done with a zone (see above).
    bool done(const Zone& zone) const;
    // What holds the truck now, from the mission's sequences on it; `since`: when it began.
    enum class Hold { none, police, loading, parked };
    Hold hold(double* since = nullptr) const;
    // The step's words without the distance ("Police post"), for a tag.
    static std::string step_name(const std::string& tag);
    float progress() const { return progress_; }          // m along the route reached
    float distance_to_next() const { return distance_; }  // m along the road, -1 when none
    float distance_from_route() const { return off_; }
    // On the road, or back on it (a metre and a half inside off_route) after leaving it.
    bool on_route() const { return on_road_; }
    // The way the road leads, lookahead metres on (back to the road when off it): a unit
    // direction on the ground (x, z).
    snow::Vec2 direction() const { return direction_; }
    // Where the compass points: the next stop, or the way back to the road (x, z).
    snow::Vec2 compass_target() const { return target_; }
    snow::Vec2 truck_position() const { return truck_; }
    float truck_heading() const { return heading_; }  // degrees, 0 along +Z, 90 along +X
    // Indices into route() where the route leaves or joins another road: the forks.
    const std::vector<std::size_t>& forks() const { return forks_; }

  private:
    bool find_route();
    void find_zones(snow::GameObject& root);
    void find_forks();
    void follow(snow::Vec2 truck);
    snow::Vec2 point_at(float along) const;
    // The objective step as values: its words are made only when one of them changes.
    struct Step {
        enum class Kind { none, police, loading, parked, back, park, next };
        Kind kind = Kind::none;
        long number = 0;  // the seconds left, or the metres as shown
        const Zone* zone = nullptr;
        bool operator==(const Step&) const = default;
    };
    Step step_now() const;
    static std::string step_text(const Step& step);
    void write_hud();
    void place_fork_markers();
    void fill_minimap();
    void lay_marks(float from);
    void turn_compass();

    snow::ObjectRef level_root_;
    std::vector<snow::Vec2> route_;
    std::vector<float> along_;
    std::vector<float> route_y_;  // the ground's height at each route point
    std::vector<Zone> zones_;
    std::vector<std::size_t> forks_;
    std::size_t segment_ = 0;
    float progress_ = 0;
    float distance_ = -1;
    float off_ = 0;
    bool on_road_ = true;
    float rejoin_ = 0;  // m to the way back's aim, while off the road
    snow::Vec2 direction_{0, 1};
    snow::Vec2 target_{};
    snow::Vec2 truck_{};
    float heading_ = 0;
    double driving_since_ = -1;
    double stopped_clock_ = -1;  // the time driven, once the level is over
    snow::Terrain* terrain_ = nullptr;
    std::size_t markers_from_ = static_cast<std::size_t>(-1);  // first fork with a marker
    // This frame's reading of the mission (late_update).
    const Zone* next_ = nullptr;
    Hold hold_ = Hold::none;
    double hold_since_ = 0;
    const Zone* map_zone_ = nullptr;  // the zone the minimap names
    Step shown_step_;
    std::string shown_objective_;
    long shown_kmh_ = std::numeric_limits<long>::min();
    int shown_secs_ = std::numeric_limits<int>::min();
};
