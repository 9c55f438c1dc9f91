// What a physics step costs in a world like a level's: a 513 x 513 terrain with a ring road,
// the six-wheel truck driving round it, 40 static boxes beside the road and 30 trigger zones
// across it.
//
// "PhysicsStep" is one fixed step as the engine runs it for this world (the truck's
// fixed_update, then the world's step); "Frame" is a whole Engine::frame holding one step;
// "StaticWorld" is the step with the truck parked out of the world, for what the ground,
// boxes and zones cost on their own. The counters show the truck's speed, how far it strayed
// from the ring and how many zones it entered, so a figure from a stuck truck shows as such.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <numbers>
#include <string>

#include "headless_engine.h"
#include "platform/physics/collider.h"
#include "platform/physics/rigidbody.h"
#include "platform/core/scene_data.h"
#include "platform/physics/terrain.h"
#include "platform/physics/vehicle.h"

namespace {

namespace fs = std::filesystem;

constexpr double dt = 0.02;
constexpr float ring = 150;  // road radius, metres
constexpr float pi = std::numbers::pi_v<float>;
constexpr int zones = 30;
constexpr int boxes = 40;


// Counts the zones the truck enters.
class ZoneCounter : public snow::Component {
public:
    static constexpr const char* type_name = "ZoneCounter";
    static void describe(snow::Schema<ZoneCounter>&) {}
    void on_trigger_enter(snow::BoxCollider&) override { ++entered; }
    std::uint64_t entered = 0;
};

std::string num(float v) {
    return std::to_string(v);
}

std::string scene_text() {
    std::string road;
    for (int i = 0; i <= 48; ++i) {
        float a = 2 * pi * static_cast<float>(i) / 48;
        road += (i ? ", " : "") + num(ring * std::cos(a)) + ", " + num(ring * std::sin(a));
    }
    std::string objects = R"({"name": "ground", "components": [{"type": "Terrain", "size": 1024,
        "resolution": 513, "height": 40, "seed": 7,
        "flatten": [{"width": 14, "shoulder": 12, "points": [)" +
                          road + "]}]}]}";
    objects += R"(, {"name": "truck", "components": [
        {"type": "Rigidbody", "mass": 9000, "center_of_mass": [0, -0.4, 0], "angular_drag": 0.5},
        {"type": "BoxCollider", "size": [2.5, 1.2, 7.5], "center": [0, 0.5, 0]},
        {"type": "CarController", "input_gate": "buttons"}, {"type": "ZoneCounter"}]},
        {"name": "cab", "parent": "truck", "position": [0, 1.4, 2.6],
         "components": [{"type": "BoxCollider", "size": [2.4, 1.6, 2.2]}]},
        {"name": "buttons"})";
    for (int i = 0; i < zones; ++i)
        objects += R"(, {"name": "zone)" + std::to_string(i) +
                   R"(", "components": [
                {"type": "BoxCollider", "is_trigger": true, "size": [16, 6, 2]}]})";
    for (int i = 0; i < boxes; ++i)
        objects += R"(, {"name": "box)" + std::to_string(i) +
                   R"(", "components": [{"type": "BoxCollider", "size": [2, 2, 2]}]})";
    return R"({"scene": "bench", "objects": [)" + objects + "]}";
}

class World {
public:
    World()
        : h_([](snow::ComponentTypes& types) {
              register_all_types(types);
              types.add<ZoneCounter>();
          }) {
        snow::Engine& engine = h_.engine();
        auto data = snow::parse_scene(scene_text(), "bench.json", h_.types());
        engine.activate_scene(engine.instantiate(*data, 0));
        for (snow::GameObject* o : engine.active_scene()->objects_in_order())
            if (o->parent() == nullptr) objects_[o->name()] = o;
        terrain_ = &objects_["ground"]->get<snow::Terrain>();
        truck_ = objects_["truck"];
        car_ = &truck_->get<snow::CarController>();
        counter_ = &truck_->get<ZoneCounter>();
        place_scenery();
        truck_->set_position({ring, terrain_->height_at(ring, 0) + 1.3f, 0});
        for (int i = 0; i < 250; ++i)
            frame();  // settle and get going
    }
    // One fixed step, as the engine runs it for this world.
    void step() {
        if (truck_->active_in_hierarchy()) {
            drive();
            car_->fixed_update();
        }
        h_.engine().physics().step(dt);
        ++steps_;
    }
    void frame() {
        drive();
        h_.frame(dt);
        ++steps_;
    }
    void park() { truck_->set_active(false); }

    // Shown beside the timings: a truck stuck in the snow would show as such.
    void report(benchmark::State& state) const {
        snow::Vec3 p = truck_->position();
        state.counters["km/h"] = car_->speed_kmh();
        state.counters["off_ring_m"] = std::fabs(std::hypot(p.x, p.z) - ring);
        state.counters["zone_entries"] = static_cast<double>(counter_->entered);
        state.counters["steps"] = static_cast<double>(steps_);
    }

private:
    void place_scenery() {
        for (int i = 0; i < zones; ++i) {
            float a = 2 * pi * static_cast<float>(i) / zones + 0.05f;
            float x = ring * std::cos(a), z = ring * std::sin(a);
            auto* o = objects_["zone" + std::to_string(i)];
            o->set_position({x, terrain_->height_at(x, z) + 2, z});
            o->set_rotation(snow::Quat::euler({0, -a * 180 / pi, 0}));  // across the road
        }
        for (int i = 0; i < boxes; ++i) {
            float a = 2 * pi * static_cast<float>(i) / boxes;
            float r = ring + (i % 2 ? 12.0f : -12.0f);
            float x = r * std::cos(a), z = r * std::sin(a);
            objects_["box" + std::to_string(i)]->set_position(
                {x, terrain_->height_at(x, z) + 1, z});
        }
    }

    // Keeps to the ring: steers for a point 25 m ahead on it, at about 50 km/h.
    void drive() {
        snow::Vec3 p = truck_->position();
        float a = std::atan2(p.z, p.x) + 25 / ring;
        snow::Vec3 to{ring * std::cos(a) - p.x, 0, ring * std::sin(a) - p.z};
        snow::Vec3 f = truck_->rotation().rotate({0, 0, 1});
        float off = std::atan2(f.z * to.x - f.x * to.z, f.x * to.x + f.z * to.z);  // + right
        auto& in = h_.engine().driver_input();
        in.steer = std::clamp(off / 0.35f, -1.0f, 1.0f);
        in.throttle = car_->speed_kmh() > 50 ? 0 : 0.8f;
        in.brake = car_->speed_kmh() > 58 ? 0.3f : 0;
    }

    bench::HeadlessEngine h_;
    std::map<std::string, snow::GameObject*> objects_;
    snow::Terrain* terrain_ = nullptr;
    snow::GameObject* truck_ = nullptr;
    snow::CarController* car_ = nullptr;
    ZoneCounter* counter_ = nullptr;
    std::uint64_t steps_ = 0;
};

void PhysicsStep(benchmark::State& state) {
    World world;
    for (auto _ : state)
        world.step();
    world.report(state);
}
BENCHMARK(PhysicsStep)->Unit(benchmark::kMicrosecond);

void Frame(benchmark::State& state) {
    World world;
    for (auto _ : state)
        world.frame();
    world.report(state);
}
BENCHMARK(Frame)->Unit(benchmark::kMicrosecond);

void StaticWorld(benchmark::State& state) {
    World world;
    world.park();
    for (auto _ : state)
        world.step();
}
BENCHMARK(StaticWorld)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
