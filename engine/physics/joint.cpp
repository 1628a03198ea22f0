/*
 * Hands joints to the world's PhysicsWorld while they are enabled and describes their type and
 * limits to it. Enabling only registers the joint; FillDesc supplies the limits later, when
 * PhysicsWorld makes the library joint and fills the frames.
 */
#include "engine/physics/joint.h"

#include "engine/physics/physics_world.h"
#include "engine/physics/rigidbody.h"
#include "engine/scene/world.h"

namespace wyrm {

void Joint::Fields(FieldVisitor& v) {
  v.Field("connectedBody", connectedBody);
  v.Field("anchor", anchor, Vec3(0));
  v.Field("axis", axis, Vec3(1, 0, 0));
  v.Field("enableCollision", enableCollision, false);
}

void Joint::OnEnable() { PhysicsWorld::Install(world()).Add(*this); }

void Joint::OnDisable() {
  if (PhysicsWorld* p = PhysicsWorld::Find(world())) p->Remove(*this);
}

std::pair<Vec3, Vec3> Joint::anchors() const {
  PhysicsWorld* p = PhysicsWorld::Find(const_cast<Joint*>(this)->world());
  // Before the joint is made, or after it went, both points are the origin, so a caller should
  // check id() first.
  if (!p || !_id) return {Vec3(0), Vec3(0)};
  return p->scene().jointAnchors(_id);
}

void ConeJoint::Fields(FieldVisitor& v) {
  // The shared fields are visited before the joint's own limits.
  Joint::Fields(v);
  v.Field("swingLimit", swingLimit, 45.f);
  v.Field("twistLimit", twistLimit, 20.f);
}

void ConeJoint::FillDesc(JointDesc& out) const {
  out.type = JointType::Cone;
  out.swingLimit = swingLimit;
  out.twistLimit = twistLimit;
}

void HingeJoint::Fields(FieldVisitor& v) {
  Joint::Fields(v);
  v.Field("lowerLimit", lowerLimit, -90.f);
  v.Field("upperLimit", upperLimit, 0.f);
}

void HingeJoint::FillDesc(JointDesc& out) const {
  out.type = JointType::Hinge;
  out.lowerLimit = lowerLimit;
  out.upperLimit = upperLimit;
}

}  // namespace wyrm
