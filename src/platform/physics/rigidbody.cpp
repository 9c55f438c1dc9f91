/*
 * Ties the component to its Bullet body: enabling and disabling add it to and remove it from the
 * physics world. Settings live in the component's own fields, and the mass, kinematic and gravity
 * setters report a change only while a world record exists. Velocities are read from Bullet when
 * there is a body, otherwise from the stored copy.
 */
#include "platform/physics/rigidbody.h"

#include "platform/core/schema.h"
#include "platform/physics/bullet_world.h"

namespace snow {

using bullet::from_bt;
using bullet::to_bt;

void Rigidbody::describe(Schema<Rigidbody>& s) {
    s.field("mass", &Rigidbody::mass_);
    s.field("drag", &Rigidbody::drag_);
    s.field("angular_drag", &Rigidbody::angular_drag_);
    s.field("use_gravity", &Rigidbody::use_gravity_);
    s.field("is_kinematic", &Rigidbody::is_kinematic_);
    s.field("center_of_mass", &Rigidbody::center_of_mass);
}

void Rigidbody::on_enable() {
    engine().physics().add_body(*this);
}

void Rigidbody::on_disable() {
    engine().physics().remove_body(*this);
}

// An early return for an equal value, as in set_mass, would lose trace events.
void Rigidbody::set_drag(float drag) {
    if (auto* trace = engine().trace())
        trace->event("drag", {{"obj", game_object().path()}, {"value", drag}});
    drag_ = drag;
}

void Rigidbody::set_mass(float mass) {
    if (mass == mass_) return;
    mass_ = mass;
    if (world_body_) engine().physics().body_changed(*this);
}

void Rigidbody::set_kinematic(bool kinematic) {
    if (kinematic == is_kinematic_) return;
    is_kinematic_ = kinematic;
    if (world_body_) engine().physics().body_changed(*this);
}

void Rigidbody::set_use_gravity(bool use) {
    if (use == use_gravity_) return;
    use_gravity_ = use;
    if (world_body_) engine().physics().body_changed(*this);
}

Vec3 Rigidbody::velocity() const {
    const btRigidBody* body = bullet_body(*this);
    return body ? from_bt(body->getLinearVelocity()) : velocity_;
}

void Rigidbody::set_velocity(const Vec3& v) {
    velocity_ = v;
    btRigidBody* body = bullet_body(*this);
    if (!body) return;
    // With steps() at 41 this stores 42; at 0 it stores 1, which stays distinct from the 0 for
    // none.
    velocity_set_step_ = engine().physics().steps() + 1;
    body->setLinearVelocity(to_bt(v));
    // Bullet does not wake a body when its velocity is set, so a sleeping one would stay put.
    body->activate(true);
}

Vec3 Rigidbody::angular_velocity() const {
    const btRigidBody* body = bullet_body(*this);
    return body ? from_bt(body->getAngularVelocity()) : angular_velocity_;
}

void Rigidbody::set_angular_velocity(const Vec3& w) {
    angular_velocity_ = w;
    btRigidBody* body = bullet_body(*this);
    if (!body) return;
    velocity_set_step_ = engine().physics().steps() + 1;
    body->setAngularVelocity(to_bt(w));
    body->activate(true);
}

bool Rigidbody::is_sleeping() const {
    const btRigidBody* body = bullet_body(*this);
    return body && !body->isActive();
}

void Rigidbody::add_force(const Vec3& force) {
    btRigidBody* body = bullet_body(*this);
    // Unlike a velocity, a force given without a body is dropped, not kept.
    if (!body || is_kinematic_) return;
    body->applyCentralForce(to_bt(force));
    body->activate(true);
}

}  // namespace snow
