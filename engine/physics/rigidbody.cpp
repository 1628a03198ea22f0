/*
 * Holds a body's settings as fields and forwards changes to its counterpart in the physics scene.
 * That counterpart exists only while _id is set, between OnEnable and OnDisable. Without it,
 * setters for settings change just the fields, which PhysicsWorld::EnsureBody reads when it makes
 * the body, while velocities, forces and sleep calls have no effect.
 */
#include "engine/physics/rigidbody.h"

#include "engine/physics/physics_world.h"
#include "engine/scene/game_object.h"
#include "engine/scene/world.h"

namespace wyrm {

void Rigidbody::OnEnable() { PhysicsWorld::Install(world()).Add(*this); }

void Rigidbody::OnDisable() {
  if (PhysicsWorld* p = PhysicsWorld::Find(world())) p->Remove(*this);
}

// Null before enabling, after a failed creation and once the service has gone, so each caller
// tests the result.
PhysicsScene* Rigidbody::scene() const {
  if (!_id) return nullptr;
  PhysicsWorld* p = PhysicsWorld::Find(world());
  return p ? &p->scene() : nullptr;
}

// Hands the scene's verdict back so that callers can decide whether to keep the value.
bool Rigidbody::Check(bool accepted, const char* what) const {
  if (!accepted)
    const_cast<Rigidbody*>(this)->log().Error("physics: Rigidbody on '{}': {} was given a non-finite or out-of-range value; ignored",
                                              gameObject().path(), what);
  return accepted;
}

void Rigidbody::SetKinematic(bool kinematic) {
  isKinematic = kinematic;
  if (PhysicsScene* s = scene()) {
    // Start from where the transform is now, not where the last step left it.
    if (transform().version() != _version) {
      s->SetBodyPose(_id, transform().position(), transform().rotation());
      // Keeps the next SyncPose from sending the same pose a second time.
      _version = transform().version();
    }
    s->SetKinematic(_id, kinematic);
  }
}

void Rigidbody::SetUseGravity(bool gravity) {
  useGravity = gravity;
  if (PhysicsScene* s = scene()) s->SetUseGravity(_id, gravity);
}

void Rigidbody::SetMass(float m) {
  if (PhysicsScene* s = scene()) {
    // The field follows only an accepted value, so it keeps matching the scene. Without a body the
    // test below takes over, and SetMass(0) leaves the old mass.
    if (Check(s->SetMass(_id, m), "SetMass")) mass = m;
  } else if (std::isfinite(m) && m > 0) {
    mass = m;
  }
}

void Rigidbody::SetDrag(float linear, float angular) {
  if (PhysicsScene* s = scene()) {
    if (!Check(s->SetDrag(_id, linear, angular), "SetDrag")) return;
  }
  drag = linear;
  angularDrag = angular;
}

Vec3 Rigidbody::velocity() const {
  PhysicsScene* s = scene();
  return s ? s->velocity(_id) : Vec3(0);
}
void Rigidbody::SetVelocity(Vec3 v) {
  // On a kinematic body the call is dropped silently, without the log entry a rejected value gets.
  if (PhysicsScene* s = scene(); s && !isKinematic) Check(s->SetVelocity(_id, v), "SetVelocity");
}
Vec3 Rigidbody::angularVelocity() const {
  PhysicsScene* s = scene();
  return s ? s->angularVelocity(_id) : Vec3(0);
}
void Rigidbody::SetAngularVelocity(Vec3 w) {
  if (PhysicsScene* s = scene(); s && !isKinematic) Check(s->SetAngularVelocity(_id, w), "SetAngularVelocity");
}
void Rigidbody::AddForce(Vec3 force, ForceMode mode) {
  if (PhysicsScene* s = scene()) Check(s->AddForce(_id, force, mode), "AddForce");
}
void Rigidbody::AddTorque(Vec3 torque, ForceMode mode) {
  if (PhysicsScene* s = scene()) Check(s->AddTorque(_id, torque, mode), "AddTorque");
}
void Rigidbody::AddExplosionForce(float force, Vec3 center, float radius, float upwardsModifier, ForceMode mode) {
  if (PhysicsScene* s = scene()) Check(s->AddExplosionForce(_id, force, center, radius, upwardsModifier, mode), "AddExplosionForce");
}
void Rigidbody::Sleep() {
  if (PhysicsScene* s = scene()) s->Sleep(_id);
}
void Rigidbody::WakeUp() {
  if (PhysicsScene* s = scene()) s->WakeUp(_id);
}
bool Rigidbody::IsSleeping() const {
  PhysicsScene* s = scene();
  // A body without a scene counterpart counts as awake.
  return s && s->isSleeping(_id);
}

}  // namespace wyrm
