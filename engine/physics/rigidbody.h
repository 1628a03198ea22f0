// Rigidbody: makes the colliders on its object and below it one moving body.
// Dynamic bodies write their pose back to the transform once per fixed step;
// kinematic bodies follow their transform and push dynamic ones.
#pragma once

#include "engine/physics/physics_scene.h"
#include "engine/scene/behaviour.h"

namespace wyrm {

class PhysicsWorld;

class Rigidbody : public Behaviour {
  WYRM_BEHAVIOUR(Rigidbody, Behaviour)

 public:
  void Fields(FieldVisitor& v) override {
    v.Field("mass", mass, 1.f);
    v.Field("drag", drag, 0.f);
    v.Field("angularDrag", angularDrag, 0.05f);
    v.Field("useGravity", useGravity, true);
    v.Field("isKinematic", isKinematic, false);
  }
  void OnEnable() override;
  void OnDisable() override;

  bool kinematic() const { return isKinematic; }
  /// A body let go (made dynamic) starts at rest.
  void SetKinematic(bool kinematic);
  void SetUseGravity(bool gravity);
  void SetMass(float m);
  void SetDrag(float linear, float angular);

  Vec3 velocity() const;
  void SetVelocity(Vec3 v);
  Vec3 angularVelocity() const;
  void SetAngularVelocity(Vec3 w);
  void AddForce(Vec3 force, ForceMode mode = ForceMode::Force);
  void AddTorque(Vec3 torque, ForceMode mode = ForceMode::Force);
  void AddExplosionForce(float force, Vec3 center, float radius, float upwardsModifier = 0,
                         ForceMode mode = ForceMode::Force);
  void Sleep();
  void WakeUp();
  bool IsSleeping() const;
  BodyId id() const { return _id; }

  float mass = 1;
  float drag = 0;
  float angularDrag = 0.05f;
  bool useGravity = true;
  bool isKinematic = false;

 private:
  friend class PhysicsWorld;
  PhysicsScene* scene() const;
  bool Check(bool accepted, const char* what) const;
  BodyId _id;
  uint32_t _version = 0;
  size_t _slot = 0;
};

}  // namespace wyrm
