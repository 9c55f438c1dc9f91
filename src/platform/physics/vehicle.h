// The vehicle package: the truck's drivetrain on a raycast vehicle.
//
// CarController goes on the truck's object, next to its Rigidbody (whose mass and centre of
// mass it uses) and BoxColliders (the chassis). The wheels are rays cast down from mounts on
// each axle; they roll over the ground and bodies but not through trigger zones.
//
// The truck's sounds are a component of a layer above (the game's TruckSounds, on the same
// object), which reads rpm() and load() as it pleases; the vehicle only keeps the engine
// sound's cap, and tells its VehicleSounds the moment the cap changes.
//
// Scene form: {"type": "CarController", "input_gate": "GameplayButtons",
//   "axles": [2.6, -1.0, -2.4], "track_width": 2.1}
// Forward is the object's +Z, right its +X.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/handle.h"
#include "platform/core/math.h"

namespace snow {

template <class T>
class Schema;
class CarController;
class Engine;

// What the player asks of the truck this moment, kept for the engine's whole run: the
// desktop's controls, the runner's drivers and a playing tape set it, every CarController
// reads it at each fixed step, and a recording tape writes it down (docs/replays.md).
struct DriverInput {
    float throttle = 0;  // 0 to 1
    float steer = 0;     // -1 (left) to 1 (right)
    float brake = 0;     // 0 to 1
    bool handbrake = false;
};
DriverInput& driver_input(Engine& engine);

// What sounds a vehicle: a component on its object, of a layer above the physics, that reads
// the vehicle every frame. Told at once when the engine sound's cap changes, so that the cap
// is heard from that moment, not from the next frame.
class VehicleSounds : public Component {
  public:
    virtual void sound_cap_changed(const CarController& car) = 0;
};

class CarController : public Component {
  public:
    static constexpr const char* type_name = "CarController";
    static void describe(Schema<CarController>& s);

    CarController();
    ~CarController() override;

    // Reads the driver's input (only while the gate is active), shifts and drives the wheels.
    void fixed_update() override;
    // Poses the wheel objects.
    void update() override;
    void on_disable() override;

    float speed_kmh() const;      // how fast along the heading, whichever way
    float forward_speed() const;  // m/s along +Z; negative when backing
    float rpm() const { return rpm_; }
    // How hard the engine works, 0 to 1: the drive pedal, eased over a few tenths of a second.
    float load() const { return load_; }
    std::int32_t gear() const { return gear_; }   // 1 and up forward, -1 reverse
    float steer_angle() const { return steer_; }  // degrees at the front wheels, + is right
    std::int32_t wheel_count() const;
    bool wheel_on_ground(std::int32_t wheel) const;
    // Whether the driver's input reaches the truck: the gate is set and active.
    bool input_enabled() const;

    // Back to first gear, wheels straight, engine at idle: for a truck just placed at a start.
    void reset();

    // The engine sound's cap, 0 to 1, which the vehicle's sounds follow.
    float max_engine_sound_volume() const { return max_engine_sound_volume_; }
    // Traced ("engine_sound_max"); the VehicleSounds on the object hear it at once.
    void set_max_engine_sound_volume(float volume);

    // --- scene fields
    // The controls' panel: input counts only while it is active in the hierarchy.
    ObjectRef input_gate;
    // Optional: while it is active in the hierarchy no input counts (the pause panel).
    ObjectRef input_block;
    // Optional objects posed on the wheels, left then right for each axle, front first. Each
    // keeps the turn relative to the truck it has when first posed.
    ObjectList wheels;

    // Layout, metres in the object's space: each axle's z, front first; two wheels per axle.
    ValueList<float> axles;
    float track_width = 2.1f;
    float wheel_height = -0.3f;  // y of the suspension mounts
    float wheel_radius = 0.55f;
    float suspension_rest_length = 0.45f;
    float suspension_travel = 0.3f;
    float suspension_stiffness = 22;        // 1/s^2: force per metre per kg of truck, each wheel
    float suspension_damping = 0.35f;       // fraction of critical damping
    float wheel_grip = 1.1f;                // friction coefficient of the tyres
    float roll_influence = 0.15f;           // < 1 keeps the tall truck from rolling over
    ValueList<std::int32_t> steered_axles;  // indices into axles
    ValueList<std::int32_t> driven_axles;

    // Drivetrain: torque in N m, speeds in km/h, forces in N for the whole truck.
    float engine_torque = 650;
    float idle_rpm = 700;
    float max_rpm = 2600;
    float shift_up_rpm = 2200;
    float shift_down_rpm = 1150;
    ValueList<float> gear_ratios;
    float reverse_ratio = 5;
    float final_drive = 5.5f;
    float top_speed_kmh = 85;
    float reverse_speed_kmh = 18;
    float brake_force = 70000;
    float handbrake_force = 45000;
    // Holding the brake at a standstill selects reverse (then the brake pedal backs up and
    // the throttle goes forward again); off, the brake just holds the truck.
    bool brake_reverses = false;
    // Steering in degrees: the limit narrows from the first to the second at top speed.
    float max_steer_angle = 32;
    float high_speed_steer_angle = 8;
    float steer_speed = 80;  // degrees per second
    // m/s^2; above 0 the limit also keeps the turn the wheels ask for under this sideways
    // pull at the speed, so a key held at speed bends the truck rather than spins it.
    float max_lateral_accel = 0;
    // Keys (KeySteering): the steer, -1 to 1, moves towards a held key at the first rate
    // standing and at the second at top speed (per second), and back to the centre at the third.
    float key_steer_rate = 3;
    float key_steer_rate_top = 3;
    float key_centre_rate = 3;
    // The stability aid, light enough to leave the truck its weight. yaw_damping (1/s) takes
    // away a turn beyond what the wheels ask for (a swing after the wheel comes back, a tail
    // stepping out); past slide_angle degrees of slide the throttle eases off, to a quarter at
    // twice the angle. 0 turns either off.
    float yaw_damping = 0;
    float slide_angle = 0;

    // The wheels' limit in degrees at `speed` m/s (either way).
    float steer_limit(float speed) const;
    // The distance between the steered axles and the others (m), as the steering sees it.
    float wheelbase() const;

  private:
    struct Vehicle;
    bool ensure_vehicle();
    void drop_vehicle();
    // One step of the drivetrain, from the driver's input to the wheels.
    void drive(float dt);
    // The gear for the pedals (backing up after holding the brake at a standstill), and which
    // pedal drives and which brakes in it.
    struct Pedals {
        float drive = 0, brake = 0;
    };
    Pedals choose_gear(float throttle, float brake, float forward, float dt);
    // Shifts up or down on the engine speed the wheels give; the ratio of the gear kept.
    float shift(float wheel_rpm, float speed, float dt);
    // The engine's speed (kept in rpm_) and the drive force at the wheels.
    float engine_force(float pedal, float speed, float wheel_rpm, float ratio, float dt);
    // Turns the front wheels towards the input, less at speed.
    void steer_towards(float steer, float speed, float dt);
    // The stability aid (above); returns the drive pedal it leaves.
    float stabilise(float pedal, float dt);
    void apply_to_wheels(float force, float braking, float pedal, bool handbrake, float dt);
    void pose_wheels();

    std::unique_ptr<Vehicle> vehicle_;
    std::vector<Quat> wheel_mounts_;  // each wheel object's turn on its wheel
    float max_engine_sound_volume_ = 1;
    float rpm_ = 0;
    float load_ = 0;
    float steer_ = 0;
    std::int32_t gear_ = 1;
    float shift_timer_ = 0;
    float stopped_braking_ = 0;  // seconds held on the brake at a standstill
    bool warned_ = false;
};

// Steering by keys or on/off buttons as a driver feels it: while one is held the steer moves
// towards it at a rate that falls with the truck's speed, and let go (or turned the other way)
// it comes back to the centre at its own rate; the rates are the truck's (key_steer_*). The
// desktop's keyboard and the scenario runner's keyboard driver both steer through it.
class KeySteering {
  public:
    // `held`: -1 left, 1 right, 0 neither. Returns the steer for the truck, -1 to 1.
    float update(float held, const CarController& car, float dt);
    float value() const { return steer_; }
    void reset() { steer_ = 0; }

  private:
    float steer_ = 0;
};

}  // namespace snow
