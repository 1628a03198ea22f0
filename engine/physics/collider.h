// Collider behaviours: a shape on the object's layer that rays, triggers and
// bodies meet. A collider under a Rigidbody (on its object or an ancestor)
// moves with that body; otherwise it follows its own transform.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/physics/physics_scene.h"
#include "engine/scene/behaviour.h"

namespace wyrm {

class Rigidbody;
class PhysicsWorld;

class Collider : public Behaviour {
  WYRM_BEHAVIOUR(Collider, Behaviour)

 public:
  void Fields(FieldVisitor& v) override {
    v.Field("center", center, Vec3(0));
    v.Field("isTrigger", isTrigger, false);
  }
  void OnEnable() override;
  void OnDisable() override;

  /// Switches between trigger and solid at once.
  void SetTrigger(bool trigger);
  /// Re-reads the designer values after code changed them.
  void Refresh();
  /// The body this collider moves with, or null.
  Rigidbody* attachedRigidbody() const;
  ColliderId id() const { return _id; }

  /// Shape in the collider's own space (scale is applied by the world).
  virtual void BuildShape(ShapeDesc& out) const = 0;

  Vec3 center{0};
  bool isTrigger = false;

 private:
  friend class PhysicsWorld;
  ColliderId _id;
  Ref<Rigidbody> _body;
  uint32_t _version = 0;
  Vec3 _scale{1};
  int _layer = 0;
  size_t _slot = 0;  // index in PhysicsWorld's list
};

class BoxCollider : public Collider {
  WYRM_BEHAVIOUR(BoxCollider, Collider)

 public:
  void Fields(FieldVisitor& v) override {
    Collider::Fields(v);
    v.Field("size", size, Vec3(1));
  }
  void BuildShape(ShapeDesc& out) const override;
  Vec3 size{1};
};

class SphereCollider : public Collider {
  WYRM_BEHAVIOUR(SphereCollider, Collider)

 public:
  void Fields(FieldVisitor& v) override {
    Collider::Fields(v);
    v.Field("radius", radius, 0.5f);
  }
  void BuildShape(ShapeDesc& out) const override;
  float radius = 0.5f;
};

class CapsuleCollider : public Collider {
  WYRM_BEHAVIOUR(CapsuleCollider, Collider)

 public:
  void Fields(FieldVisitor& v) override {
    Collider::Fields(v);
    v.Field("radius", radius, 0.5f);
    v.Field("height", height, 2.f);
    v.Field("direction", direction, 1);
  }
  void BuildShape(ShapeDesc& out) const override;
  float radius = 0.5f;
  float height = 2.f;
  int direction = 1;  ///< 0 = x, 1 = y, 2 = z
};

/// Triangle mesh (static objects only) or, with `convex`, the convex hull of
/// its vertices (allowed on bodies).
class MeshCollider : public Collider {
  WYRM_BEHAVIOUR(MeshCollider, Collider)

 public:
  void Fields(FieldVisitor& v) override {
    Collider::Fields(v);
    v.Field("convex", convex, false);
    v.Field("vertices", vertices);
    v.Field("triangles", triangles);
  }
  void BuildShape(ShapeDesc& out) const override;
  /// Sets the mesh from code (generated meshes) and rebuilds.
  void SetMesh(std::vector<Vec3> verts, const std::vector<uint32_t>& indices);
  bool convex = false;
  std::vector<Vec3> vertices;
  std::vector<int> triangles;
};

}  // namespace wyrm
