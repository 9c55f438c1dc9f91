// What a physics step costs, and how that grows with the world, against Bullet alone.
//
// Two scenes: "ring", a level-like world made here (a 513 x 513 terrain with a ring road, the
// six-wheel truck driving round it at about 50 km/h, 40 static boxes beside the road and 30
// trigger zones across it), and "gameplay", the real "GamePlaySnow" at level 1 with the truck
// driving as the gameplay benchmark drives it. Each comes in three sizes:
//   1x   as described;
//   10x  ten times the static objects: the ring with 400 boxes and 300 zones, the gameplay
//        scene with 400 boxes and 300 zones added round the truck's start;
//   dyn  the 1x scene plus 400 dynamic boxes resting (asleep) on a platform out of the
//        truck's reach.
// "driving" steps the world as the engine does (the truck's fixed_update, then the world's
// step); "parked" is the same with the truck's object inactive (out of the world), for what
// everything else costs.
//
// `Step/<scene>/<size>/<truck>` is the game's world, `Bare/...` the same world in a bare
// btDiscreteDynamicsWorld (bare_bullet.h). At the end a table gives each step's ratio to its
// scene's 1x step and to Bullet alone. `Frame` is a whole Engine::frame of the ring at 1x.
// The counters show the truck's speed, how far it strayed from the ring, how many zones it
// entered and how many resting boxes are awake, so a figure from a stuck truck or a restless
// box shows as such.
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "bare_bullet.h"
#include "gameplay_fixture.h"
#include "headless_engine.h"
#include "platform/core/scene_data.h"
#include "platform/physics/collider.h"
#include "platform/physics/physics.h"
#include "platform/physics/rigidbody.h"
#include "platform/physics/terrain.h"
#include "platform/physics/vehicle.h"

namespace {

constexpr double dt = 0.02;
constexpr float ring = 150;  // road radius, metres
constexpr float pi = std::numbers::pi_v<float>;
constexpr int resting_boxes = 400;

enum class Size { x1, x10, dyn };
const char* size_name(Size s) {
    return s == Size::x1 ? "1x" : s == Size::x10 ? "10x" : "dyn";
}

// Counts the zones the truck enters.
class ZoneCounter : public snow::Component {
  public:
    static constexpr const char* type_name = "ZoneCounter";
    static void describe(snow::Schema<ZoneCounter>&) {}
    void on_trigger_enter(snow::BoxCollider&) override { ++entered; }
    std::uint64_t entered = 0;
};

void add_types(snow::ComponentTypes& types) {
    register_all_types(types);
    types.add<ZoneCounter>();
}

// A deterministic scatter for the added objects.
class Scatter {
  public:
    float next(float lo, float hi) {
        state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
        auto u = static_cast<float>(state_ >> 40) / static_cast<float>(1ull << 24);
        return lo + (hi - lo) * u;
    }

  private:
    std::uint64_t state_ = 12345;
};

snow::GameObject& add_box(snow::Engine& engine, const std::string& name, snow::Vec3 at,
                          float yaw_degrees, snow::Vec3 size, bool trigger) {
    snow::GameObject& o = engine.create_object(*engine.active_scene(), name);
    o.set_position(at);
    o.set_rotation(snow::Quat::euler({0, yaw_degrees, 0}));
    auto& box = engine.add_component<snow::BoxCollider>(o);
    box.size = size;
    box.is_trigger = trigger;
    // Size and kind are read when the collider joins the world: join again with them.
    box.set_enabled(false);
    box.set_enabled(true);
    return o;
}

// 400 one-metre boxes of 100 kg in a 20 x 20 grid, 3 m apart, on a static platform 20 m
// above the highest ground near `centre`; they settle and fall asleep.
std::vector<snow::Rigidbody*> add_resting_boxes(snow::Engine& engine, snow::Terrain& terrain,
                                                snow::Vec3 centre) {
    float top = terrain.max_height() + terrain.game_object().position().y + 20;
    add_box(engine, "platform", {centre.x, top - 0.5f, centre.z}, 0, {66, 1, 66}, false);
    std::vector<snow::Rigidbody*> out;
    for (int i = 0; i < resting_boxes; ++i) {
        float x = centre.x + (static_cast<float>(i % 20) - 9.5f) * 3;
        const int row = i / 20;
        float z = centre.z + (static_cast<float>(row) - 9.5f) * 3;
        auto& o =
            add_box(engine, "crate" + std::to_string(i), {x, top + 0.5f, z}, 0, {1, 1, 1}, false);
        auto& rb = engine.add_component<snow::Rigidbody>(o);
        rb.set_mass(100);
        out.push_back(&rb);
    }
    return out;
}

double mean(double sum, std::uint64_t n) {
    return n ? sum / static_cast<double>(n) : 0;
}

int awake(const std::vector<snow::Rigidbody*>& bodies) {
    int n = 0;
    for (auto* rb : bodies)
        if (rb->in_world() && !rb->is_sleeping()) ++n;
    return n;
}

// ---------------------------------------------------------------- the ring

std::string num(float v) {
    return std::to_string(v);
}

std::string ring_scene_text(int zones, int boxes) {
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

// Keeps to the ring: steers for a point 25 m ahead on it, at about 50 km/h.
snow::DriverInput ring_driver(snow::Vec3 p, snow::Vec3 f, float kmh) {
    float a = std::atan2(p.z, p.x) + 25 / ring;
    snow::Vec3 to{ring * std::cos(a) - p.x, 0, ring * std::sin(a) - p.z};
    float off = std::atan2(f.z * to.x - f.x * to.z, f.x * to.x + f.z * to.z);  // + right
    snow::DriverInput in;
    in.steer = std::clamp(off / 0.35f, -1.0f, 1.0f);
    in.throttle = kmh > 50 ? 0 : 0.8f;
    in.brake = kmh > 58 ? 0.3f : 0;
    return in;
}

class Ring {
  public:
    explicit Ring(Size size) : h_(add_types) {
        const int zones = size == Size::x10 ? 300 : 30;
        const int boxes = size == Size::x10 ? 400 : 40;
        snow::Engine& engine = h_.engine();
        auto data = snow::parse_scene(ring_scene_text(zones, boxes), "bench.json", h_.types());
        engine.activate_scene(engine.scenes().instantiate(*data, 0));
        for (snow::GameObject* o : engine.active_scene()->objects_in_order())
            if (o->parent() == nullptr) objects_[o->name()] = o;
        terrain_ = &objects_["ground"]->get<snow::Terrain>();
        truck_ = objects_["truck"];
        car_ = &truck_->get<snow::CarController>();
        counter_ = &truck_->get<ZoneCounter>();
        for (int i = 0; i < zones; ++i) {
            float a = 2 * pi * static_cast<float>(i) / static_cast<float>(zones) + 0.05f;
            float x = ring * std::cos(a), z = ring * std::sin(a);
            auto* o = objects_["zone" + std::to_string(i)];
            o->set_position({x, terrain_->height_at(x, z) + 2, z});
            o->set_rotation(snow::Quat::euler({0, -a * 180 / pi, 0}));  // across the road
        }
        for (int i = 0; i < boxes; ++i) {
            float a = 2 * pi * static_cast<float>(i) / static_cast<float>(boxes);
            float r = ring + (i % 2 ? 12.0f : -12.0f);
            float x = r * std::cos(a), z = r * std::sin(a);
            objects_["box" + std::to_string(i)]->set_position(
                {x, terrain_->height_at(x, z) + 1, z});
        }
        if (size == Size::dyn) resting_ = add_resting_boxes(engine, *terrain_, {0, 0, 0});
        truck_->set_position({ring, terrain_->height_at(ring, 0) + 1.3f, 0});
        for (int i = 0; i < 250; ++i)
            frame();  // settle and get going
    }

    snow::Engine& engine() { return h_.engine(); }
    void step() {
        if (truck_->active_in_hierarchy()) {
            drive();
            car_->fixed_update();
        }
        h_.engine().physics().step(dt);
        count();
    }
    void frame() {
        drive();
        h_.frame(dt);
        count();
    }
    void reset_counters() { kmh_sum_ = 0, counted_ = 0; }
    void park() { truck_->set_active(false); }

    void report(benchmark::State& state) const {
        snow::Vec3 p = truck_->position();
        state.counters["km/h"] = mean(kmh_sum_, counted_);
        state.counters["off_ring_m"] = std::fabs(std::hypot(p.x, p.z) - ring);
        state.counters["zone_entries"] = static_cast<double>(counter_->entered - entered_at_reset_);
        state.counters["awake_boxes"] = awake(resting_);
    }

    // Bullet alone on this world, the truck driven the same way.
    class Bare {
      public:
        explicit Bare(Ring& ring) : bullet_(ring.engine()) {}
        void step() {
            bullet_.drive(ring_driver(bullet_.truck_position(), bullet_.truck_forward(),
                                      bullet_.speed_kmh()));
            bullet_.step(dt);
            kmh_sum_ += bullet_.speed_kmh();
            ++counted_;
        }
        void park() { bullet_.park(); }
        void reset_counters() { kmh_sum_ = 0, counted_ = 0; }
        void report(benchmark::State& state) const {
            snow::Vec3 p = bullet_.truck_position();
            state.counters["km/h"] = mean(kmh_sum_, counted_);
            state.counters["off_ring_m"] = std::fabs(std::hypot(p.x, p.z) - ring);
            state.counters["awake_boxes"] = bullet_.awake_bodies();
        }

      private:
        bench::BareBullet bullet_;
        double kmh_sum_ = 0;
        std::uint64_t counted_ = 0;
    };

  private:
    void count() {
        kmh_sum_ += car_->speed_kmh();
        ++counted_;
        if (counted_ == 1) entered_at_reset_ = counter_->entered;
    }
    void drive() {
        snow::driver_input(h_.engine()) = ring_driver(
            truck_->position(), truck_->rotation().rotate({0, 0, 1}), car_->speed_kmh());
    }

    bench::HeadlessEngine h_;
    std::map<std::string, snow::GameObject*> objects_;
    snow::Terrain* terrain_ = nullptr;
    snow::GameObject* truck_ = nullptr;
    snow::CarController* car_ = nullptr;
    ZoneCounter* counter_ = nullptr;
    std::vector<snow::Rigidbody*> resting_;
    double kmh_sum_ = 0;
    std::uint64_t counted_ = 0, entered_at_reset_ = 0;
};

// ---------------------------------------------------------------- the gameplay scene

// As the gameplay benchmark drives: most of the throttle, a little steer that changes side
// every 12 s, and back to the start every 30 s, so the truck stays on the map. Every 30 s
// drive is the same.
constexpr int weave_steps = 600, restart_steps = 1500;

snow::DriverInput weave(std::uint64_t step) {
    snow::DriverInput in;
    in.throttle = 0.8f;
    in.steer = (step % restart_steps / weave_steps) % 2 ? -0.1f : 0.1f;
    return in;
}

class Gameplay {
  public:
    explicit Gameplay(Size size) : game_(0) {
        snow::Engine& engine = game_.engine();
        auto& m = *gammanger7::Instance;
        truck_ = m.Truck.get();
        car_ = &truck_->get<snow::CarController>();
        start_ = m.startpostion.at(0).get();
        for (snow::GameObject* o : engine.active_scene()->objects_in_order())
            if (auto* t = o->find<snow::Terrain>()) terrain_ = t;
        const snow::Vec3 s = start_->position();
        if (size == Size::x10) {
            // Scattered over 600 x 600 m round the start. The boxes keep 12 m off the truck's
            // path (driven first as it will be driven: twice, as the level's own zones fire
            // the first time only), so that they stand beside its way as the ring's do.
            std::vector<snow::Vec3> path;
            for (int i = 0; i < 2 * restart_steps; ++i) {
                step();
                if (i % 5 == 0) path.push_back(truck_->position());
            }
            steps_ = 0;
            Scatter r;
            for (int i = 0; i < 300; ++i) {
                float x = s.x + r.next(-300, 300), z = s.z + r.next(-300, 300);
                add_box(engine, "bench_zone" + std::to_string(i),
                        {x, terrain_->height_at(x, z) + 2, z}, r.next(0, 360), {16, 6, 2}, true);
            }
            for (int placed = 0; placed < 400;) {
                float x = s.x + r.next(-300, 300), z = s.z + r.next(-300, 300);
                bool clear = std::all_of(path.begin(), path.end(), [&](const snow::Vec3& p) {
                    return std::hypot(p.x - x, p.z - z) > 12;
                });
                if (!clear) continue;
                add_box(engine, "bench_box" + std::to_string(placed++),
                        {x, terrain_->height_at(x, z) + 1, z}, r.next(0, 360), {2, 2, 2}, false);
            }
        }
        if (size == Size::dyn) resting_ = add_resting_boxes(engine, *terrain_, s);
        restart();
        for (int i = 0; i < 250; ++i)
            step();  // settle and get going
    }

    snow::Engine& engine() { return game_.engine(); }
    void step() {
        if (steps_ % restart_steps == 0) restart();
        if (truck_->active_in_hierarchy()) {
            snow::driver_input(engine()) = weave(steps_);
            car_->fixed_update();
        }
        engine().physics().step(dt);
        kmh_sum_ += car_->speed_kmh();
        ++counted_;
        ++steps_;
    }
    void park() { truck_->set_active(false); }
    void reset_counters() { kmh_sum_ = 0, counted_ = 0; }
    // Where the truck's body starts, in Bullet's terms.
    btTransform start_transform() const {
        snow::Vec3 p = start_->position();
        snow::Quat q = start_->rotation();
        p = p + q.rotate(truck_->get<snow::Rigidbody>().center_of_mass);
        return btTransform(btQuaternion(q.x, q.y, q.z, q.w), btVector3(p.x, p.y, p.z));
    }
    void report(benchmark::State& state) const {
        state.counters["km/h"] = mean(kmh_sum_, counted_);
        state.counters["awake_boxes"] = awake(resting_);
    }

    class Bare {
      public:
        explicit Bare(Gameplay& g) : bullet_(g.engine()), start_(g.start_transform()) {}
        void step() {
            if (steps_ % restart_steps == 0) bullet_.place_truck(start_);
            bullet_.drive(weave(steps_));
            bullet_.step(dt);
            kmh_sum_ += bullet_.speed_kmh();
            ++counted_;
            ++steps_;
        }
        void park() { bullet_.park(); }
        void reset_counters() { kmh_sum_ = 0, counted_ = 0; }
        void report(benchmark::State& state) const {
            state.counters["km/h"] = mean(kmh_sum_, counted_);
            state.counters["awake_boxes"] = bullet_.awake_bodies();
        }

      private:
        bench::BareBullet bullet_;
        btTransform start_;
        std::uint64_t steps_ = 0, counted_ = 0;
        double kmh_sum_ = 0;
    };

  private:
    void restart() {
        truck_->set_position(start_->position());
        truck_->set_rotation(start_->rotation());
        car_->reset();
    }

    bench::Gameplay game_;
    snow::GameObject* truck_ = nullptr;
    snow::CarController* car_ = nullptr;
    snow::GameObject* start_ = nullptr;
    snow::Terrain* terrain_ = nullptr;
    std::vector<snow::Rigidbody*> resting_;
    std::uint64_t steps_ = 0, counted_ = 0;
    double kmh_sum_ = 0;
};

// ---------------------------------------------------------------- benchmarks

template <class World>
void step_game(benchmark::State& state, Size size, bool parked) {
    World world(size);
    if (parked) world.park();
    world.reset_counters();
    for (auto _ : state)
        world.step();
    world.report(state);
}

template <class World>
void step_bare(benchmark::State& state, Size size, bool parked) {
    World world(size);
    typename World::Bare bare(world);
    if (parked) bare.park();
    for (int i = 0; i < 250; ++i)
        bare.step();  // its own truck gets going, boxes settle
    bare.reset_counters();
    for (auto _ : state)
        bare.step();
    bare.report(state);
}

void Frame(benchmark::State& state) {
    Ring world(Size::x1);
    world.reset_counters();
    for (auto _ : state)
        world.frame();
    world.report(state);
}

void register_all() {
    for (const char* scene : {"ring", "gameplay"}) {
        for (Size size : {Size::x1, Size::x10, Size::dyn}) {
            for (bool parked : {false, true}) {
                std::string tail = std::string(scene) + "/" + size_name(size) + "/" +
                                   (parked ? "parked" : "driving");
                bool is_ring = std::string(scene) == "ring";
                benchmark::RegisterBenchmark(("Step/" + tail).c_str(),
                                             is_ring ? step_game<Ring> : step_game<Gameplay>, size,
                                             parked)
                    ->Unit(benchmark::kMicrosecond);
                benchmark::RegisterBenchmark(("Bare/" + tail).c_str(),
                                             is_ring ? step_bare<Ring> : step_bare<Gameplay>, size,
                                             parked)
                    ->Unit(benchmark::kMicrosecond);
            }
        }
    }
    benchmark::RegisterBenchmark("Frame", Frame)->Unit(benchmark::kMicrosecond);
}

// ---------------------------------------------------------------- the table

// Passes everything to the console and keeps each step's time (the median when repeated).
class TableReporter : public benchmark::ConsoleReporter {
  public:
    explicit TableReporter(OutputOptions options) : ConsoleReporter(options) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            if (r.error_occurred) continue;
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name != "median") continue;
            std::string name = r.run_name.str();
            if (auto cut = name.find("_median"); cut != std::string::npos) name.resize(cut);
            times_[name] = r.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void print_table() const {
        std::printf("\n%-9s %-5s %-8s %10s %8s %10s %8s %8s\n", "scene", "size", "truck", "step us",
                    "/1x", "bare us", "/1x", "/bare");
        for (const char* scene : {"ring", "gameplay"}) {
            for (const char* truck : {"driving", "parked"}) {
                for (const char* size : {"1x", "10x", "dyn"}) {
                    auto key = [&](const char* what, const char* s) {
                        return std::string(what) + "/" + scene + "/" + s + "/" + truck;
                    };
                    double ours = at(key("Step", size)), bare = at(key("Bare", size));
                    double ours1 = at(key("Step", "1x")), bare1 = at(key("Bare", "1x"));
                    if (ours <= 0) continue;
                    std::printf("%-9s %-5s %-8s %10.2f %8.2f %10.2f %8.2f %8.2f\n", scene, size,
                                truck, ours, ratio(ours, ours1), bare, ratio(bare, bare1),
                                ratio(ours, bare));
                }
            }
        }
    }

  private:
    double at(const std::string& name) const {
        auto it = times_.find(name);
        return it == times_.end() ? 0 : it->second;
    }
    static double ratio(double a, double b) { return a > 0 && b > 0 ? a / b : 0; }
    std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
    register_all();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    TableReporter reporter(::isatty(STDOUT_FILENO) ? benchmark::ConsoleReporter::OO_Defaults
                                                   : benchmark::ConsoleReporter::OO_Tabular);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print_table();
    benchmark::Shutdown();
    return 0;
}
