#include "gameplay/RouteGuide.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "frontend/mainscen7.h"
#include "gameplay/gammanger7.h"
#include "platform/core/engine.h"
#include "platform/core/object.h"
#include "platform/core/schema.h"
#include "platform/physics/collider.h"
#include "platform/physics/terrain.h"
#include "platform/physics/vehicle.h"
#include "platform/scene/camera.h"

using snow::GameObject;
using snow::Vec2;

namespace {

constexpr float rad_to_deg = 57.2957795f;
constexpr float search_back = 40;    // m behind the last place searched for the truck
constexpr float search_ahead = 120;  // m ahead of it
constexpr float road_near = 7;       // m: another road this close runs along the route
constexpr float fork_spacing = 40;   // m: forks closer than this along the route are one

// The distance from p to the segment a-b, and how far along it (0 to 1) the nearest point is.
float segment_distance(Vec2 p, Vec2 a, Vec2 b, float* t_out) {
    Vec2 ab = b - a;
    float len2 = dot(ab, ab);
    float t = len2 > 1e-6f ? std::clamp(dot(p - a, ab) / len2, 0.0f, 1.0f) : 0.0f;
    if (t_out) *t_out = t;
    return length(p - (a + ab * t));
}

// The point of a polyline's segments [begin, end) nearest to p, where it is nearer than `seed`
// (the first of equals): its distance, its segment and how far along the line it lies.
struct Nearest {
    float distance = 1e30f;
    std::size_t segment = 0;
    float along = 0;
};
Nearest nearest_on(const std::vector<Vec2>& line, const std::vector<float>& along, Vec2 p,
                   std::size_t begin, std::size_t end, Nearest seed) {
    for (std::size_t i = begin; i < end && i + 1 < line.size(); ++i) {
        float t = 0;
        const float d = segment_distance(p, line[i], line[i + 1], &t);
        if (d < seed.distance) seed = {d, i, along[i] + t * (along[i + 1] - along[i])};
    }
    return seed;
}

bool is_mission_tag(const std::string& tag) {
    static const char* tags[] = {"complet",    "barrir",      "barrir1",     "barrir2",
                                 "checkpoint", "checkpoint1", "checkpoint2", "cube",
                                 "cow",        "HIT",         "sack"};
    for (const char* t : tags)
        if (tag == t) return true;
    return false;
}

// For each route point, whether the road runs within road_near of it. A road point far from
// the route point lets the search skip the segments that cannot reach back to it.
std::vector<char> beside_road(const std::vector<Vec2>& route, const std::vector<Vec2>& road) {
    std::vector<char> near(route.size(), 0);
    if (road.size() < 2) return near;
    float longest = 1e-3f;
    for (std::size_t k = 0; k + 1 < road.size(); ++k)
        longest = std::max(longest, length(road[k + 1] - road[k]));
    for (std::size_t i = 0; i < route.size(); ++i) {
        for (std::size_t k = 0; k + 1 < road.size();) {
            const float ahead = (length(route[i] - road[k]) - road_near) / longest;
            if (ahead >= 1) {  // the next floor(ahead) segments all stay out of reach
                k += static_cast<std::size_t>(ahead);
                continue;
            }
            if (segment_distance(route[i], road[k], road[k + 1], nullptr) < road_near) {
                near[i] = 1;
                break;
            }
            ++k;
        }
    }
    return near;
}

// Near: to the metre; far: to ten metres, as a sat-nav counts down.
long shown_metres(float m) {
    const long shown = m < 100 ? std::lround(m) : std::lround(m / 10) * 10;
    return std::max(shown, 0L);
}

}  // namespace

void RouteGuide::describe(snow::Schema<RouteGuide>& s) {
    s.field("objective", &RouteGuide::objective);
    s.field("speed", &RouteGuide::speed);
    s.field("clock", &RouteGuide::clock);
    s.field("fork_markers", &RouteGuide::fork_markers);
    s.field("minimap", &RouteGuide::minimap);
    s.field("marks", &RouteGuide::marks);
    s.field("compass", &RouteGuide::compass);
    s.field("marker_height", &RouteGuide::marker_height);
    s.field("marker_aside", &RouteGuide::marker_aside);
    s.field("arrow_tilt", &RouteGuide::arrow_tilt);
    s.field("lookahead", &RouteGuide::lookahead);
    s.field("off_route", &RouteGuide::off_route);
    s.field("rejoin_ahead", &RouteGuide::rejoin_ahead);
    s.field("park_reach", &RouteGuide::park_reach);
    s.field("marks_from", &RouteGuide::marks_from);
    s.field("marks_ahead", &RouteGuide::marks_ahead);
    s.field("police_hold", &RouteGuide::police_hold);
}

std::string RouteGuide::step_name(const std::string& tag) {
    if (tag.rfind("barrir", 0) == 0) return "Police post";
    if (tag.rfind("checkpoint", 0) == 0) return "Checkpoint";
    if (tag == "sack") return "Loading yard";
    if (tag == "cube") return "Quarry gate";
    if (tag == "cow") return "Cow field";
    if (tag == "HIT") return "Marker";
    if (tag == "complet") return "Green bay";
    return tag;
}

bool RouteGuide::find_route() {
    gammanger7* level = gammanger7::Instance.get();
    const std::int32_t L = mainscen7::Levelno;
    GameObject* root = nullptr;
    if (level && L >= 0 && static_cast<std::size_t>(L) < level->Levels.size())
        root = level->Levels.items[static_cast<std::size_t>(L)].get();
    if (!root) return false;
    if (root == level_root_.get()) return has_route();

    level_root_ = snow::ObjectRef(root);
    route_.clear();
    along_.clear();
    zones_.clear();
    forks_.clear();
    segment_ = 0;
    progress_ = 0;
    markers_from_ = static_cast<std::size_t>(-1);
    map_zone_ = nullptr;
    shown_step_ = {};
    const std::string name = "route_" + std::to_string(L);
    for (GameObject* c : root->children())
        if (c->name() == name)
            for (GameObject* w : c->children())
                route_.push_back(snow::ground_xz(w->position()));
    if (route_.size() < 2) return false;
    along_.assign(route_.size(), 0);
    for (std::size_t i = 1; i < route_.size(); ++i)
        along_[i] = along_[i - 1] + length(route_[i] - route_[i - 1]);

    find_zones(*root);
    find_forks();
    return true;
}

// The zones, where the route meets them.
void RouteGuide::find_zones(GameObject& root) {
    std::vector<GameObject*> stack{&root};
    while (!stack.empty()) {
        GameObject* o = stack.back();
        stack.pop_back();
        for (GameObject* c : o->children())
            stack.push_back(c);
        auto* box = o->find<snow::BoxCollider>();
        if (!box || !box->is_trigger || !is_mission_tag(o->tag())) continue;
        Zone z{o->tag(), snow::ground_xz(o->position()), 0, o, snow::Ref<snow::BoxCollider>(box)};
        z.along = nearest_on(route_, along_, z.at, 0, route_.size(), {}).along;
        zones_.push_back(std::move(z));
    }
    std::stable_sort(zones_.begin(), zones_.end(),
                     [](const Zone& a, const Zone& b) { return a.along < b.along; });
}

void RouteGuide::find_forks() {
    // The forks: where another road of the terrain starts or stops running beside the route.
    terrain_ = nullptr;
    for (GameObject* o : game_object().scene()->objects_in_order())
        if (auto* t = o->find<snow::Terrain>(); t && o->active_in_hierarchy()) terrain_ = t;
    // The ground under each route point, for the marks every frame (the ground does not move).
    route_y_.assign(route_.size(), 0.0f);
    if (!terrain_) return;
    for (std::size_t i = 0; i < route_.size(); ++i)
        route_y_[i] = terrain_->height_at(route_[i].x, route_[i].y);
    std::vector<float> fork_along;
    for (const snow::TerrainRoad& road : terrain_->flatten.roads) {
        const std::vector<char> near = beside_road(route_, road.points);
        if (std::count(near.begin(), near.end(), 1) == static_cast<std::ptrdiff_t>(near.size()))
            continue;  // the route's own road
        for (std::size_t i = 1; i < route_.size(); ++i)
            if (near[i] != near[i - 1]) fork_along.push_back(along_[i]);
    }
    std::sort(fork_along.begin(), fork_along.end());
    float last = -1e30f;
    for (float a : fork_along) {
        if (a - last < fork_spacing) continue;
        last = a;
        // Not at the very start or end: the start pose and the finish are no choice.
        if (a < fork_spacing || a > along_.back() - fork_spacing) continue;
        auto it = std::lower_bound(along_.begin(), along_.end(), a);
        forks_.push_back(static_cast<std::size_t>(it - along_.begin()));
    }
}

bool RouteGuide::done(const Zone& zone) const {
    if (zone.tag == "complet") return false;
    if (zone.tag == "sack") {
        // The yard stays live: it is done when the level's cargo is on the truck.
        gammanger7* level = gammanger7::Instance.get();
        const std::int32_t L = mainscen7::Levelno;
        if (!level || L < 0 || static_cast<std::size_t>(L) >= level->cargogoods.size())
            return false;
        const GameObject* cargo = level->cargogoods.items[static_cast<std::size_t>(L)].get();
        return cargo && cargo->active_self();
    }
    const snow::BoxCollider* box = zone.box.get();
    return !box || !box->enabled();
}

RouteGuide::Hold RouteGuide::hold(double* since) const {
    gammanger7* level = gammanger7::Instance.get();
    const GameObject* truck = level ? level->Truck.get() : nullptr;
    if (!truck) return Hold::none;
    struct Kind {
        const char* sequence;
        Hold hold;
    };
    static constexpr Kind kinds[] = {{"cmlet", Hold::parked},
                                     {"barir", Hold::police},
                                     {"barir1", Hold::police},
                                     {"barir3", Hold::police},
                                     {"load", Hold::loading}};
    for (const Kind& k : kinds)
        for (const auto& c : truck->components())
            if (auto started = c->sequence_started(k.sequence)) {
                if (since) *since = *started;
                return k.hold;
            }
    // The completion has run its course: the level is over, the truck stays parked.
    if (const GameObject* end = level->endcam.get(); end && end->active_self()) return Hold::parked;
    return Hold::none;
}

const RouteGuide::Zone* RouteGuide::next_zone() const {
    for (const Zone& z : zones_)
        if (!done(z)) return &z;
    return nullptr;
}

Vec2 RouteGuide::point_at(float along) const {
    auto it = std::lower_bound(along_.begin(), along_.end(), along);
    std::size_t k = std::clamp<std::size_t>(static_cast<std::size_t>(it - along_.begin()), 1,
                                            route_.size() - 1);
    float span = along_[k] - along_[k - 1];
    float t = span > 1e-3f ? (along - along_[k - 1]) / span : 1.0f;
    return route_[k - 1] + (route_[k] - route_[k - 1]) * std::clamp(t, 0.0f, 1.0f);
}

void RouteGuide::follow(Vec2 truck) {
    // Where the truck is along the route: the nearest point in a window round the last one.
    const float from = along_[segment_] - search_back;
    const float to = along_[segment_] + search_ahead;
    const std::size_t first = static_cast<std::size_t>(
        std::lower_bound(along_.begin(), along_.end(), from) - along_.begin());
    const std::size_t last = static_cast<std::size_t>(
        std::upper_bound(along_.begin(), along_.end(), to) - along_.begin());
    Nearest near = nearest_on(route_, along_, truck, first > 0 ? first - 1 : 0, last,
                              {1e30f, segment_, along_[segment_]});
    // Far off the window (a long way off the road): look along the whole route.
    if (near.distance > search_back)
        near = nearest_on(route_, along_, truck, 0, route_.size(), near);
    const float best_along = near.along;
    segment_ = near.segment;
    off_ = near.distance;
    // A metre and a half of give, so the step does not flicker at the edge of the road.
    on_road_ = off_ <= (on_road_ ? off_route : off_route - 1.5f);
    if (on_road_) progress_ = std::max(progress_, best_along);

    // The road ahead, or off it the nearest point of the route that is not behind, a little on.
    const float base = on_road_ ? best_along : std::max(best_along, progress_ - 10);
    const float goal = std::min(base + (on_road_ ? lookahead : rejoin_ahead), along_.back());
    const Vec2 aim = point_at(goal);
    Vec2 to_aim = aim - truck;
    rejoin_ = length(to_aim);
    if (float len = length(to_aim); len > 0.5f) direction_ = to_aim * (1 / len);

    distance_ = next_ ? std::max(0.0f, next_->along - best_along) : -1.0f;
    target_ = on_road_ ? (next_ ? next_->at : aim) : aim;
    lay_marks(on_road_ ? best_along + marks_from : goal);
}

void RouteGuide::lay_marks(float from) {
    snow::RouteMarks* m = marks.get();
    if (!m) return;
    m->path.clear();
    const float to = std::min(from + marks_ahead, along_.back());
    if (to - from < 1) return;
    auto ground = [&](Vec2 p) {
        return snow::Vec3{p.x, terrain_ ? terrain_->height_at(p.x, p.y) : 0.0f, p.y};
    };
    m->path.push_back(ground(point_at(from)));
    for (auto i = static_cast<std::size_t>(std::upper_bound(along_.begin(), along_.end(), from) -
                                           along_.begin());
         i < route_.size() && along_[i] < to; ++i)
        m->path.push_back({route_[i].x, route_y_[i], route_[i].y});
    m->path.push_back(ground(point_at(to)));
    // The chevrons stand at whole spacings along the route, not along the moving path.
    const float spacing = std::max(m->spacing, 0.5f);
    m->first = spacing - std::fmod(from, spacing);
    if (m->first >= spacing) m->first = 0;
}

void RouteGuide::late_update() {
    gammanger7* level = gammanger7::Instance.get();
    GameObject* truck = level ? level->Truck.get() : nullptr;
    if (!truck || !find_route()) {
        if (snow::RouteMarks* m = marks.get()) m->path.clear();
        if (snow::Compass* c = compass.get()) c->pointing = false;
        return;
    }
    // What the mission says this frame, read once: nothing below changes it.
    next_ = next_zone();
    hold_ = hold(&hold_since_);
    truck_ = snow::ground_xz(truck->position());
    snow::Vec3 fwd = truck->rotation().rotate({0, 0, 1});
    heading_ = std::atan2(fwd.x, fwd.z) * rad_to_deg;
    follow(truck_);

    auto* car = truck->find<snow::CarController>();
    const bool driving = car && car->input_enabled();
    if (driving && driving_since_ < 0) driving_since_ = engine().time().time;
    // The way shows while there is a way to go and the level is not over.
    if (snow::RouteMarks* m = marks.get(); m && (!next_ || hold_ == Hold::parked)) m->path.clear();
    turn_compass();
    place_fork_markers();
    fill_minimap();
    write_hud();
}

void RouteGuide::turn_compass() {
    snow::Compass* c = compass.get();
    if (!c) return;
    const Vec2 to = target_ - truck_;
    c->pointing = next_ != nullptr && hold_ == Hold::none && length(to) > 1;
    if (!c->pointing) return;
    // Against the view the player sees: the showing camera's heading, else the truck's.
    float view = heading_;
    if (const snow::Camera* cam = engine().showing_camera()) {
        const snow::Vec3 look = cam->game_object().rotation().rotate({0, 0, 1});
        if (std::hypot(look.x, look.z) > 1e-3f) view = std::atan2(look.x, look.z) * rad_to_deg;
    }
    c->bearing = std::remainder(std::atan2(to.x, to.y) * rad_to_deg - view, 360.0f);
}

void RouteGuide::fill_minimap() {
    snow::Minimap* map = minimap.get();
    if (!map) return;
    if (map->route.size() != route_.size() || (!route_.empty() && !(map->route[0] == route_[0]))) {
        map->route = route_;
        map->roads.clear();
        if (terrain_)
            for (const snow::TerrainRoad& road : terrain_->flatten.roads)
                map->roads.push_back(road.points);
        map->forks.clear();
        for (std::size_t i : forks_)
            map->forks.push_back(route_[i]);
    }
    map->truck = truck_;
    map->heading = heading_;
    map->has_zone = next_ != nullptr;
    if (next_ && next_ != map_zone_) {
        map->zone = next_->at;
        map->zone_label = step_name(next_->tag);
    }
    map_zone_ = next_;
}

void RouteGuide::place_fork_markers() {
    // The forks still ahead, nearest first, one marker each.
    std::size_t first = 0;
    while (first < forks_.size() && along_[forks_[first]] < progress_ - 10)
        ++first;
    if (first == markers_from_) return;
    markers_from_ = first;
    for (std::size_t m = 0; m < fork_markers.size(); ++m) {
        GameObject* marker = fork_markers.items[m].get();
        if (!marker) continue;
        const std::size_t f = first + m;
        if (f >= forks_.size()) {
            marker->set_active(false);
            continue;
        }
        // A little past the fork, beside the road to take, pointing along it.
        const std::size_t i = std::min(forks_[f] + 1, route_.size() - 2);
        Vec2 d = route_[i + 1] - route_[i];
        const float len = std::max(length(d), 1e-3f);
        Vec2 p = route_[i] + Vec2{d.y / len, -d.x / len} * marker_aside;
        float y = terrain_ ? terrain_->height_at(p.x, p.y) : 0.0f;
        marker->set_position({p.x, y + marker_height, p.y});
        marker->set_rotation(
            snow::Quat::euler({-arrow_tilt, std::atan2(d.x, d.y) * rad_to_deg, 0}));
        marker->set_active(true);
    }
}

RouteGuide::Step RouteGuide::step_now() const {
    switch (hold_) {
        case Hold::police: {
            const double left = police_hold - (engine().time().time - hold_since_);
            return {Step::Kind::police, std::max(1L, std::lround(std::ceil(left - 1e-6))), nullptr};
        }
        case Hold::loading:
            return {Step::Kind::loading, 0, nullptr};
        case Hold::parked:
            return {Step::Kind::parked, 0, nullptr};
        case Hold::none:
            break;
    }
    if (!next_) return {};
    if (!on_road_) return {Step::Kind::back, shown_metres(rejoin_), nullptr};
    if (next_->tag == "complet" && distance_ <= park_reach) return {Step::Kind::park, 0, nullptr};
    return {Step::Kind::next, shown_metres(distance_), next_};
}

std::string RouteGuide::step_text(const Step& step) {
    switch (step.kind) {
        case Step::Kind::none:
            return "";
        case Step::Kind::police:
            return "Wait: police check, " + std::to_string(step.number) + " s";
        case Step::Kind::loading:
            return "Wait: loading the cargo";
        case Step::Kind::parked:
            return "Parked in the green bay";
        case Step::Kind::back:
            return "Back to the road: " + std::to_string(step.number) + " m";
        case Step::Kind::park:
            return "Park in the green bay";
        case Step::Kind::next:
            break;
    }
    return step_name(step.zone->tag) + ": " + std::to_string(step.number) + " m";
}

// Each text is made only when what it shows changes: this runs every frame.
void RouteGuide::write_hud() {
    gammanger7* level = gammanger7::Instance.get();
    GameObject* truck = level ? level->Truck.get() : nullptr;
    auto* car = truck ? truck->find<snow::CarController>() : nullptr;

    if (snow::Text* t = objective.get()) {
        if (const Step step = step_now(); step != shown_step_) {
            shown_step_ = step;
            if (std::string words = step_text(step); words != shown_objective_) {
                shown_objective_ = std::move(words);
                t->set_text(shown_objective_);
            }
        }
    }
    if (snow::Text* t = speed.get()) {
        if (const long kmh = car ? std::lround(car->speed_kmh()) : 0L; kmh != shown_kmh_) {
            shown_kmh_ = kmh;
            t->set_text(std::to_string(kmh) + " km/h");
        }
    }
    if (snow::Text* t = clock.get()) {
        double driven = driving_since_ < 0 ? 0 : engine().time().time - driving_since_;
        // The clock stops when the level is over (the end camera shows).
        if (GameObject* end = level ? level->endcam.get() : nullptr; end && end->active_self()) {
            if (stopped_clock_ < 0) stopped_clock_ = driven;
            driven = stopped_clock_;
        }
        if (const int secs = static_cast<int>(driven); secs != shown_secs_) {
            shown_secs_ = secs;
            char buf[32];
            std::snprintf(buf, sizeof buf, "%d:%02d", secs / 60, secs % 60);
            t->set_text(buf);
        }
    }
}
