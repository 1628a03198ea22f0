// Shapes and colliders: validation, the library shapes, standalone objects.
#include "engine/physics/scene_impl.h"

#include <algorithm>
#include <fmt/format.h>

namespace wyrm {

namespace {

// Checks the unscaled description before a library object is made. BuildShape relies on it: it
// subscripts points by index and the scale by axis with no checks of its own. The scale need only
// be finite, so zero and negative values pass.
Status ValidateShape(const ShapeDesc& s, Vec3 scale) {
  if (!IsFinite(scale)) return MakeError("collider scale is not finite");
  if (!IsFinite(s.center)) return MakeError("collider centre is not finite");
  switch (s.type) {
    case ShapeType::Box:
      if (!IsFinite(s.size) || s.size.x < 0 || s.size.y < 0 || s.size.z < 0)
        return MakeError(fmt::format("box size ({}, {}, {}) must be finite and not negative", s.size.x, s.size.y, s.size.z));
      break;
    case ShapeType::Sphere:
      if (!Finite(s.radius) || s.radius < 0) return MakeError(fmt::format("sphere radius {} must be finite and not negative", s.radius));
      break;
    case ShapeType::Capsule:
      if (!Finite(s.radius) || s.radius <= 0) return MakeError(fmt::format("capsule radius {} must be finite and positive", s.radius));
      if (!Finite(s.height) || s.height < 0) return MakeError(fmt::format("capsule height {} must be finite and not negative", s.height));
      if (s.axis < 0 || s.axis > 2) return MakeError(fmt::format("capsule direction {} must be 0 (x), 1 (y) or 2 (z)", s.axis));
      break;
    case ShapeType::ConvexHull: {
      if (s.points.empty()) return MakeError("convex hull has no points");
      // Measures the diagonal of the points' bounding box, before scale. A flat hull passes, since
      // only its thickness is zero; a single point, or copies of one, does not.
      Vec3 lo(s.points[0]), hi(s.points[0]);
      for (const Vec3& p : s.points) {
        if (!IsFinite(p)) return MakeError("convex hull has a non-finite point");
        lo = glm::min(lo, p);
        hi = glm::max(hi, p);
      }
      if (glm::length(hi - lo) < 1e-4f) return MakeError("convex hull is degenerate: all points coincide");
      break;
    }
    case ShapeType::TriangleMesh: {
      // Zero is a multiple of 3, so an empty list needs its own test.
      if (s.indices.empty() || s.indices.size() % 3 != 0)
        return MakeError(fmt::format("triangle mesh needs a multiple of 3 indices, has {}", s.indices.size()));
      for (const Vec3& p : s.points)
        if (!IsFinite(p)) return MakeError("triangle mesh has a non-finite vertex");
      for (uint32_t i : s.indices)
        if (i >= s.points.size())
          return MakeError(fmt::format("triangle mesh index {} is past its {} vertices", i, s.points.size()));
      break;
    }
  }
  return {};
}

}  // namespace

// Makes c.shape from c.shapeDesc and c.scale. The shape's centre is not applied here: callers add
// it through CenterOffset when they place the collider. On failure c is left as it was, because
// the one error return comes before the first write to it.
Status PhysicsScene::Impl::BuildShape(ColliderRec& c) {
  const ShapeDesc& s = c.shapeDesc;
  Vec3 sc = AbsScale(c.scale);
  std::unique_ptr<btCollisionShape> shape;
  switch (s.type) {
    case ShapeType::Box: {
      // Half extents, as the library wants them: size 2 at scale 3 gives 3. The floor keeps a box
      // of zero size from having no thickness at all.
      Vec3 half = glm::max(s.size * 0.5f * sc, Vec3(1e-4f));
      shape = std::make_unique<btBoxShape>(ToBt(half));
      break;
    }
    case ShapeType::Sphere: {
      // A sphere cannot be stretched, so the largest axis wins: radius 0.5 at scale (1, 2, 3)
      // gives 1.5.
      float r = std::max(s.radius * std::max({sc.x, sc.y, sc.z}), 1e-4f);
      shape = std::make_unique<btSphereShape>(r);
      break;
    }
    case ShapeType::Capsule: {
      int a = s.axis;
      // The two axes across the capsule: for axis 1 these are sc[2] and sc[0].
      float radial = std::max(sc[(a + 1) % 3], sc[(a + 2) % 3]);
      float r = std::max(s.radius * radial, 1e-4f);
      float h = s.height * sc[a];
      // The description's height includes the caps, the library's does not. Height 2 with radius
      // 0.5 leaves a cylinder of 1; height 0.5 with the same radius would give -0.5, so it becomes
      // 0 and the capsule is a sphere of radius 0.5.
      float cyl = std::max(0.f, h - 2 * r);
      if (a == 0) shape = std::make_unique<btCapsuleShapeX>(r, cyl);
      else if (a == 1) shape = std::make_unique<btCapsuleShape>(r, cyl);
      else shape = std::make_unique<btCapsuleShapeZ>(r, cyl);
      break;
    }
    case ShapeType::ConvexHull: {
      auto hull = std::make_unique<btConvexHullShape>();
      // Points take the signed scale, so a negative one mirrors the hull. The false puts off the
      // bounds, which are then worked out once after the loop rather than per point.
      for (const Vec3& p : s.points) hull->addPoint(ToBt(p * c.scale), false);
      hull->recalcLocalAabb();
      hull->setMargin(0.01f);
      shape = std::move(hull);
      break;
    }
    case ShapeType::TriangleMesh: {
      std::vector<btScalar> verts;
      std::vector<int> idx;
      verts.reserve(s.points.size() * 3);
      for (const Vec3& p : s.points) {
        Vec3 q = p * c.scale;
        verts.insert(verts.end(), {q.x, q.y, q.z});
      }
      for (size_t t = 0; t + 2 < s.indices.size(); t += 3) {
        Vec3 p0 = s.points[s.indices[t]] * c.scale, p1 = s.points[s.indices[t + 1]] * c.scale,
             p2 = s.points[s.indices[t + 2]] * c.scale;
        // Tested after scaling, because a zero scale on one axis can flatten a good triangle. Only
        // its indices are dropped; the vertices all stay, so the remaining indices still fit.
        if (glm::length(glm::cross(p1 - p0, p2 - p0)) < 1e-10f) continue;  // zero area: skip
        idx.insert(idx.end(), {int(s.indices[t]), int(s.indices[t + 1]), int(s.indices[t + 2])});
      }
      if (idx.empty()) return MakeError("triangle mesh is degenerate: every triangle has zero area");
      // The library's array keeps pointers into these buffers and copies nothing, so the record
      // must own them before the array is made, and they must not be resized while it lives.
      c.meshVertices = std::move(verts);
      c.meshIndices = std::move(idx);
      c.meshArray = std::make_unique<btTriangleIndexVertexArray>(
          int(c.meshIndices.size() / 3), c.meshIndices.data(), int(3 * sizeof(int)), int(c.meshVertices.size() / 3),
          c.meshVertices.data(), int(3 * sizeof(btScalar)));
      // The mesh shape in turn points at meshArray, which has to outlive it.
      shape = std::make_unique<btBvhTriangleMeshShape>(c.meshArray.get(), true);
      break;
    }
  }
  c.shape = std::move(shape);
  return {};
}

// Notes that a solid collider has been moved or reshaped. The library skips a pair when both sides
// are inactive, so a sleeping body would not notice a change in a collider that also counts as
// asleep. The flag stays set, and AddStandalone reads it if the object is made or added later.
void PhysicsScene::Impl::MarkMoving(ColliderRec& c) {
  if (c.moves || c.trigger) return;
  c.moves = true;
  if (c.object) c.object->forceActivationState(ACTIVE_TAG);
}

// Puts a collider into the world as an object of its own, at its world pose. The shape must be
// built and the object must not be in the world already; callers remove it first or know it is
// out.
void PhysicsScene::Impl::AddStandalone(uint32_t index) {
  ColliderRec& c = colliders[index];
  if (!c.object) c.object = std::make_unique<btCollisionObject>();
  btCollisionObject& o = *c.object;
  o.setCollisionShape(c.shape.get());
  o.setWorldTransform(ToBt(c.position, c.rotation) * CenterOffset(c));
  int flags = kIsCollider | (c.trigger ? kTrigger : 0);
  o.setUserIndex(flags);
  o.setUserIndex2(int(index));
  // Body index plus one, so that 0 can mean no body: body 4 is stored as 5.
  o.setUserIndex3(c.body ? int(c.body.index) + 1 : 0);
  if (c.trigger) {
    // Triggers report overlaps but push nothing. Being kept from deactivation, they go on being
    // tested against bodies that have fallen asleep.
    o.setCollisionFlags(btCollisionObject::CF_KINEMATIC_OBJECT | btCollisionObject::CF_NO_CONTACT_RESPONSE);
    o.setActivationState(DISABLE_DEACTIVATION);
  } else {
    o.setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT);
    // Forced, because the plain setter does nothing on an object marked DISABLE_DEACTIVATION, and
    // a reused object may have that mark from its time as a trigger.
    o.forceActivationState(c.moves ? ACTIVE_TAG : ISLAND_SLEEPING);
  }
  o.setFriction(kFriction);
  world.addCollisionObject(&o, StandaloneGroup(c), -1);
  c.inWorld = true;
  c.placePending = false;
}

// --- colliders ----------------------------------------------------------------

Result<ColliderId> PhysicsScene::CreateCollider(const ColliderDesc& d) {
  if (Status s = ValidateShape(d.shape, d.scale); !s) return MakeError(s.error());
  auto rot = CleanRotation(d.rotation);
  if (!IsFinite(d.position) || !rot) return MakeError("collider pose is not finite");
  if (d.layer < 0 || d.layer > 31) return MakeError(fmt::format("collider layer {} is outside 0..31", d.layer));
  if (d.body && !_impl->Get(d.body)) return MakeError("collider body is gone");
  // The library's triangle mesh shape is for objects that do not move. A trigger is exempt because
  // it never becomes part of the body.
  if (d.body && !d.isTrigger && d.shape.type == ShapeType::TriangleMesh)
    return MakeError("a triangle mesh collider cannot move with a rigid body; use a convex hull");
  ColliderId id = _impl->colliderIds.Allocate();
  uint32_t index = id.index;
  // Records are found by id index, so the list grows with the id table. Growing may move the
  // records: take references only after this.
  if (_impl->colliders.size() < _impl->colliderIds.capacity()) _impl->colliders.resize(_impl->colliderIds.capacity());
  Impl::ColliderRec& c = _impl->colliders[index];
  c.shapeDesc = d.shape;
  c.scale = d.scale;
  // A mesh with only zero-area triangles passes validation and fails here, so the id just
  // allocated has to be given back.
  if (Status s = _impl->BuildShape(c); !s) {
    c.shapeDesc = {};
    _impl->colliderIds.Free(id);
    return MakeError(s.error());
  }
  c.position = d.position;
  c.rotation = *rot;
  c.body = d.body;
  c.trigger = d.isTrigger;
  c.enabled = d.enabled;
  c.layer = d.layer;
  c.user = d.user;
  // The slot may have served an earlier collider, so its state flags are cleared as well.
  c.inWorld = false;
  c.moves = false;
  // Triggers are listed too, though they keep their own object, so the body knows all that is
  // attached to it.
  if (c.body) _impl->Get(c.body)->attached.push_back(index);
  if (c.enabled) {
    if (_impl->Standalone(c)) _impl->AddStandalone(index);
    else _impl->RebuildBody(c.body.index);
  }
  return id;
}

void PhysicsScene::DestroyCollider(ColliderId id) {
  Impl::ColliderRec* c = _impl->Get(id);
  if (!c) return;
  // Must come first, while the id is still live and the collider's pairs can still be reported as
  // ended.
  _impl->ExitPairsOf(id.index);
  _impl->RemoveStandalone(*c);
  if (Impl::BodyRec* b = _impl->Get(c->body)) {
    std::erase(b->attached, id.index);
    // Disabled colliders and triggers have no part in the body's compound. The rebuild comes
    // before the shape is released below, since the old compound still points at it.
    if (c->enabled && !c->trigger) _impl->RebuildBody(c->body.index);
  }
  // Users go before what they use: the object points at the shape, the shape at the mesh array,
  // the array at the buffers.
  c->object.reset();
  c->shape.reset();
  c->meshArray.reset();
  c->meshVertices.clear();
  c->meshIndices.clear();
  c->shapeDesc = {};
  c->body = {};
  _impl->colliderIds.Free(id);
}

bool PhysicsScene::alive(ColliderId id) const { return _impl->Get(id) != nullptr; }

void PhysicsScene::SetColliderEnabled(ColliderId id, bool enabled) {
  Impl::ColliderRec* c = _impl->Get(id);
  // Returning on an unchanged state also keeps AddStandalone from adding an object twice.
  if (!c || c->enabled == enabled) return;
  if (!enabled) _impl->ExitPairsOf(id.index);
  c->enabled = enabled;
  if (_impl->Standalone(*c)) {
    if (enabled) _impl->AddStandalone(id.index);
    else _impl->RemoveStandalone(*c);
  } else {
    _impl->RebuildBody(c->body.index);
  }
}

bool PhysicsScene::colliderEnabled(ColliderId id) const {
  const Impl::ColliderRec* c = _impl->Get(id);
  return c && c->enabled;
}

// The pose is in world space for a standalone collider and in the body's space for one that is
// part of a body. A disabled collider just stores it for when it is enabled.
bool PhysicsScene::SetColliderPose(ColliderId id, Vec3 position, Quat rotation) {
  Impl::ColliderRec* c = _impl->Get(id);
  auto rot = CleanRotation(rotation);
  if (!c || !IsFinite(position) || !rot) return false;
  // Compared before the fields are overwritten. Setting the same pose again and again therefore
  // does not mark a resting collider as moving.
  const bool moved = c->position != position || c->rotation != *rot;
  c->position = position;
  c->rotation = *rot;
  if (_impl->Standalone(*c)) {
    if (moved) _impl->MarkMoving(*c);
    if (c->inWorld) {
      c->object->setWorldTransform(ToBt(position, *rot) * _impl->CenterOffset(*c));
      // The world is set not to refresh the bounds of inactive objects, so without this the
      // broadphase could go on using the old box.
      _impl->world.updateSingleAabb(c->object.get());
    }
  } else if (c->enabled) {
    Impl::BodyRec& b = _impl->bodies[c->body.index];
    // The compound knows its children by slot, so the slot holding this collider is looked up
    // first. The compound then recomputes its own bounds, and after that the body's box in the
    // world is refreshed.
    for (size_t i = 0; i < b.children.size(); ++i)
      if (b.children[i] == id.index) {
        b.compound->updateChildTransform(int(i), ToBt(position, *rot) * _impl->CenterOffset(*c), true);
        _impl->world.updateSingleAabb(b.rb.get());
      }
  }
  return true;
}

Status PhysicsScene::SetColliderShape(ColliderId id, const ShapeDesc& shape, Vec3 scale) {
  Impl::ColliderRec* c = _impl->Get(id);
  if (!c) return MakeError("collider is gone");
  if (Status s = ValidateShape(shape, scale); !s) return s;
  if (c->body && !c->trigger && shape.type == ShapeType::TriangleMesh)
    return MakeError("a triangle mesh collider cannot move with a rigid body; use a convex hull");
  // Built on a spare record, so a mesh that proves degenerate leaves the current shape untouched
  // and still in the world.
  Impl::ColliderRec trial;
  trial.shapeDesc = shape;
  trial.scale = scale;
  if (Status s = _impl->BuildShape(trial); !s) return s;
  bool standalone = _impl->Standalone(*c);
  // Read before the removal below, so that a disabled collider is not put into the world by a
  // change of shape.
  bool wasIn = c->inWorld || c->placePending;
  // The world holds plain pointers to shapes, so the owner is taken out before the old shape is
  // destroyed.
  if (standalone) _impl->RemoveStandalone(*c);
  else if (c->enabled && _impl->bodies[c->body.index].rb->isInWorld()) _impl->world.removeRigidBody(_impl->bodies[c->body.index].rb.get());
  c->shapeDesc = shape;
  c->scale = scale;
  // The old shape goes before the mesh array it reads. Moving the vectors keeps their storage, so
  // the pointers inside the new array stay good.
  c->shape = std::move(trial.shape);
  c->meshArray = std::move(trial.meshArray);
  c->meshVertices = std::move(trial.meshVertices);
  c->meshIndices = std::move(trial.meshIndices);
  if (standalone) {
    _impl->MarkMoving(*c);
    if (wasIn) _impl->AddStandalone(id.index);
  } else {
    _impl->RebuildBody(c->body.index);
  }
  return {};
}

void PhysicsScene::SetColliderLayer(ColliderId id, int layer) {
  Impl::ColliderRec* c = _impl->Get(id);
  if (!c || layer < 0 || layer > 31 || c->layer == layer) return;
  c->layer = layer;
  if (_impl->Standalone(*c)) {
    // The group is changed on the live proxy, with no need to remove and add the object. Outside
    // the world there is no proxy to change; AddStandalone works out the group when it adds.
    if (c->inWorld) c->object->getBroadphaseHandle()->m_collisionFilterGroup = _impl->StandaloneGroup(*c);
  } else if (c->enabled) {
    _impl->RebuildBody(c->body.index);
  }
}

Status PhysicsScene::SetColliderTrigger(ColliderId id, bool isTrigger) {
  Impl::ColliderRec* c = _impl->Get(id);
  if (!c) return MakeError("collider is gone");
  if (c->trigger == isTrigger) return {};
  if (!isTrigger && c->body && c->shapeDesc.type == ShapeType::TriangleMesh)
    return MakeError("a triangle mesh collider cannot move with a rigid body; use a convex hull");
  // Pairs end under the old kind, before the flag changes.
  _impl->ExitPairsOf(id.index);
  bool wasStandalone = _impl->Standalone(*c);
  _impl->RemoveStandalone(*c);
  if (c->body && !isTrigger) {
    // Becoming solid on a body: its world pose becomes a pose in the body.
    const btTransform& bt = _impl->bodies[c->body.index].rb->getWorldTransform();
    // With no rotation, a body at x = 10 and a trigger at x = 12 give a local x of 2. The collider
    // stays where it was in the world.
    btTransform local = bt.inverse() * ToBt(c->position, c->rotation);
    c->position = FromBt(local.getOrigin());
    c->rotation = FromBt(local.getRotation());
  } else if (c->body && isTrigger) {
    const btTransform& bt = _impl->bodies[c->body.index].rb->getWorldTransform();
    // The reverse step: local x = 2 on a body at x = 10 becomes world x = 12. Without a body the
    // pose is already in world space and needs no change either way.
    btTransform w = bt * ToBt(c->position, c->rotation);
    c->position = FromBt(w.getOrigin());
    c->rotation = FromBt(w.getRotation());
  }
  c->trigger = isTrigger;
  if (c->enabled) {
    if (_impl->Standalone(*c)) _impl->AddStandalone(id.index);
    // The body's compound changes in both directions: a former solid must leave it, a new solid
    // must join it. A collider without a body skips this.
    if (c->body && (!wasStandalone || !_impl->Standalone(*c))) _impl->RebuildBody(c->body.index);
  }
  return {};
}

Status PhysicsScene::AttachCollider(ColliderId id, BodyId body, Vec3 position, Quat rotation) {
  Impl::ColliderRec* c = _impl->Get(id);
  if (!c) return MakeError("collider is gone");
  auto rot = CleanRotation(rotation);
  if (!IsFinite(position) || !rot) return MakeError("collider pose is not finite");
  if (body && !_impl->Get(body)) return MakeError("collider body is gone");
  if (body && !c->trigger && c->shapeDesc.type == ShapeType::TriangleMesh)
    return MakeError("a triangle mesh collider cannot move with a rigid body; use a convex hull");
  BodyId old = c->body;
  // The same body again is only a change of pose.
  if (old == body) return SetColliderPose(id, position, *rot) ? Status{} : MakeError("collider pose is not finite");
  bool wasStandalone = _impl->Standalone(*c);
  // A trigger is taken out and added again even though it stays standalone, because its object
  // carries the index of its body.
  if (wasStandalone) _impl->RemoveStandalone(*c);
  if (Impl::BodyRec* ob = _impl->Get(old)) std::erase(ob->attached, id.index);
  c->body = body;
  c->position = position;
  c->rotation = *rot;
  if (Impl::BodyRec* nb = _impl->Get(body)) nb->attached.push_back(id.index);
  // Done once the collider is off the old body's list and points at the new one. A trigger was no
  // part of the old compound, so it needs no rebuild.
  if (!wasStandalone && _impl->Get(old)) _impl->RebuildBody(old.index);
  if (c->enabled) {
    if (_impl->Standalone(*c)) _impl->AddStandalone(id.index);
    else _impl->RebuildBody(body.index);
  }
  return {};
}

uint64_t PhysicsScene::colliderUser(ColliderId id) const {
  const Impl::ColliderRec* c = _impl->Get(id);
  return c ? c->user : 0;
}
BodyId PhysicsScene::colliderBody(ColliderId id) const {
  const Impl::ColliderRec* c = _impl->Get(id);
  return c ? c->body : BodyId{};
}
bool PhysicsScene::isTrigger(ColliderId id) const {
  const Impl::ColliderRec* c = _impl->Get(id);
  return c && c->trigger;
}
// Layer 0 is also a real layer, so the answer for a collider that is gone looks like a valid one;
// alive() tells them apart.
int PhysicsScene::colliderLayer(ColliderId id) const {
  const Impl::ColliderRec* c = _impl->Get(id);
  return c ? c->layer : 0;
}

}  // namespace wyrm
