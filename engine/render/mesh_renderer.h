// MeshRenderer: draws a mesh with a list of materials (one per sub-mesh),
// with blend-shape weights and, for a body made of limbs, bones: each
// vertex rides rigidly on the bone object its part names. Reading materials() gives this renderer its own
// copies on first use, so tinting one enemy leaves the others alone.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/scene/behaviour.h"

namespace wyrm {

/// One primitive of a mesh described in a scene or template.
struct MeshPart {
  std::string shape = "box";  ///< box, sphere, capsule, cylinder, cone, plane, lathe, extrude
  Vec3 size{1};               ///< box extents; plane uses x and z; extrude depth is z
  float radius = 0.5f;        ///< sphere, capsule, cylinder/cone bottom
  float radiusTop = -1.f;     ///< cylinder top (negative: same as radius)
  float height = 1.f;         ///< capsule, cylinder, cone
  int segments = 12;
  std::vector<Vec3> points;   ///< lathe (x = radius, y) and extrude (x, y) outlines
  Vec3 position{0};
  Vec3 rotation{0};
  Vec3 scale{1};
  Color color{1};
  int slot = 0;  ///< sub-mesh (material slot) the part belongs to
  int bone = -1;  ///< index into the renderer's bones the part rides on (placed in that bone's space); -1: none
  void Fields(FieldVisitor& v);
};

/// Builds a mesh from parts; errors name the part index and field.
Result<Mesh> BuildMeshFromParts(const std::vector<MeshPart>& parts, bool flat, std::string name);

class MeshRenderer : public Behaviour {
  WYRM_BEHAVIOUR(MeshRenderer, Behaviour)
 public:
  void Fields(FieldVisitor& v) override;
  /// Loads the mesh and materials (once; Awake does it for renderers made in code).
  void Preload() override;
  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;

  const std::shared_ptr<const Mesh>& mesh() const { return _mesh; }
  void SetMesh(std::shared_ptr<const Mesh> mesh);

  /// The list as drawn, shared or own.
  const std::vector<std::shared_ptr<const Material>>& sharedMaterials() const { return _slots; }
  void SetSharedMaterials(std::vector<std::shared_ptr<const Material>> materials);
  /// One slot of the list, swapped in place so no list is copied; false
  /// (and nothing changed) when the list has no such slot.
  bool SetSharedMaterial(size_t slot, std::shared_ptr<const Material> material);
  const std::shared_ptr<const Material>& sharedMaterial() const;
  /// This renderer's own materials: each shared slot is copied once, on the
  /// first call; later calls return the same copies.
  const std::vector<std::shared_ptr<Material>>& materials();
  /// Slot 0 of materials(); the renderer gets a default material if it has none.
  Material& material();
  /// Uses the given materials as this renderer's own (no copy is made).
  void SetMaterials(const std::vector<std::shared_ptr<Material>>& materials);
  void SetMaterial(std::shared_ptr<Material> material);
  /// Room for `count` slots, so a later swap to that many allocates nothing.
  void ReserveMaterials(size_t count);

  /// Weight in percent (0..100) of blend shape `index`; out-of-range
  /// indices are ignored on write and read as 0.
  void SetBlendShapeWeight(int index, float weight);
  float GetBlendShapeWeight(int index) const;
  const std::vector<float>& blendShapeWeights() const { return _weights; }
  /// Changes whenever a weight changes (the renderer re-blends then).
  uint32_t blendVersion() const { return _blendVersion; }

  /// Positions and normals in the renderer's space with the current
  /// weights and bone poses, worked out on demand; blendVersion() moves
  /// when they changed.
  void BlendedVertices(const std::vector<Vec3>*& positions, const std::vector<Vec3>*& normals);
  bool hasBlendShapes() const { return _mesh && !_mesh->blendShapes.empty(); }
  bool skinned() const { return _mesh && !_mesh->boneIndices.empty() && !bones.empty(); }
  /// Drawn from BlendedVertices rather than the shared mesh.
  bool deforms() const { return hasBlendShapes() || skinned(); }

  /// Designer data (also readable by tools).
  std::string meshPath;
  /// Shared with the scene's other copies until written (edit()).
  SharedList<MeshPart> parts;
  bool flat = true;
  float swell = 0.f;  ///< > 0 adds blend shape 0 "Swell": the surface moves out along its normals, unbroken
  /// Shared with the scene's other copies until written (edit()).
  SharedList<std::string> materialPaths;
  /// Objects the parts' `bone` indices name; a missing one leaves its
  /// vertices where they last were.
  std::vector<Ref<GameObject>> bones;

 private:
  void FillEmptySlots();
  std::string Where() const;
  /// The rest of Preload, once the mesh is there (or failed).
  void MeshLoaded();
  /// Makes the meshes renderers of the build under way waited for.
  static void MakeWaitingMeshes(World& world);
  std::shared_ptr<const Mesh> _mesh;
  std::vector<std::shared_ptr<const Material>> _slots;
  std::vector<std::shared_ptr<Material>> _own;  ///< parallel to _slots; null where the slot is shared
  std::vector<std::shared_ptr<Material>> _ownView;
  std::vector<float> _weights;
  uint32_t _blendVersion = 0;
  uint32_t _blendedAt = ~0u;
  std::vector<Vec3> _blendPos, _blendNrm;
  std::vector<Mat4> _skin;  ///< per bone, bone space to renderer space, as last drawn
  std::vector<Vec3> _skinPos, _skinNrm;
  uint32_t _skinnedAt = ~0u;
  bool _registered = false;
  bool _loaded = false;
};

}  // namespace wyrm
