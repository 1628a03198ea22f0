#include "engine/render/mesh_renderer.h"

#include <unordered_map>

#include "engine/core/hash.h"
#include "engine/render/render_world.h"
#include "engine/scene/world.h"

namespace wyrm {

namespace {
// Meshes built from parts, by content: copies of one template share one mesh
// (meshes are immutable once built), and a scene reload builds none again.
struct PartMeshCache {
  std::unordered_map<uint64_t, std::shared_ptr<const Mesh>> meshes;
};

uint64_t PartsKey(const std::vector<MeshPart>& parts, bool flat, float swell) {
  Hasher64 h;
  h.Pod(flat);
  h.Pod(swell);
  for (const MeshPart& p : parts) {
    h.Text(p.shape);
    h.Pod(p.size);
    h.Pod(p.radius);
    h.Pod(p.radiusTop);
    h.Pod(p.height);
    h.Pod(p.segments);
    h.Pod(p.points.size());
    if (!p.points.empty()) h.Bytes(p.points.data(), p.points.size() * sizeof(Vec3));
    h.Pod(p.position);
    h.Pod(p.rotation);
    h.Pod(p.scale);
    h.Pod(p.color);
    h.Pod(p.slot);
  }
  return h.value;
}
}  // namespace

void MeshPart::Fields(FieldVisitor& v) {
  v.Field("shape", shape, "box");
  v.Field("size", size, Vec3(1));
  v.Field("radius", radius, 0.5f);
  v.Field("radiusTop", radiusTop, -1.f);
  v.Field("height", height, 1.f);
  v.Field("segments", segments, 12);
  v.Field("points", points);
  v.Field("position", position, Vec3(0));
  v.Field("rotation", rotation, Vec3(0));
  v.Field("scale", scale, Vec3(1));
  v.Field("color", color, Color(1));
  v.Field("slot", slot, 0);
}

Result<Mesh> BuildMeshFromParts(const std::vector<MeshPart>& parts, bool flat, std::string name) {
  MeshBuilder b;
  int maxSlot = 0;
  for (const MeshPart& p : parts) maxSlot = std::max(maxSlot, p.slot);
  for (int slot = 0; slot <= maxSlot; ++slot) {
    if (slot > 0) b.NextSubMesh();
    for (size_t i = 0; i < parts.size(); ++i) {
      const MeshPart& p = parts[i];
      if (p.slot != slot) continue;
      const std::string at = "parts[" + std::to_string(i) + "]";
      if (p.slot < 0) return MakeError(at + ".slot: must be 0 or more");
      if (p.segments < 3 || p.segments > 128) return MakeError(at + ".segments: must be 3..128");
      b.SetTransform(p.position, p.rotation, p.scale).SetColor(p.color);
      std::vector<Vec2> pts;
      for (const Vec3& q : p.points) pts.emplace_back(q.x, q.y);
      if (p.shape == "box") b.AddBox(p.size);
      else if (p.shape == "sphere") b.AddSphere(p.radius, p.segments, std::max(3, p.segments * 2 / 3));
      else if (p.shape == "capsule") b.AddCapsule(p.radius, p.height, p.segments, std::max(2, p.segments / 4));
      else if (p.shape == "cylinder") b.AddCylinder(p.radius, p.radiusTop < 0 ? p.radius : p.radiusTop, p.height, p.segments);
      else if (p.shape == "cone") b.AddCone(p.radius, p.height, p.segments);
      else if (p.shape == "plane") b.AddPlane({p.size.x, p.size.z}, 1);
      else if (p.shape == "lathe") {
        if (pts.size() < 2) return MakeError(at + ".points: a lathe needs at least 2 profile points");
        b.AddLathe(pts, p.segments);
      } else if (p.shape == "extrude") {
        if (pts.size() < 3) return MakeError(at + ".points: an extrude needs at least 3 outline points");
        b.AddExtrude(pts, p.size.z);
      } else {
        return MakeError(at + ".shape: unknown shape '" + p.shape +
                         "' (box, sphere, capsule, cylinder, cone, plane, lathe, extrude)");
      }
    }
  }
  return b.Build(flat ? Shading::Flat : Shading::Smooth, std::move(name));
}

void MeshRenderer::Fields(FieldVisitor& v) {
  v.Field("mesh", meshPath);
  v.Field("parts", parts);
  v.Field("flat", flat, true);
  v.Field("swell", swell, 0.f);
  v.Field("materials", materialPaths);
  v.Field("blendShapeWeights", _weights);
}

void MeshRenderer::Awake() {
  const std::string at = gameObject().path() + ": MeshRenderer.";
  if (!_mesh) {
    if (!meshPath.empty()) {
      auto m = world().assets().Load<Mesh>(meshPath);
      if (m) _mesh = *m;
      else log().Error("{}mesh: {}", at, m.error());
    } else if (!parts.empty()) {
      auto& cache = world().Persistent<PartMeshCache>().meshes;
      uint64_t key = PartsKey(parts, flat, swell);
      if (auto it = cache.find(key); it != cache.end()) {
        _mesh = it->second;
      } else {
        auto m = BuildMeshFromParts(parts, flat, gameObject().name());
        if (!m) {
          log().Error("{}{}", at, m.error());
        } else {
          if (swell > 0.f) {
            std::vector<Vec3> d(m->vertexCount());
            for (size_t i = 0; i < d.size(); ++i) d[i] = m->normals[i] * swell;
            (void)m->AddBlendShape("Swell", std::move(d));
          }
          _mesh = std::make_shared<const Mesh>(std::move(m.value()));
          cache.emplace(key, _mesh);
        }
      }
    }
  }
  if (_slots.empty() && !materialPaths.empty()) {
    RenderWorld& rw = RenderWorld::Install(world());
    for (size_t i = 0; i < materialPaths.size(); ++i) {
      const std::string& p = materialPaths[i];
      std::shared_ptr<const Material> m;
      if (p.rfind("shader:", 0) == 0) {
        if (const Shader* s = FindShader(p.substr(7))) m = rw.ShaderMaterial(*s);
        else log().Error("{}materials[{}]: unknown shader '{}'", at, i, p.substr(7));
      } else {
        auto r = world().assets().Load<Material>(p);
        if (r) m = *r;
        else log().Error("{}materials[{}]: {}", at, i, r.error());
      }
      // A slot that failed keeps its place (drawn with the default) so the
      // other slots still line up with their sub-meshes.
      _slots.push_back(m ? m : rw.ShaderMaterial(DefaultShader()));
      _own.push_back(nullptr);
    }
  }
  ++_blendVersion;
}

void MeshRenderer::OnEnable() {
  if (!_registered) {
    RenderWorld::Install(world()).Add(*this);
    _registered = true;
  }
}

void MeshRenderer::OnDisable() {
  if (_registered) {
    if (RenderWorld* rw = RenderWorld::Find(world())) rw->Remove(*this);
    _registered = false;
  }
}

void MeshRenderer::SetMesh(std::shared_ptr<const Mesh> mesh) {
  _mesh = std::move(mesh);
  ++_blendVersion;
}

void MeshRenderer::SetSharedMaterials(std::vector<std::shared_ptr<const Material>> materials) {
  _slots = std::move(materials);
  _own.assign(_slots.size(), nullptr);
}

const std::shared_ptr<const Material>& MeshRenderer::sharedMaterial() const {
  static const std::shared_ptr<const Material> kNone;
  return _slots.empty() ? kNone : _slots[0];
}

const std::vector<std::shared_ptr<Material>>& MeshRenderer::materials() {
  _own.resize(_slots.size());
  for (size_t i = 0; i < _slots.size(); ++i)
    if (!_own[i]) {
      auto copy = std::make_shared<Material>(*_slots[i]);
      copy->SetName(_slots[i]->name() + " (Instance)");
      _own[i] = copy;
      _slots[i] = copy;
    }
  _ownView = _own;
  return _ownView;
}

Material& MeshRenderer::material() {
  if (_slots.empty()) {
    _slots.push_back(std::make_shared<const Material>());
    _own.push_back(nullptr);
  }
  return *materials()[0];
}

void MeshRenderer::SetMaterials(std::vector<std::shared_ptr<Material>> materials) {
  _own = std::move(materials);
  _slots.assign(_own.begin(), _own.end());
  // A null entry would leave a hole the draw cannot fill: use the default.
  for (size_t i = 0; i < _slots.size(); ++i)
    if (!_slots[i]) {
      _own[i] = std::make_shared<Material>();
      _slots[i] = _own[i];
    }
}

void MeshRenderer::SetBlendShapeWeight(int index, float weight) {
  if (index < 0 || !_mesh || index >= static_cast<int>(_mesh->blendShapes.size())) return;
  if (static_cast<int>(_weights.size()) <= index) _weights.resize(index + 1, 0.f);
  if (_weights[index] == weight) return;
  _weights[index] = weight;
  ++_blendVersion;
}

float MeshRenderer::GetBlendShapeWeight(int index) const {
  return index >= 0 && index < static_cast<int>(_weights.size()) ? _weights[index] : 0.f;
}

void MeshRenderer::BlendedVertices(const std::vector<Vec3>*& positions, const std::vector<Vec3>*& normals) {
  if (!_mesh) {
    positions = normals = nullptr;
    return;
  }
  if (!hasBlendShapes()) {
    positions = &_mesh->positions;
    normals = &_mesh->normals;
    return;
  }
  if (_blendedAt != _blendVersion) {
    _mesh->ApplyBlendShapes(_weights, _blendPos, _blendNrm);
    _blendedAt = _blendVersion;
  }
  positions = &_blendPos;
  normals = &_blendNrm;
}

}  // namespace wyrm
