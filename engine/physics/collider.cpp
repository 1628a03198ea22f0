/*
 * Connects collider behaviours to the world's PhysicsWorld and describes their shapes for it.
 * Enabling registers through Install; the later calls use Find and do nothing when it returns
 * null. Each concrete collider's BuildShape override only fills a description from the designer
 * fields.
 */
#include "engine/physics/collider.h"

#include "engine/physics/physics_world.h"
#include "engine/scene/world.h"

namespace wyrm {

void Collider::OnEnable() { PhysicsWorld::Install(world()).Add(*this); }

void Collider::OnDisable() {
  if (PhysicsWorld* p = PhysicsWorld::Find(world())) p->Remove(*this);
}

void Collider::SetTrigger(bool trigger) {
  if (isTrigger == trigger) return;
  isTrigger = trigger;
  if (PhysicsWorld* p = PhysicsWorld::Find(world())) p->SetTrigger(*this, trigger);
}

void Collider::Refresh() {
  if (PhysicsWorld* p = PhysicsWorld::Find(world())) p->Refresh(*this);
}

// Without a scene id the collider reports no body, whatever _body still refers to.
Rigidbody* Collider::attachedRigidbody() const { return _id ? _body.get() : nullptr; }

void BoxCollider::BuildShape(ShapeDesc& out) const {
  out.type = ShapeType::Box;
  out.size = size;
}

void SphereCollider::BuildShape(ShapeDesc& out) const {
  out.type = ShapeType::Sphere;
  out.radius = radius;
}

void CapsuleCollider::BuildShape(ShapeDesc& out) const {
  out.type = ShapeType::Capsule;
  out.radius = radius;
  out.height = height;
  out.axis = direction;
}

void MeshCollider::BuildShape(ShapeDesc& out) const {
  out.type = convex ? ShapeType::ConvexHull : ShapeType::TriangleMesh;
  out.points = vertices;
  out.indices.clear();
  if (!convex) {
    out.indices.reserve(triangles.size());
    // A negative index becomes one past any mesh, which the shape check names.
    for (int i : triangles) out.indices.push_back(i < 0 ? 0xffffffffu : uint32_t(i));
  }
}

void MeshCollider::SetMesh(std::vector<Vec3> verts, const std::vector<uint32_t>& indices) {
  vertices = std::move(verts);
  // Indices are stored signed: 0xffffffff is kept as -1, and BuildShape turns it back into
  // 0xffffffff for the shape check.
  triangles.assign(indices.begin(), indices.end());
  Refresh();
}

}  // namespace wyrm
