// The objective step follows the mission exactly: the autopilot drives each of the ten levels
// through its zones, and at every frame the step reads what the mission's state says the
// player must do: wait at a police post (counting down the hold from the moment the truck was
// stopped), wait while the cargo goes on, park; else head for the first zone the mission has
// not done with yet, in the level's order.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "app/autopilot.h"
#include "frontend/mainscen7.h"
#include "gameplay/RouteGuide.h"
#include "gameplay/gammanger7.h"
#include "mission/truckplayer.h"
#include "platform/physics/collider.h"
#include "platform/scene/ui.h"
#include "support.h"

namespace {

using snow::GameObject;

struct Level {
    int index;
    std::vector<std::string> zones;  // the tags the route meets, in order, the finish last
};

// What the step calls each stop.
const std::map<std::string, std::string> stop_names{
    {"barrir", "Police post"},     {"barrir1", "Police post"},
    {"barrir2", "Police post"},    {"checkpoint", "Checkpoint"},
    {"checkpoint1", "Checkpoint"}, {"checkpoint2", "Checkpoint"},
    {"sack", "Loading yard"},      {"cube", "Quarry gate"},
    {"cow", "Cow field"},          {"HIT", "Marker"},
    {"complet", "Green bay"}};

constexpr double police_hold = 11;  // s: the barrier sequences' two waits

class Objective {
  public:
    explicit Objective(int level) {
        mainscen7::Levelno = level;
        game.engine().start();
        game.engine().load_scene("GamePlaySnow");
        game.frames(2);
        manager = gammanger7::Instance.get();
        for (GameObject* o : game.engine().active_scene()->objects_in_order())
            if (auto* g = o->find<RouteGuide>()) step = g->objective.get();
        root = manager->Levels.items[static_cast<std::size_t>(level)].get();
        pilot.set_enabled(true);
    }
    GameObject* zone(const std::string& tag) {
        std::vector<GameObject*> stack{root};
        while (!stack.empty()) {
            GameObject* o = stack.back();
            stack.pop_back();
            if (o->tag() == tag) return o;
            for (GameObject* c : o->children())
                stack.push_back(c);
        }
        return nullptr;
    }
    // The mission is done with a zone: retired, or for the yard the cargo is on.
    bool done(const std::string& tag) {
        if (tag == "complet") return false;
        if (tag == "sack")
            return manager->cargogoods.items[static_cast<std::size_t>(mainscen7::Levelno)]
                ->active_self();
        return !zone(tag)->get<snow::BoxCollider>().enabled();
    }
    bool showing(const char* id) {
        for (GameObject* o : game.engine().active_scene()->objects_in_order())
            if (o->name() == id) return o->active_in_hierarchy();
        return false;
    }
    bool police_panel() {
        for (const char* p :
             {"procespnl", "procespnl1", "procespnll5", "procespn5", "image3", "image4"})
            if (showing(p)) return true;
        return false;
    }

    test::TestGame game{{.real_data = true}};
    gammanger7* manager = nullptr;
    snow::Text* step = nullptr;
    GameObject* root = nullptr;
    Autopilot pilot{game.engine()};
};

TEST(ObjectiveStep, FollowsTheMissionThroughEveryZoneOfEveryLevel) {
    const Level levels[] = {
        {0, {"checkpoint", "complet"}},
        {1, {"barrir", "sack", "checkpoint1", "complet"}},
        {2, {"checkpoint", "checkpoint1", "cube", "complet"}},
        {3, {"barrir2", "sack", "checkpoint2", "complet"}},
        {4, {"checkpoint", "cow", "checkpoint2", "complet"}},
        {5, {"barrir1", "sack", "barrir2", "checkpoint", "complet"}},
        {6, {"checkpoint1", "sack", "barrir", "checkpoint2", "complet"}},
        {7, {"barrir2", "sack", "checkpoint", "HIT", "complet"}},
        {8, {"checkpoint", "checkpoint1", "checkpoint2", "complet"}},
        {9, {"checkpoint", "barrir", "sack", "barrir1", "checkpoint1", "checkpoint2", "complet"}},
    };
    for (const Level& level : levels) {
        SCOPED_TRACE("level " + std::to_string(level.index + 1));
        Objective o(level.index);
        ASSERT_NE(o.step, nullptr);
        bool started = false, was_held = false;
        double held_at = 0;
        std::map<std::string, int> seen;  // each kind of step, for the coverage below
        int mismatches = 0;
        for (int f = 0; f < 60 * 900 && !o.showing("btnpanl"); ++f) {
            o.pilot.update();
            o.game.frame();
            const bool held = !o.showing("gameplybtn");
            started = started || !held;
            if (!started) continue;
            const double now = o.game.engine().time().time;
            if (held && !was_held) held_at = now;  // stopped in this frame's physics step
            was_held = held;

            std::string want, prefix;
            if (held && o.police_panel()) {
                const double left = police_hold - (now - held_at);
                want = "Wait: police check, " +
                       std::to_string(std::lround(std::ceil(left - 1e-6))) + " s";
            } else if (held && o.showing("bpnl")) {
                want = "Wait: loading the cargo";
            } else if (held && (o.showing("parkpnl") || o.showing("endcam"))) {
                want = "Parked in the green bay";
            } else if (!held) {
                std::string next;
                for (const std::string& tag : level.zones)
                    if (!o.done(tag)) {
                        next = tag;
                        break;
                    }
                ASSERT_FALSE(next.empty());
                prefix = stop_names.at(next) + ": ";
                if (next == "complet") {
                    const snow::Vec3 d =
                        o.zone("complet")->position() - o.manager->Truck->position();
                    const float away = std::hypot(d.x, d.z);
                    if (away < 30) want = "Park in the green bay";
                    if (away < 60 && o.step->text() == "Park in the green bay") prefix.clear();
                }
            }
            const std::string& text = o.step->text();
            bool ok = !want.empty() ? text == want
                      : !prefix.empty()
                          ? text.rfind(prefix, 0) == 0 && text.size() > prefix.size() + 2 &&
                                text.compare(text.size() - 2, 2, " m") == 0
                          : true;
            if (!ok && ++mismatches <= 5)
                ADD_FAILURE() << "at " << now << " s: the step reads \"" << text
                              << "\", the mission says \"" << (want.empty() ? prefix + "..." : want)
                              << "\"";
            ++seen[want.empty() ? prefix : want.substr(0, 10)];
        }
        EXPECT_TRUE(o.showing("btnpanl")) << "the level ends";
        EXPECT_EQ(mismatches, 0);
        // Every stop was the step's goal before it was done, and every hold showed.
        for (const std::string& tag : level.zones)
            EXPECT_GT(seen[stop_names.at(tag) + ": "], 0) << tag;
        for (const std::string& tag : level.zones) {
            if (tag.rfind("barrir", 0) == 0) {
                EXPECT_GT(seen["Wait: poli"], 0);
            }
            if (tag == "sack") {
                EXPECT_GT(seen["Wait: load"], 0);
            }
        }
        EXPECT_GT(seen["Parked in "], 0);
    }
}

}  // namespace
