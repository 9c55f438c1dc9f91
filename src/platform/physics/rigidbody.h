// Rigid bodies. A Rigidbody moves its object under gravity, contacts and drag; its shape is
// the BoxColliders on its object and below it. The body is in the world while the component
// is enabled on an active object; leaving (disabling, deactivating, destroying) drops it and
// its velocity.
//
// Scene form: {"type": "Rigidbody", "mass": 9000, "drag": 0.05, "angular_drag": 0.5,
//   "use_gravity": true, "is_kinematic": false, "center_of_mass": [0, -0.5, 0]}
#pragma once

#include <cstdint>

#include "platform/core/component.h"
#include "platform/core/math.h"

namespace snow {

template <class T>
class Schema;
namespace bullet {
struct BodyRec;
}

class Rigidbody : public Component {
  public:
    static constexpr const char* type_name = "Rigidbody";
    static void describe(Schema<Rigidbody>& s);

    void on_enable() override;
    void on_disable() override;

    // Linear drag in 1/s: each step the velocity is multiplied by 1 / (1 + drag * dt).
    float drag() const { return drag_; }
    void set_drag(float drag);  // traced ("drag"), every call
    float angular_drag() const { return angular_drag_; }
    void set_angular_drag(float drag) { angular_drag_ = drag; }

    float mass() const { return mass_; }
    void set_mass(float mass);
    bool is_kinematic() const { return is_kinematic_; }
    // A kinematic body follows its object's transform and pushes others; nothing moves it.
    void set_kinematic(bool kinematic);
    bool use_gravity() const { return use_gravity_; }
    void set_use_gravity(bool use);

    // World-space metres per second (and radians per second about each axis).
    Vec3 velocity() const;
    void set_velocity(const Vec3& v);
    Vec3 angular_velocity() const;
    void set_angular_velocity(const Vec3& w);
    float speed() const { return velocity().length(); }
    // A force in newtons at the centre of mass, for the next step only.
    void add_force(const Vec3& force);
    // Whether the body came to rest and sleeps: nothing moves it until something wakes it (a
    // body coming near, a placement, a velocity or force, a zone appearing around it).
    bool is_sleeping() const;

    // The centre of mass in the object's space (not scaled).
    Vec3 center_of_mass{};

    // Whether the body is in the world: built by the first step after it was enabled on an
    // active object, out again when it leaves.
    bool in_world() const { return world_body_ != nullptr; }
    // Changes each time the world makes a new body for this component.
    std::uint32_t body_generation() const { return body_generation_; }

  private:
    friend class BulletWorld;
    float mass_ = 1;
    float drag_ = 0;
    float angular_drag_ = 0.05f;
    bool use_gravity_ = true;
    bool is_kinematic_ = false;

    bullet::BodyRec* world_body_ = nullptr;  // the world's record while in it
    std::uint32_t body_generation_ = 0;
    Vec3 velocity_{};  // kept while not in the world, applied when it joins
    Vec3 angular_velocity_{};
    // The step a set_velocity made while in the world counts for (the world's steps() + 1
    // then); 0 for none.
    std::uint64_t velocity_set_step_ = 0;
};

}  // namespace snow
