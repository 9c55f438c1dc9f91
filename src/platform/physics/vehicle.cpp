/*
 * Turns the driver's pedals and steering into forces on a Bullet raycast vehicle, then places the
 * wheel objects where that vehicle has its wheels. A fixed step first makes sure a vehicle exists
 * for the current rigid body, then picks the gear and pedals, trims the drive for stability,
 * shifts, works out the engine force, moves the steering and hands the results to Bullet. Gear,
 * steering, engine speed and timers live in the controller, so they outlast a rebuilt vehicle. The
 * frame update only poses wheels and waits for the first vehicle. Key steering is a separate
 * filter that shapes a held key into a steer value using the truck's rates.
 */
#include "platform/physics/vehicle.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <btBulletDynamicsCommon.h>

#include "platform/core/engine.h"
#include "platform/core/schema.h"
#include "platform/physics/bullet_world.h"
#include "platform/physics/physics.h"
#include "platform/physics/rigidbody.h"

namespace snow {

namespace {
constexpr float pi = std::numbers::pi_v<float>;
constexpr float gravity = 9.81f;
// Rolling resistance and engine braking while off the pedals, as a fraction of the weight.
constexpr float coast_resistance = 0.03f;
// Counted down in shift(); without it the gears could change on successive steps while the speed
// hovers near a threshold.
constexpr float shift_pause = 0.8f;    // seconds between gear changes
constexpr float reverse_after = 0.6f;  // seconds on the brake at a standstill
// About 1.1 km/h. Shared by choose_gear(), which allows reverse below it, and shift(), which drops
// back to first.
constexpr float standstill = 0.3f;     // m/s

btVector3 to_bt(const Vec3& v) {
    return {v.x, v.y, v.z};
}
Vec3 from_bt(const btVector3& v) {
    return {v.x(), v.y(), v.z()};
}

// Wheel rays: the chassis, trigger zones and whatever the chassis ignores are not ground.
class WheelRays final : public btVehicleRaycaster {
  public:
    WheelRays(PhysicsWorld& world, const Rigidbody& chassis) : world_(world), chassis_(chassis) {}

    // Bullet calls this for a wheel's suspension ray. The fraction runs from 0 at `from` to 1 at
    // `to`, and Bullet works out the suspension length from it; null means the wheel hangs in the
    // air.
    void* castRay(const btVector3& from, const btVector3& to,
                  btVehicleRaycasterResult& result) override {
        auto hit = world_.raycast(from_bt(from), from_bt(to), &chassis_);
        if (!hit) return nullptr;
        result.m_hitPointInWorld = to_bt(hit->point);
        result.m_hitNormalInWorld = to_bt(hit->normal);
        result.m_distFraction = hit->fraction;
        return hit->object;  // only tested for null
    }

  private:
    PhysicsWorld& world_;
    const Rigidbody& chassis_;
};

// The share of full torque left at an engine speed. With a limit of 2600 the knee is at 2080: 2000
// rpm gives 1, 2340 gives 1 - 0.5 * 260 / 520 = 0.75, and 2600 gives 0.
float torque_curve(float rpm, float max_rpm) {
    // Flat to 80% of the limit, falling to half at the limit; nothing past it.
    if (rpm >= max_rpm) return 0;
    float knee = 0.8f * max_rpm;
    if (rpm <= knee) return 1;
    return 1 - 0.5f * (rpm - knee) / (max_rpm - knee);
}

bool contains(const ValueList<std::int32_t>& list, std::int32_t v) {
    return std::find(list.begin(), list.end(), v) != list.end();
}

// Holds the input as a part of the engine, so one value serves all its trucks, and copies it to
// and from tape frames for recording and replay.
struct DriverInputPart final : EnginePart {
    explicit DriverInputPart(Engine& /*engine*/) {}
    void to_tape(TapeFrame& f) const override {
        f.throttle = input.throttle;
        f.steer = input.steer;
        f.brake = input.brake;
        f.handbrake = input.handbrake;
    }
    void from_tape(const TapeFrame& f) override {
        // Filled in DriverInput's declaration order. Reordering the floats there would still
        // compile but swap the pedals and steering on replay.
        input = {f.throttle, f.steer, f.brake, f.handbrake};
    }
    DriverInput input;
};
}  // namespace

DriverInput& driver_input(Engine& engine) {
    return engine.part<DriverInputPart>().input;
}

// Everything tied to one Bullet body, built and dropped as a whole. `chassis` is borrowed from the
// Rigidbody; the vehicle and its ray caster are owned here.
struct CarController::Vehicle {
    Vehicle(PhysicsWorld& world, const Rigidbody& rb)
        : rays(world, rb), chassis(bullet_body(rb)), generation(rb.body_generation()) {}
    WheelRays rays;
    btRaycastVehicle::btVehicleTuning tuning;
    // Declared after `rays`, so it is destroyed first: btRaycastVehicle keeps a plain pointer to
    // the ray caster and does not own it.
    std::unique_ptr<btRaycastVehicle> vehicle;
    btRigidBody* chassis;
    // The body's generation when this was built. The pointer alone would not show a change if a
    // new body landed at the old address.
    std::uint32_t generation;
    // One entry per wheel, in the order ensure_vehicle() adds them: two in a row for each axle.
    std::vector<bool> steered, driven;
    // Starts at the largest value, which a step count does not reach in practice, so the first
    // pose is not skipped.
    std::uint64_t posed_at_step = ~std::uint64_t{0};  // the world's steps() at the last pose
};

// The strings are the names scene files use, so renaming one breaks the scenes that set it.
void CarController::describe(Schema<CarController>& s) {
    s.field("input_gate", &CarController::input_gate);
    s.field("input_block", &CarController::input_block);
    s.field("max_engine_sound_volume", &CarController::max_engine_sound_volume_);
    s.field("wheels", &CarController::wheels);
    s.field("axles", &CarController::axles);
    s.field("track_width", &CarController::track_width);
    s.field("wheel_height", &CarController::wheel_height);
    s.field("wheel_radius", &CarController::wheel_radius);
    s.field("suspension_rest_length", &CarController::suspension_rest_length);
    s.field("suspension_travel", &CarController::suspension_travel);
    s.field("suspension_stiffness", &CarController::suspension_stiffness);
    s.field("suspension_damping", &CarController::suspension_damping);
    s.field("wheel_grip", &CarController::wheel_grip);
    s.field("roll_influence", &CarController::roll_influence);
    s.field("steered_axles", &CarController::steered_axles);
    s.field("driven_axles", &CarController::driven_axles);
    s.field("engine_torque", &CarController::engine_torque);
    s.field("idle_rpm", &CarController::idle_rpm);
    s.field("max_rpm", &CarController::max_rpm);
    s.field("shift_up_rpm", &CarController::shift_up_rpm);
    s.field("shift_down_rpm", &CarController::shift_down_rpm);
    s.field("gear_ratios", &CarController::gear_ratios);
    s.field("reverse_ratio", &CarController::reverse_ratio);
    s.field("final_drive", &CarController::final_drive);
    s.field("top_speed_kmh", &CarController::top_speed_kmh);
    s.field("reverse_speed_kmh", &CarController::reverse_speed_kmh);
    s.field("brake_force", &CarController::brake_force);
    s.field("handbrake_force", &CarController::handbrake_force);
    s.field("brake_reverses", &CarController::brake_reverses);
    s.field("max_steer_angle", &CarController::max_steer_angle);
    s.field("high_speed_steer_angle", &CarController::high_speed_steer_angle);
    s.field("steer_speed", &CarController::steer_speed);
    s.field("max_lateral_accel", &CarController::max_lateral_accel);
    s.field("key_steer_rate", &CarController::key_steer_rate);
    s.field("key_steer_rate_top", &CarController::key_steer_rate_top);
    s.field("key_centre_rate", &CarController::key_centre_rate);
    s.field("yaw_damping", &CarController::yaw_damping);
    s.field("slide_angle", &CarController::slide_angle);
    s.op("reset", &CarController::reset);
}

// The lists get their defaults here; the plain fields have theirs in the class. Axle indices count
// from 0 in the order of `axles`, so axle 0 at z = 2.6 steers.
CarController::CarController() {
    // A heavy six-wheeler: steering front axle, all three driven (snow), five gears.
    axles.items = {2.6f, -1.0f, -2.4f};
    steered_axles.items = {0};
    driven_axles.items = {0, 1, 2};
    gear_ratios.items = {5.2f, 3.3f, 2.2f, 1.5f, 1.0f};
}

// Defined here because the unique_ptr needs the full Vehicle type, which the header only declares.
CarController::~CarController() = default;

// The two references fail in opposite ways: a missing gate shuts input off, while a missing block
// lets it through.
bool CarController::input_enabled() const {
    GameObject* gate = input_gate.get();
    if (!gate || !gate->active_in_hierarchy()) return false;
    GameObject* block = input_block.get();
    return !block || !block->active_in_hierarchy();
}

float CarController::forward_speed() const {
    auto* rb = game_object().find<Rigidbody>();
    if (!rb) return 0;
    return rb->velocity().dot(game_object().rotation().rotate({0, 0, 1}));
}

float CarController::speed_kmh() const {
    // What the speedometer shows: along the heading. The springs' push, which the step's
    // gravity takes back, stays out of it.
    return std::fabs(forward_speed()) * 3.6f;
}

std::int32_t CarController::wheel_count() const {
    return vehicle_ ? vehicle_->vehicle->getNumWheels() : 0;
}

// The contact comes from Bullet's latest suspension ray. Wheels go left then right by axle, so 0
// is front left and 3 is the second axle's right. An index out of range, or no vehicle yet, reads
// as not touching.
bool CarController::wheel_on_ground(std::int32_t wheel) const {
    if (!vehicle_ || wheel < 0 || wheel >= vehicle_->vehicle->getNumWheels()) return false;
    return vehicle_->vehicle->getWheelInfo(wheel).m_raycastInfo.m_isInContact;
}

void CarController::set_max_engine_sound_volume(float volume) {
    // Stored before the sounds are told, since they get the controller itself and read the cap
    // from it.
    max_engine_sound_volume_ = std::clamp(volume, 0.0f, 1.0f);
    if (auto* trace = engine().trace())
        trace->event("engine_sound_max", {{"value", max_engine_sound_volume_}});
    if (auto* sounds = game_object().find<VehicleSounds>();
        sounds && sounds->is_active_and_enabled())
        sounds->sound_cap_changed(*this);
}

void CarController::on_disable() {
    drop_vehicle();
}

// Works with or without a vehicle: the controller's own state is set first, and the wheels are
// straightened only if they exist.
void CarController::reset() {
    gear_ = 1;
    steer_ = 0;
    rpm_ = idle_rpm;
    shift_timer_ = 0;
    stopped_braking_ = 0;
    if (!vehicle_) return;
    for (int i = 0; i < vehicle_->vehicle->getNumWheels(); ++i) {
        vehicle_->vehicle->setSteeringValue(0, i);
        vehicle_->vehicle->applyEngineForce(0, i);
    }
    vehicle_->posed_at_step = ~std::uint64_t{0};  // straight wheels show at once
}

// The action leaves the world before it is destroyed, because the world would otherwise step a
// dead vehicle. Does nothing when there is none, so callers need not check.
void CarController::drop_vehicle() {
    if (!vehicle_) return;
    bullet_world(engine().physics()).remove_action(*vehicle_->vehicle);
    vehicle_.reset();
}

// Returns true only with a vehicle that matches the current body. Layout, suspension and grip are
// copied into Bullet when it is built, so changing those fields later has no effect until the next
// rebuild.
bool CarController::ensure_vehicle() {
    auto* rb = game_object().find<Rigidbody>();
    if (!rb) {
        // Logged once per controller; fixed_update() would otherwise repeat it on every step.
        if (!warned_)
            engine().log().error("[vehicle] " + game_object().path() +
                                 ": a CarController needs a Rigidbody on its object");
        warned_ = true;
        drop_vehicle();
        return false;
    }
    btRigidBody* chassis = bullet_body(*rb);
    // Comes before the null test below, so a vehicle whose body has gone is dropped too.
    if (vehicle_ && (vehicle_->chassis != chassis || vehicle_->generation != rb->body_generation()))
        drop_vehicle();
    if (!chassis) return false;
    if (vehicle_) return true;

    PhysicsWorld& world = engine().physics();
    auto v = std::make_unique<Vehicle>(world, *rb);
    auto& t = v->tuning;
    t.m_suspensionStiffness = suspension_stiffness;
    // Critical damping for a spring of this stiffness per unit mass. With stiffness 22 it is 2 *
    // sqrt(22) = 9.38, so a fraction of 0.35 gives 3.28 in compression and 4.27 in rebound.
    float critical = 2 * std::sqrt(std::max(suspension_stiffness, 0.0f));
    t.m_suspensionCompression = suspension_damping * critical;
    t.m_suspensionDamping = suspension_damping * critical * 1.3f;
    // Bullet takes the travel in centimetres: 0.3 m becomes 30.
    t.m_maxSuspensionTravelCm = suspension_travel * 100;
    t.m_frictionSlip = wheel_grip;
    // Bullet's default (6000 N) would leave a heavy truck sitting on its chassis: one wheel
    // may carry the whole truck over a bump.
    t.m_maxSuspensionForce = std::max(rb->mass(), 1.0f) * gravity * 2;
    v->vehicle = std::make_unique<btRaycastVehicle>(t, chassis, &v->rays);
    // Right, up and forward as axis indices: x, y, z. This must agree with the ray and axle
    // directions below and with the axes stabilise() reads.
    v->vehicle->setCoordinateSystem(0, 1, 2);
    for (std::size_t a = 0; a < axles.size(); ++a) {
        auto axle = static_cast<std::int32_t>(a);
        bool steered = contains(steered_axles, axle);
        for (float side : {-0.5f, 0.5f}) {
            // Bullet measures from the centre of mass, the fields from the object's origin. With a
            // track of 2.1 and a centre of mass at y = -0.5, the front left mount (-1.05, -0.3,
            // 2.6) becomes (-1.05, 0.2, 2.6).
            Vec3 mount =
                Vec3{side * track_width, wheel_height, axles.at(axle)} - rb->center_of_mass;
            // The ray points down and the axle along -x. Bullet turns a wheel by minus its
            // rotation about the axle, which is why pose_wheels() spins it by plus the rotation
            // about +x.
            btWheelInfo& w =
                v->vehicle->addWheel(to_bt(mount), btVector3(0, -1, 0), btVector3(-1, 0, 0),
                                     suspension_rest_length, wheel_radius, t, steered);
            w.m_rollInfluence = roll_influence;
            v->steered.push_back(steered);
            v->driven.push_back(contains(driven_axles, axle));
        }
    }
    v->vehicle->resetSuspension();
    chassis->forceActivationState(DISABLE_DEACTIVATION);
    // Added only once all wheels are in place, so the world never steps a half-built vehicle.
    bullet_world(world).add_action(*rb, *v->vehicle);
    vehicle_ = std::move(v);
    return true;
}

void CarController::fixed_update() {
    if (!ensure_vehicle()) return;
    drive(static_cast<float>(engine().time().fixed_delta_time));
}

// The order matters: the gear decides which pedal drives, the stability aid trims that pedal
// before load and force use it, and the ratio must be known before the force. stabilise() sees the
// steering of the previous step, as steer_towards() runs later.
void CarController::drive(float dt) {
    // The truck never sleeps: input may come at any moment.
    if (vehicle_->chassis->getActivationState() != DISABLE_DEACTIVATION)
        vehicle_->chassis->forceActivationState(DISABLE_DEACTIVATION);

    // With input off the truck gets released pedals and centred steering, not the last values, so
    // it coasts.
    const DriverInput in = input_enabled() ? driver_input(engine()) : DriverInput{};
    const float throttle = std::clamp(in.throttle, 0.0f, 1.0f);
    const float brake = std::clamp(in.brake, 0.0f, 1.0f);
    const float steer = std::clamp(in.steer, -1.0f, 1.0f);
    const float fwd = forward_speed();
    const float speed = std::fabs(fwd);

    Pedals pedals = choose_gear(throttle, brake, fwd, dt);
    pedals.drive = stabilise(pedals.drive, dt);
    // Closes a share of the gap each step: 8% at dt = 0.02. The min keeps a long step from
    // overshooting.
    load_ += (pedals.drive - load_) * std::min(1.0f, 4 * dt);
    // Taken from the speed along the heading, not from the wheels' spin, so wheelspin does not
    // make the gearbox shift. At 10 m/s on a 0.55 m wheel it is about 174 rpm.
    const float wheel_rpm = speed / std::max(wheel_radius, 0.05f) * 60 / (2 * pi);
    const float ratio = shift(wheel_rpm, speed, dt);
    const float force = engine_force(pedals.drive, speed, wheel_rpm, ratio, dt);
    steer_towards(steer, speed, dt);
    apply_to_wheels(force, pedals.brake, pedals.drive, in.handbrake, dt);
}

CarController::Pedals CarController::choose_gear(float throttle, float brake, float forward,
                                                 float dt) {
    const float speed = std::fabs(forward);
    // Holding the brake at a standstill may back up; the throttle drives forward again.
    if (gear_ > 0) {
        // A single step that breaks any of these conditions restarts the count, so short dabs on
        // the brake do not add up to reverse.
        bool holding = brake_reverses && brake > 0.1f && throttle < 0.05f && speed < standstill;
        stopped_braking_ = holding ? stopped_braking_ + dt : 0;
        if (stopped_braking_ > reverse_after) {
            gear_ = -1;
            stopped_braking_ = 0;
        }
    } else if (throttle > 0.1f && forward > -standstill) {
        gear_ = 1;
    }
    // In reverse the pedals trade places: the brake drives and the throttle brakes.
    Pedals p{gear_ > 0 ? throttle : brake, gear_ > 0 ? brake : throttle};
    if (p.brake > 0.05f) p.drive = 0;  // Bullet brakes only wheels without drive
    return p;
}

float CarController::shift(float wheel_rpm, float speed, float dt) {
    // A truck brought to a stop (or placed at a start) pulls away in first, not in fourth.
    if (gear_ > 1 && speed < standstill) gear_ = 1;
    const auto gears = static_cast<std::int32_t>(gear_ratios.size());
    // Gears count from 1, the list from 0. A gear beyond the list takes the last ratio, and an
    // empty list gives 1.
    auto ratio_of = [&](std::int32_t g) {
        if (g < 0) return reverse_ratio;
        return gears > 0 ? gear_ratios.at(std::min(g, gears) - 1) : 1.0f;
    };
    shift_timer_ -= dt;
    if (gear_ > 0 && shift_timer_ <= 0) {
        // The thresholds must lie wide enough apart that a shift does not undo itself. Going from
        // second to third at 2200 rpm leaves 2200 * 2.2 / 3.3 = 1467, above the 1150 that would
        // shift down again.
        float from_wheels = wheel_rpm * ratio_of(gear_) * final_drive;
        if (from_wheels > shift_up_rpm && gear_ < gears) {
            ++gear_;
            shift_timer_ = shift_pause;
        } else if (from_wheels < shift_down_rpm && gear_ > 1) {
            --gear_;
            shift_timer_ = shift_pause;
        }
    }
    return ratio_of(gear_);
}

float CarController::engine_force(float pedal, float speed, float wheel_rpm, float ratio,
                                  float dt) {
    float engine_rpm = wheel_rpm * ratio * final_drive;
    // In the lowest gears the clutch slips: the engine revs with the pedal at walking pace.
    if (gear_ == 1 || gear_ == -1)
        engine_rpm = std::max(engine_rpm, idle_rpm + pedal * (shift_up_rpm - idle_rpm) * 0.6f);
    engine_rpm = std::max(engine_rpm, idle_rpm);
    // Only the reported rpm_ is eased; the force below uses the unsmoothed engine speed.
    rpm_ += (engine_rpm - rpm_) * std::min(1.0f, 12 * dt);

    // Torque at the wheels divided by their radius. Full pedal in first gives 650 * 5.2 * 5.5 /
    // 0.55 = 33800 N for the whole truck.
    float force = pedal * engine_torque * torque_curve(engine_rpm, max_rpm) * ratio * final_drive /
                  std::max(wheel_radius, 0.05f);
    const float limit = (gear_ > 0 ? top_speed_kmh : reverse_speed_kmh) / 3.6f;
    // Fades the drive over the last 5% below the limit. With 85 km/h it starts at 80.75, and at 83
    // about 0.47 of the force is left.
    force *= std::clamp((limit - speed) / (0.05f * limit), 0.0f, 1.0f);  // the governor
    return gear_ < 0 ? -force : force;
}

// The mean z of the steered axles less that of the others: 2.6 - (-1.0 - 2.4) / 2 = 4.3 m by
// default. If either group is empty it is 4, and it never falls below 0.5, since stabilise()
// divides by it.
float CarController::wheelbase() const {
    float front = 0, rear = 0;
    int fronts = 0, rears = 0;
    for (std::size_t a = 0; a < axles.size(); ++a) {
        bool steered = contains(steered_axles, static_cast<std::int32_t>(a));
        (steered ? front : rear) += axles.items[a];
        ++(steered ? fronts : rears);
    }
    if (!fronts || !rears) return 4;
    return std::max(front / static_cast<float>(fronts) - rear / static_cast<float>(rears), 0.5f);
}

float CarController::steer_limit(float speed) const {
    speed = std::fabs(speed);
    const float frac = std::clamp(speed / std::max(top_speed_kmh / 3.6f, 0.1f), 0.0f, 1.0f);
    // Narrows in a straight line with speed: from 32 to 8 degrees, half of top speed allows 20.
    float limit = max_steer_angle + (high_speed_steer_angle - max_steer_angle) * frac;
    if (max_lateral_accel > 0 && speed > 0.1f) {
        // The wheels' own turn: a radius of wheelbase / tan(angle), so v^2 tan(angle) / L.
        const float held = std::atan(max_lateral_accel * wheelbase() / (speed * speed)) * 180 / pi;
        limit = std::min(limit, held);
    }
    return limit;
}

// Acts in two separate ways: it changes the body's spin directly, and it returns a reduced pedal
// for the slide.
float CarController::stabilise(float pedal, float dt) {
    btRigidBody& body = *vehicle_->chassis;
    const btVector3 up = body.getWorldTransform().getBasis().getColumn(1);
    const btVector3 ahead = body.getWorldTransform().getBasis().getColumn(2);
    const btVector3 v = body.getLinearVelocity();
    const float forward = v.dot(ahead);
    if (yaw_damping > 0) {
        const btVector3 spin = body.getAngularVelocity();
        const float yaw = spin.dot(up);
        // The yaw rate the wheels' angle would give, positive to the right like steer_. At 10 m/s
        // and 10 degrees on 4.3 m it is about 0.41 rad/s.
        const float wanted = forward * std::tan(steer_ * pi / 180) / wheelbase();
        // Only the turn beyond the wheels': the truck's own cornering stays as it is.
        float excess = 0;
        // Spin against the wanted turn counts in full. With 0.41 wanted, a yaw of 0.6 has an
        // excess of 0.19, while -0.2 is all excess.
        if (yaw * wanted < 0)
            excess = yaw;
        else if (std::fabs(yaw) > std::fabs(wanted))
            excess = yaw - wanted;
        // Only the part about the truck's up axis is changed, so pitch and roll stay. The min
        // stops a long step from reversing the spin.
        if (excess != 0)
            body.setAngularVelocity(spin - up * (excess * std::min(1.0f, yaw_damping * dt)));
    }
    // Below 2 m/s a slight sideways drift would already read as a large angle and choke the
    // throttle when pulling away.
    if (slide_angle > 0 && std::fabs(forward) > 2) {
        const btVector3 flat = v - up * v.dot(up);
        const float sideways =
            std::fabs(flat.dot(body.getWorldTransform().getBasis().getColumn(0)));
        const float slide = std::atan2(sideways, std::fabs(forward)) * 180 / pi;
        // With a slide_angle of 12, a slide of 18 degrees leaves 0.625 of the pedal, and 24 or
        // more leaves 0.25.
        pedal *= std::clamp(1 - 0.75f * (slide - slide_angle) / slide_angle, 0.25f, 1.0f);
    }
    return pedal;
}

void CarController::steer_towards(float steer, float speed, float dt) {
    const float target = steer * steer_limit(speed);
    // Easing off runs half as fast again: at 80 degrees per second and dt = 0.02 the wheels turn
    // out by 1.6 degrees a step and come back by 2.4. The clamp lands on the target without
    // overshooting.
    const float rate = steer_speed * dt * (std::fabs(target) < std::fabs(steer_) ? 1.5f : 1.0f);
    steer_ += std::clamp(target - steer_, -rate, rate);
}

void CarController::apply_to_wheels(float force, float braking, float pedal, bool handbrake,
                                    float dt) {
    btRaycastVehicle& v = *vehicle_->vehicle;
    const int n = v.getNumWheels();
    // Drive is split over the driven wheels, the pedal brake over all of them, and the handbrake
    // over the unsteered ones.
    const int driven =
        static_cast<int>(std::count(vehicle_->driven.begin(), vehicle_->driven.end(), true));
    const int rear =
        static_cast<int>(std::count(vehicle_->steered.begin(), vehicle_->steered.end(), false));
    // The floor on the inverse mass avoids dividing by zero for a body of infinite mass.
    const float mass = 1 / std::max(vehicle_->chassis->getInvMass(), 1e-6f);
    const float coast = pedal < 0.01f ? coast_resistance * mass * gravity : 0;
    for (int i = 0; i < n; ++i) {
        auto wheel = static_cast<std::size_t>(i);
        bool held = handbrake && !vehicle_->steered[wheel] && rear > 0;
        // A handbraked wheel gets no drive, or Bullet would ignore its brake. The split below
        // still counts it, so its share of the force is lost rather than moved to the other
        // wheels.
        bool drives = vehicle_->driven[wheel] && driven > 0 && !held;
        v.applyEngineForce(drives ? force / static_cast<float>(driven) : 0, i);
        // A full pedal of 70000 N over six wheels is about 11667 N each, or an impulse of 233 at
        // dt = 0.02.
        float brake_n = (braking * brake_force + coast) / static_cast<float>(n);
        if (held) brake_n += handbrake_force / static_cast<float>(rear);
        // Bullet takes the brake as the largest impulse per step.
        v.setBrake(brake_n * dt, i);
        v.setSteeringValue(vehicle_->steered[wheel] ? steer_ * pi / 180 : 0, i);
    }
}

void CarController::update() {
    if (vehicle_) pose_wheels();
}

void CarController::pose_wheels() {
    btRaycastVehicle& v = *vehicle_->vehicle;
    const Quat chassis = game_object().rotation();
    // Each wheel object keeps the turn it has in the scene (a cylinder laid on its side)
    // relative to the wheel; taken once, before the first pose.
    if (wheel_mounts_.size() != wheels.size()) {
        wheel_mounts_.clear();
        // An empty reference still takes a slot, so mounts, wheel objects and Bullet's wheels
        // share one index.
        for (const ObjectRef& w : wheels)
            wheel_mounts_.push_back(w ? chassis.inverse() * w->rotation() : Quat{});
    }
    // The wheels stand as they did until the next step (or reset) changes them.
    const std::uint64_t step = engine().physics().steps();
    if (vehicle_->posed_at_step == step) return;
    vehicle_->posed_at_step = step;
    // Where Bullet's own wheel transform puts each wheel (worked out here at about half the
    // cost, the same to the rounding): down the suspension from its mount, turned by the
    // steering about the chassis' up axis, then by its spin about the axle (the chassis' x).
    const btTransform& frame = vehicle_->chassis->getCenterOfMassTransform();
    const btQuaternion turn = frame.getRotation();
    const Quat body{turn.x(), turn.y(), turn.z(), turn.w()};
    // Stops at the shorter of the two lists, so a scene may pose fewer wheels than the truck has.
    for (std::size_t i = 0; i < wheels.size() && static_cast<int>(i) < v.getNumWheels(); ++i) {
        GameObject* w = wheels.items[i].get();
        if (!w) continue;
        const btWheelInfo& info = v.getWheelInfo(static_cast<int>(i));
        btVector3 at = frame * (info.m_chassisConnectionPointCS +
                                info.m_wheelDirectionCS * info.m_raycastInfo.m_suspensionLength);
        // Halved because a quaternion holds the sine and cosine of half the angle.
        float steer = info.m_steering * 0.5f, spin = info.m_rotation * 0.5f;
        Quat wheel = body * Quat{0, std::sin(steer), 0, std::cos(steer)} *
                     Quat{std::sin(spin), 0, 0, std::cos(spin)};
        w->set_position(from_bt(at));
        w->set_rotation(wheel * wheel_mounts_[i]);
    }
}

// ---------------------------------------------------------------- steering by keys

float KeySteering::update(float held, const CarController& car, float dt) {
    held = std::clamp(held, -1.0f, 1.0f);
    const float top = std::max(car.top_speed_kmh, 1.0f);
    const float frac = std::clamp(car.speed_kmh() / top, 0.0f, 1.0f);
    // Blends the two rates by speed: from 3 standing to 1 at top speed, half of top speed gives 2
    // per second.
    const float towards = car.key_steer_rate + (car.key_steer_rate_top - car.key_steer_rate) * frac;
    // Held against the turn the wheel first comes back as if let go, then turns on.
    const bool returning = held == 0 || held * steer_ < 0;
    const float target = returning ? 0.0f : held;
    const float rate = std::max(returning ? car.key_centre_rate : towards, 0.0f) * dt;
    steer_ += std::clamp(target - steer_, -rate, rate);
    // The clamp lands exactly on 0, so this test catches the step that reaches the centre and
    // starts the new turn in it. From 0.05 with left held, rates of 3 and dt = 0.02, the steer
    // goes to 0 and then to -0.06 in one call.
    if (returning && held != 0 && steer_ == 0)
        steer_ = std::clamp(held * towards * dt, -1.0f, 1.0f);
    return steer_;
}

}  // namespace snow
