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

void PhysicsScene::Impl::Regroup(uint32_t start) {
  grouped.clear();
  if (!bodies[start].rb) return;
  const uint32_t stamp = ++walkStamp;
  groupWalk.clear();
  groupWalk.push_back(start);
  bodies[start].visited = stamp;
  uint32_t lowest = start;
  while (!groupWalk.empty()) {
    const uint32_t i = groupWalk.back();
    groupWalk.pop_back();
    grouped.push_back(i);
    lowest = std::min(lowest, i);
    for (uint32_t ji : bodies[i].joints) {
      const JointRec& j = joints[ji];
      if (j.collideConnected || !j.b) continue;
      const uint32_t other = j.a.index == i ? j.b.index : j.a.index;
      BodyRec& o = bodies[other];
      if (!o.rb || o.visited == stamp) continue;
      o.visited = stamp;
      groupWalk.push_back(other);
    }
  }
  const int id = grouped.size() > 1 ? int(lowest) + 1 : 0;
  for (uint32_t i : grouped) bodies[i].rb->setUserIndex3(id);
}

void PhysicsScene::Impl::SettleGroups() {
  for (auto [a, b] : ungrouped) {
    if (!bodies[a].rb || !bodies[b].rb) {
      // One end went: the parts it left regroup from the other.
      if (bodies[a].rb) Regroup(a);
      if (bodies[b].rb) Regroup(b);
      continue;
    }
    Regroup(b);
    std::swap(grouped, groupedOther);
    Regroup(a);
    const int groupA = bodies[a].rb->getUserIndex3();
    if (groupA > 0 && groupA == bodies[b].rb->getUserIndex3()) continue;
    // Split in two: pairs the filter refused while they were one group are
    // found now, not only once a body next leaves its bounds.
    for (uint32_t x : grouped)
      for (uint32_t y : groupedOther) {
        btRigidBody& rx = *bodies[x].rb;
        btRigidBody& ry = *bodies[y].rb;
        btBroadphaseProxy* px = rx.getBroadphaseHandle();
        btBroadphaseProxy* py = ry.getBroadphaseHandle();
        if (px && py && rx.isInWorld() && ry.isInWorld() &&
            TestAabbAgainstAabb2(px->m_aabbMin, px->m_aabbMax, py->m_aabbMin, py->m_aabbMax))
          pairCache.addOverlappingPair(px, py);
      }
  }
  ungrouped.clear();
}

void PhysicsScene::Impl::RemoveJoint(JointId id) {
  JointRec* j = Get(id);
  if (!j) return;
  if (j->inWorld) world.removeConstraint(j->constraint.get());
  j->inWorld = false;
  for (BodyId b : {j->a, j->b})
    if (BodyRec* rec = Get(b)) std::erase(rec->joints, id.index);
  // Regrouped at `Settle`: a soldier put away takes all its joints at once,
  // and then there is nothing left to regroup.
  if (!j->collideConnected && j->b) ungrouped.push_back({j->a.index, j->b.index});
  j->constraint.reset();
  j->a = j->b = {};
  jointIds.Free(id);
  ++jointsDestroyed;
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
  if (b && !d.collideConnected) {
    const int groupA = a->rb->getUserIndex3(), groupB = b->rb->getUserIndex3();
    _impl->Regroup(d.a.index);
    bool live = false;
    for (uint32_t i : _impl->grouped) live |= _impl->bodies[i].rb->isInWorld();
    // Two groups made one: the pairs between them go.
    if (live && !(groupA > 0 && groupA == groupB)) _impl->DropRefusedPairs();
  }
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
uint64_t PhysicsScene::jointsDestroyed() const { return _impl->jointsDestroyed; }

}  // namespace wyrm
