#include "platform/physics/rigidbody.h"

#include <btBulletDynamicsCommon.h>

#include "platform/core/engine.h"
#include "platform/core/schema.h"
#include "platform/physics/physics.h"

namespace snow {

namespace {
btVector3 to_bt(const Vec3& v) {
    return {v.x, v.y, v.z};
}
Vec3 from_bt(const btVector3& v) {
    return {v.x(), v.y(), v.z()};
}
}  // namespace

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

void Rigidbody::set_drag(float drag) {
    if (auto* trace = engine().trace())
        trace->event("drag", {{"obj", game_object().path()}, {"value", drag}});
    drag_ = drag;
}

void Rigidbody::set_mass(float mass) {
    if (mass == mass_) return;
    mass_ = mass;
    if (body_) engine().physics().body_changed(*this);
}

void Rigidbody::set_kinematic(bool kinematic) {
    if (kinematic == is_kinematic_) return;
    is_kinematic_ = kinematic;
    if (body_) engine().physics().body_changed(*this);
}

void Rigidbody::set_use_gravity(bool use) {
    if (use == use_gravity_) return;
    use_gravity_ = use;
    if (body_) engine().physics().body_changed(*this);
}

Vec3 Rigidbody::velocity() const {
    return body_ ? from_bt(body_->getLinearVelocity()) : velocity_;
}

void Rigidbody::set_velocity(const Vec3& v) {
    velocity_ = v;
    if (!body_) return;
    velocity_set_step_ = engine().physics().steps() + 1;
    body_->setLinearVelocity(to_bt(v));
    body_->activate(true);
    engine().physics().wake_body(*this);
}

bool Rigidbody::velocity_set() const {
    return body_ && velocity_set_step_ == engine().physics().steps() + 1;
}

Vec3 Rigidbody::angular_velocity() const {
    return body_ ? from_bt(body_->getAngularVelocity()) : angular_velocity_;
}

void Rigidbody::set_angular_velocity(const Vec3& w) {
    angular_velocity_ = w;
    if (!body_) return;
    velocity_set_step_ = engine().physics().steps() + 1;
    body_->setAngularVelocity(to_bt(w));
    body_->activate(true);
    engine().physics().wake_body(*this);
}

bool Rigidbody::is_sleeping() const {
    return body_ && !body_->isActive();
}

void Rigidbody::add_force(const Vec3& force) {
    if (!body_ || is_kinematic_) return;
    body_->applyCentralForce(to_bt(force));
    body_->activate(true);
    engine().physics().wake_body(*this);
}

}  // namespace snow
