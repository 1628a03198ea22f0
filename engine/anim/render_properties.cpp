/*
 * Connects animation tracks to the material values and blend-shape weights of a MeshRenderer. The
 * binder checks at bind time that the target can take the track and returns a small object that
 * keeps the resolved slot or index. Pose code then uses that object's Get and Set, with single
 * floats carried in x. The binder must be installed in the world before clips with such tracks are
 * bound, since PoseBinding looks it up at that moment.
 */
#include "engine/anim/render_properties.h"

#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_renderer.h"
#include "engine/scene/world.h"

namespace wyrm {

namespace {

// Writes go to the renderer's own material copy (so one animated enemy does
// not tint every enemy); the renderer is held by handle and checked on use.
class MaterialProperty final : public AnimatedProperty {
 public:
  MaterialProperty(MeshRenderer& r, int slot, PropertyId id, bool color)
      : _renderer(&r), _slot(slot), _id(id), _color(color) {}
  // Gives zero if the renderer or its material can no longer be found.
  Vec4 Get() const override {
    Material* m = Find();
    if (!m) return Vec4(0);
    return _color ? m->GetColor(_id) : Vec4(m->GetFloat(_id), 0, 0, 0);
  }
  void Set(const Vec4& v) override {
    Material* m = Find();
    if (!m) return;
    if (_color)
      m->SetColor(_id, v);
    else
      m->SetFloat(_id, v.x);
  }

 private:
  // Looks the material up on every use instead of keeping a pointer, since the renderer may die or
  // its list may change. The result can be null, which both callers check.
  Material* Find() const {
    MeshRenderer* r = _renderer.get();
    if (!r) return nullptr;
    auto& mats = r->materials();
    if (_slot < 0 || _slot >= static_cast<int>(mats.size())) return nullptr;
    return mats[static_cast<size_t>(_slot)].get();
  }
  Ref<MeshRenderer> _renderer;
  int _slot;
  PropertyId _id;
  bool _color;
};

class BlendShapeProperty final : public AnimatedProperty {
 public:
  BlendShapeProperty(MeshRenderer& r, int index) : _renderer(&r), _index(index) {}
  Vec4 Get() const override {
    MeshRenderer* r = _renderer.get();
    return Vec4(r ? r->GetBlendShapeWeight(_index) : 0.f, 0, 0, 0);
  }
  void Set(const Vec4& v) override {
    if (MeshRenderer* r = _renderer.get()) r->SetBlendShapeWeight(_index, v.x);
  }

 private:
  Ref<MeshRenderer> _renderer;
  int _index;
};

}  // namespace

Result<std::unique_ptr<AnimatedProperty>> RendererPropertyBinder::Bind(GameObject& target, const Track& track) {
  auto* r = target.GetComponent<MeshRenderer>();
  if (!r) return MakeError("object '" + target.path() + "' has no MeshRenderer for property '" + track.property + "'");
  if (track.kind == TrackKind::MaterialFloat || track.kind == TrackKind::MaterialColor) {
    int slots = static_cast<int>(r->sharedMaterials().size());
    // The upper bound applies only if the renderer has shared materials: with two, slot 2 fails,
    // but with none any slot from 0 up is accepted and Find checks it later.
    if (track.material < 0 || (slots > 0 && track.material >= slots))
      return MakeError("object '" + target.path() + "' has no material slot " + std::to_string(track.material));
    return std::unique_ptr<AnimatedProperty>(std::make_unique<MaterialProperty>(
        *r, track.material, track.propertyId, track.kind == TrackKind::MaterialColor));
  }
  if (track.kind == TrackKind::BlendShape) {
    int index = track.blendShape;
    // A negative index means the shape is given by name, which needs a mesh to search.
    if (index < 0) {
      if (!r->mesh()) return MakeError("object '" + target.path() + "' has no mesh for blend shape '" + track.property + "'");
      index = r->mesh()->FindBlendShape(track.property);
    }
    // A count of 0 without a mesh makes an explicit index fail below as well.
    int count = r->mesh() ? static_cast<int>(r->mesh()->blendShapes.size()) : 0;
    if (index < 0 || index >= count)
      return MakeError("object '" + target.path() + "' has no blend shape '" +
                       (track.property.empty() ? std::to_string(track.blendShape) : track.property) + "'");
    return std::unique_ptr<AnimatedProperty>(std::make_unique<BlendShapeProperty>(*r, index));
  }
  return MakeError("track kind is not a renderer property");
}

// Does nothing if a binder is already present, so repeated calls are harmless and one installed
// earlier stays in use.
void InstallRendererPropertyBinder(World& world) {
  if (world.FindService<AnimPropertyBinder>()) return;
  world.AddService<AnimPropertyBinder>(std::make_unique<RendererPropertyBinder>());
}

}  // namespace wyrm
