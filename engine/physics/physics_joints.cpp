// Joints: cone-twist and hinge constraints between two bodies (or a body and
// the world). A joint is listed on each body it holds, so a body that goes
// takes its joints with it and the library never sees a constraint on a
// deleted body.
#include "engine/physics/scene_impl.h"

#include <algorithm>
#include <fmt/format.h>

namespace wyrm {

namespace {

constexpr float kDegToRad = kDeg2Rad;

Status ValidateJoint(const JointDesc& d) {
  if (!IsFinite(d.positionA) || !IsFinite(d.positionB) || !IsFinite(d.rotationA) || !IsFinite(d.rotationB))
    return MakeError("joint frame is not finite");
  if (d.a == d.b) return MakeError("a joint needs two different bodies");
  switch (d.type) {
    case JointType::Cone:
      if (!Finite(d.swingLimit) || d.swingLimit < 0 || d.swingLimit > 180 || !Finite(d.twistLimit) || d.twistLimit < 0 ||
          d.twistLimit > 180)
        return MakeError(fmt::format("cone joint limits (swing {}, twist {}) must be within 0..180 degrees", d.swingLimit,
                                     d.twistLimit));
      break;
    case JointType::Hinge:
      if (!Finite(d.lowerLimit) || !Finite(d.upperLimit) || d.lowerLimit < -180 || d.upperLimit > 180 ||
          d.lowerLimit > d.upperLimit)
        return MakeError(fmt::format("hinge joint limits {}..{} must be ordered within -180..180 degrees", d.lowerLimit,
                                     d.upperLimit));
      break;
  }
  return {};
}

}  // namespace

void PhysicsScene::Impl::RemoveJoint(JointId id) {
  JointRec* j = Get(id);
  if (!j) return;
  if (j->inWorld) world.removeConstraint(j->constraint.get());
  j->inWorld = false;
  for (BodyId b : {j->a, j->b})
    if (BodyRec* rec = Get(b)) std::erase(rec->joints, id.index);
  j->constraint.reset();
  j->a = j->b = {};
  jointIds.Free(id);
}

void PhysicsScene::Impl::UpdateJointsOf(const BodyRec& b) {
  for (uint32_t ji : b.joints) {
    JointRec& j = joints[ji];
    const BodyRec* a = Get(j.a);
    const BodyRec* o = Get(j.b);
    const bool moving = (a && !a->kinematic) || (o && !o->kinematic);
    if (moving == j.inWorld) continue;
    if (moving) world.addConstraint(j.constraint.get(), !j.collideConnected);
    else world.removeConstraint(j.constraint.get());
    j.inWorld = moving;
  }
}

Result<JointId> PhysicsScene::CreateJoint(const JointDesc& d) {
  if (Status s = ValidateJoint(d); !s) return MakeError(s.error());
  Impl::BodyRec* a = _impl->Get(d.a);
  Impl::BodyRec* b = d.b ? _impl->Get(d.b) : nullptr;
  if (!a || (d.b && !b)) return MakeError("joint body is gone");
  auto ra = CleanRotation(d.rotationA), rb = CleanRotation(d.rotationB);
  if (!ra || !rb) return MakeError("joint frame rotation is degenerate");
  const btTransform fa = ToBt(d.positionA, *ra);
  // Held to the world: the frame stays where it is now.
  const btTransform fb = b ? ToBt(d.positionB, *rb) : a->rb->getWorldTransform() * fa;

  std::unique_ptr<btTypedConstraint> c;
  if (d.type == JointType::Cone) {
    auto cone = b ? std::make_unique<btConeTwistConstraint>(*a->rb, *b->rb, fa, fb)
                  : std::make_unique<btConeTwistConstraint>(*a->rb, fa);
    if (!b) cone->setFrames(fa, fb);
    const float swing = d.swingLimit * kDegToRad;
    cone->setLimit(swing, swing, d.twistLimit * kDegToRad);
    c = std::move(cone);
  } else {
    auto hinge = b ? std::make_unique<btHingeConstraint>(*a->rb, *b->rb, fa, fb)
                   : std::make_unique<btHingeConstraint>(*a->rb, fa);
    if (!b) hinge->setFrames(fa, fb);
    hinge->setLimit(d.lowerLimit * kDegToRad, d.upperLimit * kDegToRad);
    c = std::move(hinge);
  }
  // A limb pinned under its body pulls on its joint for seconds; the world's
  // ten passes let it drift off visibly, twenty hold it.
  c->setOverrideNumSolverIterations(20);
  JointId id = _impl->jointIds.Allocate();
  if (_impl->joints.size() < _impl->jointIds.capacity()) _impl->joints.resize(_impl->jointIds.capacity());
  Impl::JointRec& j = _impl->joints[id.index];
  j.constraint = std::move(c);
  j.a = d.a;
  j.b = b ? d.b : BodyId{};
  j.collideConnected = d.collideConnected;
  j.inWorld = false;
  a->joints.push_back(id.index);
  if (b) b->joints.push_back(id.index);
  _impl->UpdateJointsOf(*a);
  // A sleeping body would not feel its new joint.
  a->rb->activate(true);
  if (b) b->rb->activate(true);
  return id;
}

void PhysicsScene::DestroyJoint(JointId id) { _impl->RemoveJoint(id); }

bool PhysicsScene::alive(JointId id) const { return _impl->Get(id) != nullptr; }

std::pair<Vec3, Vec3> PhysicsScene::jointAnchors(JointId id) const {
  const Impl::JointRec* j = _impl->Get(id);
  if (!j) return {Vec3(0), Vec3(0)};
  const btTypedConstraint& c = *j->constraint;
  btTransform fa, fb;
  if (c.getConstraintType() == CONETWIST_CONSTRAINT_TYPE) {
    const auto& cone = static_cast<const btConeTwistConstraint&>(c);
    fa = cone.getFrameOffsetA();
    fb = cone.getFrameOffsetB();
  } else {
    // The library's hinge has no const getters.
    auto& hinge = static_cast<btHingeConstraint&>(const_cast<btTypedConstraint&>(c));
    fa = hinge.getFrameOffsetA();
    fb = hinge.getFrameOffsetB();
  }
  const btVector3 wa = c.getRigidBodyA().getWorldTransform() * fa.getOrigin();
  const btVector3 wb = j->b ? c.getRigidBodyB().getWorldTransform() * fb.getOrigin() : fb.getOrigin();
  return {FromBt(wa), FromBt(wb)};
}

size_t PhysicsScene::jointCount() const { return _impl->jointIds.liveCount(); }

}  // namespace wyrm
