// Rigid bodies and the fixed step.
#include "engine/physics/scene_impl.h"

#include <algorithm>
#include <fmt/format.h>

namespace wyrm {

// Keeps `stepped` dense by moving its last entry into the gap: removing body 4 from [4, 7, 9]
// leaves [9, 7], and body 9's slot becomes 0. A body's steppedSlot is its index in that list, or
// -1 when it is not in it. Asking for the state it already has changes nothing.
void PhysicsScene::Impl::SetStepped(uint32_t index, bool in) {
  BodyRec& b = bodies[index];
  if (in == (b.steppedSlot >= 0)) return;
  if (in) {
    b.steppedSlot = int(stepped.size());
    stepped.push_back(index);
    return;
  }
  const uint32_t last = stepped.back();
  stepped[size_t(b.steppedSlot)] = last;
  bodies[last].steppedSlot = b.steppedSlot;
  stepped.pop_back();
  // Has to come after the move: when the removed body is itself the last entry, the move has just
  // written its old slot back.
  b.steppedSlot = -1;
}

// Derives the Bullet body from the record: compound shape, flags, mass, gravity and whether it is
// in the library's world. The body leaves the world first, because its collision group is fixed
// when it is added and contacts with the old shape must not survive the change.
void PhysicsScene::Impl::RebuildBody(uint32_t index) {
  BodyRec& b = bodies[index];
  btRigidBody& rb = *b.rb;
  if (rb.isInWorld()) world.removeRigidBody(&rb);
  auto compound = std::make_unique<btCompoundShape>();
  b.children.clear();
  uint32_t group = 0;
  for (uint32_t ci : b.attached) {
    ColliderRec& c = colliders[ci];
    // Skipped colliders stay in `attached` but get no compound child, so children[i] is the
    // collider behind child i. With colliders on layers 3 and 5 the group ends as 0x28.
    if (!c.enabled || c.trigger || !c.shape) continue;
    compound->addChildShape(ToBt(c.position, c.rotation) * CenterOffset(c), c.shape.get());
    b.children.push_back(ci);
    group |= 1u << c.layer;
  }
  bool empty = b.children.empty();
  if (empty) {
    // Keeps the body integrating with a sensible inertia while it touches nothing.
    compound->addChildShape(btTransform::getIdentity(), &emptyShape);
    group = 0;
  }
  // The body is pointed at the new compound before the next line frees the old one.
  rb.setCollisionShape(compound.get());
  b.compound = std::move(compound);

  int flags = kIsBody | (b.kinematic ? kKinematic : kDynamic) | (empty ? kEmpty : 0);
  rb.setUserIndex(flags);
  rb.setUserIndex2(int(index));
  if (b.kinematic) {
    rb.setCollisionFlags((rb.getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT) &
                         ~btCollisionObject::CF_STATIC_OBJECT);
    rb.setMassProps(0, btVector3(0, 0, 0));
    rb.setLinearVelocity(btVector3(0, 0, 0));
    rb.setAngularVelocity(btVector3(0, 0, 0));
    rb.forceActivationState(DISABLE_DEACTIVATION);
  } else {
    rb.setCollisionFlags(rb.getCollisionFlags() & ~(btCollisionObject::CF_KINEMATIC_OBJECT | btCollisionObject::CF_STATIC_OBJECT));
    btVector3 inertia(0, 0, 0);
    b.compound->calculateLocalInertia(b.mass, inertia);
    rb.setMassProps(b.mass, inertia);
    // Bullet's ordinary state changes don't leave DISABLE_DEACTIVATION, so a body that was
    // kinematic would otherwise never fall asleep again.
    if (rb.getActivationState() == DISABLE_DEACTIVATION) rb.forceActivationState(ACTIVE_TAG);
    rb.activate(true);
  }
  rb.updateInertiaTensor();
  ApplyGravity(b);
  rb.setDamping(0, 0);  // drag is applied by Step with our own formula
  rb.setFriction(kFriction);
  // An animated body with nothing on it (a living soldier's limb) meets
  // nothing and moves nothing: the library need not visit it every step
  // until a collider or a ragdoll's release brings it in.
  const bool stepped = !(empty && b.kinematic);
  if (stepped) world.addRigidBody(&rb, int(group), -1);
  SetStepped(index, stepped);
  // addRigidBody may reset gravity; ours is per body.
  ApplyGravity(b);
  UpdateJointsOf(b);
}

Result<BodyId> PhysicsScene::CreateBody(const BodyDesc& d) {
  // Everything is checked before an id is allocated, so a refused description leaves no half-made
  // body behind.
  auto rot = CleanRotation(d.rotation);
  if (!IsFinite(d.position) || !rot) return MakeError("rigid body pose is not finite");
  if (!d.isKinematic && !(Finite(d.mass) && d.mass > 0))
    return MakeError(fmt::format("rigid body mass {} must be finite and positive", d.mass));
  if (!Finite(d.drag) || d.drag < 0 || !Finite(d.angularDrag) || d.angularDrag < 0)
    return MakeError("rigid body drag must be finite and not negative");
  BodyId id = _impl->bodyIds.Allocate();
  uint32_t index = id.index;
  if (_impl->bodies.size() < _impl->bodyIds.capacity()) _impl->bodies.resize(_impl->bodyIds.capacity());
  // Taken after the resize, which may move the records and leave earlier references dangling.
  Impl::BodyRec& b = _impl->bodies[index];
  // Mass is not checked for a kinematic body; an unusable one is stored as 1, so that
  // SetKinematic(false) has a valid mass to work with.
  b.mass = Finite(d.mass) && d.mass > 0 ? d.mass : 1.f;
  b.drag = d.drag;
  b.angularDrag = d.angularDrag;
  b.useGravity = d.useGravity;
  b.kinematic = d.isKinematic;
  b.user = d.user;
  b.attached.clear();
  // Colliders enabled on it mid-level (drops) find room.
  b.attached.reserve(8);
  b.children.reserve(8);
  btRigidBody::btRigidBodyConstructionInfo info(b.mass, nullptr, &_impl->emptyShape);
  info.m_startWorldTransform = ToBt(d.position, *rot);
  b.rb = std::make_unique<btRigidBody>(info);
  b.rb->setUserIndex3(0);  // in no jointed group
  // Gives Step a pose to return to even if the very first step goes wrong.
  b.lastGood = info.m_startWorldTransform;
  _impl->RebuildBody(index);
  return id;
}

// Ends the body's pairs and joints, turns its colliders into standalone ones and frees its id. The
// Bullet body itself may still be in the library's world, so it is parked in `buried` until the
// next Settle. An unknown id is ignored.
void PhysicsScene::DestroyBody(BodyId id) {
  Impl::BodyRec* b = _impl->Get(id);
  if (!b) return;
  _impl->ExitPairsOfBody(id.index);
  // Its joints go with it: a constraint left on a deleted body would be
  // solved against freed memory.
  while (!b->joints.empty()) _impl->RemoveJoint(_impl->jointIds.IdAt(b->joints.back()));
  btTransform pose = b->rb->getWorldTransform();
  // Its colliders stay where the body left them, as standalone colliders.
  for (uint32_t ci : b->attached) {
    Impl::ColliderRec& c = _impl->colliders[ci];
    // A solid collider's pose is relative to the body, so it is carried into world space: with the
    // unrotated body at (10, 0, 0), a collider at (0, 1, 0) ends at (10, 1, 0). A trigger's pose
    // is kept as it stands.
    if (!c.trigger) {
      btTransform w = pose * ToBt(c.position, c.rotation);
      c.position = FromBt(w.getOrigin());
      c.rotation = FromBt(w.getRotation());
    }
    c.body = {};
    if (c.enabled) {
      _impl->RemoveStandalone(c);
      c.placePending = true;
      _impl->toPlace.push_back(ci);
    }
  }
  _impl->SetStepped(id.index, false);
  b->attached.clear();  // keeps its room for the slot's next body
  if (b->rb->isInWorld()) {
    // Touches nothing and is met by nothing until Settle takes it out.
    b->rb->setUserIndex(kBuried | kEmpty);
    // Body and compound move together, as the library's world still uses both until Settle removes
    // the body.
    _impl->buried.push_back({std::move(b->rb), std::move(b->compound)});
  }
  b->rb.reset();
  b->compound.reset();
  _impl->bodyIds.Free(id);
}

// Does the work put off by DestroyBody, at the start of Step. One walk over the pair cache drops
// the pairs of the buried bodies together, before they are removed one by one; returning true from
// processOverlap tells Bullet to drop the pair.
void PhysicsScene::Impl::Settle() {
  if (!buried.empty()) {
    struct Drop : btOverlapCallback {
      bool processOverlap(btBroadphasePair& p) override { return PairCache::Buried(p.m_pProxy0) || PairCache::Buried(p.m_pProxy1); }
    } drop;
    pairCache.processAllOverlappingPairs(&drop, &dispatcher);
    for (Buried& b : buried) world.removeRigidBody(b.rb.get());
    buried.clear();  // keeps its room
  }
  // An entry counts only while its collider's placePending is still set, so a request withdrawn or
  // already served is passed over.
  for (uint32_t ci : toPlace)
    if (colliders[ci].placePending) AddStandalone(ci);
  toPlace.clear();
  if (!ungrouped.empty()) SettleGroups();
}

bool PhysicsScene::alive(BodyId id) const { return _impl->Get(id) != nullptr; }

bool PhysicsScene::SetBodyPose(BodyId id, Vec3 position, Quat rotation) {
  Impl::BodyRec* b = _impl->Get(id);
  auto rot = CleanRotation(rotation);
  if (!b || !IsFinite(position) || !rot) return false;
  btTransform t = ToBt(position, *rot);
  // For a kinematic body with colliders the interpolation transform stays behind at the old pose.
  // Bullet takes the difference as its velocity, so it pushes what it meets: 0.1 units in a step
  // of 0.02 s counts as 5 units per second.
  b->rb->setWorldTransform(t);
  if (!b->kinematic) {
    // A teleport, not a move: no velocity comes from it.
    b->rb->setInterpolationWorldTransform(t);
    b->rb->activate(true);
  } else if (b->attached.empty()) {
    // Nothing on it to push: catching up on a pose left stale is no move.
    b->rb->setInterpolationWorldTransform(t);
  }
  b->lastGood = t;
  // Refreshes the broadphase box now, so the body is found at its new place before the next step.
  if (b->rb->isInWorld()) _impl->world.updateSingleAabb(b->rb.get());
  return true;
}

Vec3 PhysicsScene::bodyPosition(BodyId id) const {
  const Impl::BodyRec* b = _impl->Get(id);
  return b ? FromBt(b->rb->getWorldTransform().getOrigin()) : Vec3(0);
}

Quat PhysicsScene::bodyRotation(BodyId id) const {
  const Impl::BodyRec* b = _impl->Get(id);
  return b ? FromBt(b->rb->getWorldTransform().getRotation()) : Quat(1, 0, 0, 0);
}

bool PhysicsScene::SetMass(BodyId id, float mass) {
  Impl::BodyRec* b = _impl->Get(id);
  if (!b || !Finite(mass) || mass <= 0) return false;
  // A kinematic body only remembers the mass; RebuildBody applies it once the body is released.
  b->mass = mass;
  if (!b->kinematic) {
    btVector3 inertia(0, 0, 0);
    b->compound->calculateLocalInertia(mass, inertia);
    b->rb->setMassProps(mass, inertia);
    b->rb->updateInertiaTensor();
    // Bullet keeps gravity as a force, acceleration times mass. Left as it was, a body going from
    // mass 2 to 4 would fall at half the rate.
    _impl->ApplyGravity(*b);
  }
  return true;
}

void PhysicsScene::SetKinematic(BodyId id, bool kinematic) {
  Impl::BodyRec* b = _impl->Get(id);
  if (!b || b->kinematic == kinematic) return;
  b->kinematic = kinematic;
  // Also brings the body into the library's world or takes it out, as an empty kinematic body is
  // not stepped.
  _impl->RebuildBody(id.index);
  if (!kinematic) {
    // Bullet derives a velocity from the last kinematic moves; a body let go
    // starts at rest so the push it is given next decides its motion.
    b->rb->setLinearVelocity(btVector3(0, 0, 0));
    b->rb->setAngularVelocity(btVector3(0, 0, 0));
    b->rb->setInterpolationWorldTransform(b->rb->getWorldTransform());
  }
}

bool PhysicsScene::isKinematic(BodyId id) const {
  const Impl::BodyRec* b = _impl->Get(id);
  return b && b->kinematic;
}

void PhysicsScene::SetUseGravity(BodyId id, bool useGravity) {
  if (Impl::BodyRec* b = _impl->Get(id)) {
    b->useGravity = useGravity;
    _impl->ApplyGravity(*b);
    // A sleeping body would otherwise hang where it is. Switching gravity off wakes nothing.
    if (useGravity && !b->kinematic) b->rb->activate(true);
  }
}

bool PhysicsScene::SetDrag(BodyId id, float drag, float angularDrag) {
  Impl::BodyRec* b = _impl->Get(id);
  if (!b || !Finite(drag) || drag < 0 || !Finite(angularDrag) || angularDrag < 0) return false;
  b->drag = drag;
  b->angularDrag = angularDrag;
  return true;
}

Vec3 PhysicsScene::velocity(BodyId id) const {
  const Impl::BodyRec* b = _impl->Get(id);
  return b ? FromBt(b->rb->getLinearVelocity()) : Vec3(0);
}

Vec3 PhysicsScene::angularVelocity(BodyId id) const {
  const Impl::BodyRec* b = _impl->Get(id);
  return b ? FromBt(b->rb->getAngularVelocity()) : Vec3(0);
}

bool PhysicsScene::SetVelocity(BodyId id, Vec3 v) {
  Impl::BodyRec* b = _impl->Get(id);
  if (!b || !IsFinite(v) || b->kinematic) return false;
  b->rb->setLinearVelocity(ToBt(v));
  // Setting zero velocity leaves a sleeping body asleep.
  if (glm::dot(v, v) > 0) b->rb->activate(true);
  return true;
}

bool PhysicsScene::SetAngularVelocity(BodyId id, Vec3 w) {
  Impl::BodyRec* b = _impl->Get(id);
  if (!b || !IsFinite(w) || b->kinematic) return false;
  b->rb->setAngularVelocity(ToBt(w));
  if (glm::dot(w, w) > 0) b->rb->activate(true);
  return true;
}

bool PhysicsScene::AddForce(BodyId id, Vec3 f, ForceMode mode) {
  Impl::BodyRec* b = _impl->Get(id);
  if (!b || !IsFinite(f)) return false;
  if (b->kinematic) return true;  // kinematic bodies ignore forces
  btRigidBody& rb = *b->rb;
  // Force and Acceleration act over the next step, the other two at once. For f = 10, mass 2 and
  // dt = 0.02, the speed gained is 0.1 as Force, 0.2 as Acceleration, 5 as Impulse and 10 as
  // VelocityChange.
  switch (mode) {
    case ForceMode::Force: rb.applyCentralForce(ToBt(f)); break;
    case ForceMode::Acceleration: rb.applyCentralForce(ToBt(f * b->mass)); break;
    case ForceMode::Impulse: rb.applyCentralImpulse(ToBt(f)); break;
    case ForceMode::VelocityChange: rb.setLinearVelocity(rb.getLinearVelocity() + ToBt(f)); break;
  }
  rb.activate(true);
  return true;
}

bool PhysicsScene::AddTorque(BodyId id, Vec3 t, ForceMode mode) {
  Impl::BodyRec* b = _impl->Get(id);
  if (!b || !IsFinite(t)) return false;
  if (b->kinematic) return true;
  btRigidBody& rb = *b->rb;
  switch (mode) {
    case ForceMode::Force: rb.applyTorque(ToBt(t)); break;
    // Multiplying by the world-space inertia cancels the division Bullet does later, so `t` acts
    // as an angular acceleration whatever the body's shape and mass.
    case ForceMode::Acceleration: rb.applyTorque(rb.getInvInertiaTensorWorld().inverse() * ToBt(t)); break;
    case ForceMode::Impulse: rb.applyTorqueImpulse(ToBt(t)); break;
    case ForceMode::VelocityChange: rb.setAngularVelocity(rb.getAngularVelocity() + ToBt(t)); break;
  }
  rb.activate(true);
  return true;
}

bool PhysicsScene::AddExplosionForce(BodyId id, float force, Vec3 center, float radius, float upwardsModifier,
                                     ForceMode mode) {
  Impl::BodyRec* b = _impl->Get(id);
  if (!b || !Finite(force) || !IsFinite(center) || !Finite(radius) || radius < 0 || !Finite(upwardsModifier)) return false;
  Vec3 pos = FromBt(b->rb->getCenterOfMassPosition());
  float dist = glm::length(pos - center);
  // Out of reach is a valid request without effect, hence true. Radius 0 means no limit and no
  // falloff; with radius 10, a body at distance 4 gets 0.6 of the force.
  if (radius > 0 && dist > radius) return true;
  float falloff = radius > 0 ? 1.f - dist / radius : 1.f;
  // The lowered centre tilts only the direction, not the falloff: a body at (3, 0, 0), a blast at
  // the origin and a modifier of 4 give d = (3, 4, 0) and a push along (0.6, 0.8, 0).
  Vec3 d = pos - (center - Vec3(0, upwardsModifier, 0));
  float len = glm::length(d);
  // A body right at that point has no direction of its own and is pushed straight up.
  Vec3 dir = len > 1e-6f ? d / len : kUp;
  return AddForce(id, dir * (force * falloff), mode);
}

void PhysicsScene::Sleep(BodyId id) {
  Impl::BodyRec* b = _impl->Get(id);
  if (!b || b->kinematic) return;
  b->rb->setLinearVelocity(btVector3(0, 0, 0));
  b->rb->setAngularVelocity(btVector3(0, 0, 0));
  b->rb->forceActivationState(ISLAND_SLEEPING);
}

void PhysicsScene::WakeUp(BodyId id) {
  if (Impl::BodyRec* b = _impl->Get(id); b && !b->kinematic) b->rb->activate(true);
}

bool PhysicsScene::isSleeping(BodyId id) const {
  const Impl::BodyRec* b = _impl->Get(id);
  // A kinematic body is never reported as asleep.
  return b && !b->kinematic && b->rb->getActivationState() == ISLAND_SLEEPING;
}

uint64_t PhysicsScene::bodyUser(BodyId id) const {
  const Impl::BodyRec* b = _impl->Get(id);
  return b ? b->user : 0;
}

void PhysicsScene::AttachedColliders(BodyId id, std::vector<ColliderId>& out) const {
  // Emptied even for an unknown id. The list includes disabled and trigger colliders, which
  // RebuildBody leaves out of the shape.
  out.clear();
  if (const Impl::BodyRec* b = _impl->Get(id))
    for (uint32_t ci : b->attached) out.push_back(_impl->IdOf(ci));
}

// --- step -----------------------------------------------------------------------

void PhysicsScene::Step(float dt) {
  // Events, moves and resets last until the next call, which clears them first, even when its dt
  // is then refused.
  _events.clear();
  _moved.clear();
  _impl->resets.clear();
  _impl->Settle();
  // Written as a negation so that NaN is refused too. Settle has already run, so a step of zero
  // still completes removals and placements; pending events wait for a step that runs.
  if (!(dt > 0) || !Finite(dt)) return;
  // Only bodies in the library's world can move: a level's hundreds of
  // animated limbs outside it are not visited. Index order, as before, so
  // what reads the moves (and the reset log) sees them in slot order.
  auto& bodies = _impl->bodies;
  auto& order = _impl->steppedOrder;
  order.clear();
  for (uint32_t i : _impl->stepped)
    if (const auto& b = bodies[i]; b.rb && !b.kinematic) order.push_back(i);
  std::sort(order.begin(), order.end());
  for (uint32_t i : order) {
    auto& b = bodies[i];
    if (!b.rb->isActive()) continue;
    // Dividing, rather than subtracting a share, keeps the factor above zero for large drag, so
    // the motion isn't reversed. Drag 5 at dt = 0.02 gives 1 / 1.1, about 0.91 of the speed.
    if (b.drag > 0) b.rb->setLinearVelocity(b.rb->getLinearVelocity() * (1.f / (1.f + b.drag * dt)));
    if (b.angularDrag > 0) b.rb->setAngularVelocity(b.rb->getAngularVelocity() * (1.f / (1.f + b.angularDrag * dt)));
  }
  // Exactly one solver step of dt: Bullet's default arguments would drop
  // time at 0.02 s, so the step is spelled out.
  _impl->world.stepSimulation(dt, 1, dt);
  for (uint32_t i : order) {
    auto& b = bodies[i];
    // Asked again after the solver, which may have woken bodies or put them to sleep; those now
    // asleep are not reported as moved.
    if (!b.rb->isActive()) continue;
    btTransform& t = b.rb->getWorldTransform();
    const btVector3& o = t.getOrigin();
    const btQuaternion q = t.getRotation();
    if (!std::isfinite(o.x()) || !std::isfinite(o.y()) || !std::isfinite(o.z()) || !std::isfinite(q.w())) {
      // The solver blew up (extreme forces): put the body back, still.
      b.rb->setWorldTransform(b.lastGood);
      b.rb->setInterpolationWorldTransform(b.lastGood);
      b.rb->setLinearVelocity(btVector3(0, 0, 0));
      b.rb->setAngularVelocity(btVector3(0, 0, 0));
      _impl->world.updateSingleAabb(b.rb.get());
      _impl->resets.push_back(_impl->IdOfBody(i));
    } else {
      b.lastGood = t;
    }
    // A body put back is listed here as well as in `resets`, so readers of the moves pick up its
    // restored pose.
    _moved.push_back(_impl->IdOfBody(i));
  }
  // Events queued before this point go out ahead of the Gather call.
  _events.insert(_events.end(), _impl->pending.begin(), _impl->pending.end());
  _impl->pending.clear();
  _impl->Gather(_events);
}

const std::vector<BodyId>& PhysicsScene::resetBodies() const { return _impl->resets; }

size_t PhysicsScene::steppedBodyCount() const { return _impl->stepped.size(); }
// `i` is a place in the stepped list, not a body index, and SetStepped may reorder that list. Past
// the end the answer is 0.
uint64_t PhysicsScene::steppedBodyUser(size_t i) const {
  return i < _impl->stepped.size() ? _impl->bodies[_impl->stepped[i]].user : 0;
}

}  // namespace wyrm
