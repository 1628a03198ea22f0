#include "engine/render/mesh_renderer.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <system_error>
#include <thread>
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
  // Renderers of the build under way whose meshes are not made yet, in the
  // order they asked: made together once the build's preloading is done.
  std::vector<std::pair<uint64_t, BehaviourHandle>> waiting;
};

// Offsets along the normal averaged over the vertices that share a position
// (on the same bone), so a faceted surface swells without opening seams.
std::vector<Vec3> SwellOffsets(const Mesh& m, float swell) {
  auto key = [&](size_t i) {
    auto q = [](float v) { return static_cast<uint64_t>(static_cast<int64_t>(std::lround(v * 1000.f)) & 0xFFFFF); };
    const Vec3 p = m.positions[i];
    const uint64_t bone = m.boneIndices.empty() ? 0 : static_cast<uint64_t>(m.boneIndices[i] + 1) & 0xF;
    return q(p.x) | (q(p.y) << 20) | (q(p.z) << 40) | (bone << 60);
  };
  // An open-addressed table sized once: a swelled mesh has thousands of
  // vertices, and each group is still summed in vertex order.
  int bits = 4;
  while ((size_t{1} << bits) < m.vertexCount() * 2) ++bits;
  const size_t cap = size_t{1} << bits;
  std::vector<uint64_t> keys(cap);
  std::vector<uint8_t> used(cap, 0);
  std::vector<Vec3> sums(cap, Vec3(0));
  std::vector<uint32_t> slotOf(m.vertexCount());
  for (size_t i = 0; i < m.vertexCount(); ++i) {
    const uint64_t k = key(i);
    size_t at = static_cast<size_t>((k * 0x9e3779b97f4a7c15ull) >> (64 - bits));
    while (used[at] && keys[at] != k) at = (at + 1) & (cap - 1);
    keys[at] = k;
    used[at] = 1;
    sums[at] += m.normals[i];
    slotOf[i] = static_cast<uint32_t>(at);
  }
  std::vector<Vec3> d(m.vertexCount());
  for (size_t i = 0; i < d.size(); ++i) {
    const Vec3 n = sums[slotOf[i]];
    const float l = glm::length(n);
    d[i] = (l > 1e-9f ? n / l : m.normals[i]) * swell;
  }
  return d;
}

uint64_t PartsKey(const std::vector<MeshPart>& parts) {
  Hasher64 h;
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
    h.Pod(p.bone);
  }
  return h.value;
}

// The parts' key is kept with the shared list: a reload hashes none again.
uint64_t MeshKey(const SharedList<MeshPart>& parts, bool flat, float swell) {
  Hasher64 h;
  h.Pod(parts.Key(PartsKey));
  h.Pod(flat);
  h.Pod(swell);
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
  v.Field("bone", bone, -1);
}

Result<Mesh> BuildMeshFromParts(const std::vector<MeshPart>& parts, bool flat, std::string name) {
  MeshBuilder b;
  std::vector<Vec2> pts;
  int maxSlot = 0;
  for (const MeshPart& p : parts) maxSlot = std::max(maxSlot, p.slot);
  for (int slot = 0; slot <= maxSlot; ++slot) {
    if (slot > 0) b.NextSubMesh();
    for (size_t i = 0; i < parts.size(); ++i) {
      const MeshPart& p = parts[i];
      if (p.slot != slot) continue;
      auto at = [i] { return "parts[" + std::to_string(i) + "]"; };
      if (p.slot < 0) return MakeError(at() + ".slot: must be 0 or more");
      if (p.segments < 3 || p.segments > 128) return MakeError(at() + ".segments: must be 3..128");
      if (p.bone < -1 || p.bone > 255) return MakeError(at() + ".bone: must be -1 (none) or 0..255");
      b.SetTransform(p.position, p.rotation, p.scale).SetColor(p.color).SetBone(p.bone);
      pts.clear();
      for (const Vec3& q : p.points) pts.emplace_back(q.x, q.y);
      if (p.shape == "box") b.AddBox(p.size);
      else if (p.shape == "sphere") b.AddSphere(p.radius, p.segments, std::max(3, p.segments * 2 / 3));
      else if (p.shape == "capsule") b.AddCapsule(p.radius, p.height, p.segments, std::max(2, p.segments / 4));
      else if (p.shape == "cylinder") b.AddCylinder(p.radius, p.radiusTop < 0 ? p.radius : p.radiusTop, p.height, p.segments);
      else if (p.shape == "cone") b.AddCone(p.radius, p.height, p.segments);
      else if (p.shape == "plane") b.AddPlane({p.size.x, p.size.z}, 1);
      else if (p.shape == "lathe") {
        if (pts.size() < 2) return MakeError(at() + ".points: a lathe needs at least 2 profile points");
        b.AddLathe(pts, p.segments);
      } else if (p.shape == "extrude") {
        if (pts.size() < 3) return MakeError(at() + ".points: an extrude needs at least 3 outline points");
        b.AddExtrude(pts, p.size.z);
      } else {
        return MakeError(at() + ".shape: unknown shape '" + p.shape +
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
  v.Field("bones", bones);
}

void MeshRenderer::Awake() { Preload(); }

namespace {
// The mesh of a renderer's parts, as the cache keeps it.
Result<Mesh> MeshOfParts(const std::vector<MeshPart>& parts, bool flat, float swell, std::string name) {
  auto m = BuildMeshFromParts(parts, flat, std::move(name));
  if (m && swell > 0.f) (void)m->AddBlendShape("Swell", SwellOffsets(*m, swell));
  return m;
}
}  // namespace

std::string MeshRenderer::Where() const { return gameObject().path() + ": MeshRenderer."; }

void MeshRenderer::Preload() {
  // Built from a file, a renderer loads before it is first shown (a death's
  // shell), so showing it mid-game costs nothing; built in code, on wake.
  if (_loaded) return;
  _loaded = true;
  bool waits = false;
  if (!_mesh) {
    if (!meshPath.empty()) {
      auto m = world().assets().Load<Mesh>(meshPath);
      if (m) _mesh = *m;
      else log().Error("{}mesh: {}", Where(), m.error());
    } else if (!parts.empty()) {
      auto& cache = world().Persistent<PartMeshCache>();
      uint64_t key = MeshKey(parts, flat, swell);
      if (auto it = cache.meshes.find(key); it != cache.meshes.end()) {
        _mesh = it->second;
      } else if (world().preloading()) {
        // A scene's meshes are many and each is made alone: they are made
        // side by side once every renderer of the build has asked.
        if (cache.waiting.empty()) world().AfterPreloads([w = &world()] { MakeWaitingMeshes(*w); });
        cache.waiting.emplace_back(key, handle());
        waits = true;
      } else {
        auto m = MeshOfParts(parts, flat, swell, gameObject().name());
        if (!m) log().Error("{}{}", Where(), m.error());
        else cache.meshes.emplace(key, _mesh = std::make_shared<const Mesh>(std::move(m.value())));
      }
    }
  }
  if (_slots.empty() && !materialPaths.empty()) {
    RenderWorld& rw = RenderWorld::Install(world());
    _slots.reserve(materialPaths.size());
    _own.reserve(materialPaths.size());  // room for a later swap (a death's material)
    for (size_t i = 0; i < materialPaths.size(); ++i) {
      const std::string& p = materialPaths[i];
      std::shared_ptr<const Material> m;
      if (p.rfind("shader:", 0) == 0) {
        const std::string_view name = std::string_view(p).substr(7);
        if (const Shader* s = FindShader(name)) m = rw.ShaderMaterial(*s);
        else log().Error("{}materials[{}]: unknown shader '{}'", Where(), i, name);
      } else {
        auto r = world().assets().Load<Material>(p);
        if (r) m = *r;
        else log().Error("{}materials[{}]: {}", Where(), i, r.error());
      }
      // A slot that failed keeps its place (drawn with the default) so the
      // other slots still line up with their sub-meshes.
      _slots.push_back(m ? m : rw.ShaderMaterial(DefaultShader()));
      _own.push_back(nullptr);
    }
  }
  if (!waits) MeshLoaded();
}

void MeshRenderer::MeshLoaded() {
  if (_mesh && !_mesh->boneIndices.empty()) {
    const int most = *std::max_element(_mesh->boneIndices.begin(), _mesh->boneIndices.end());
    if (most >= static_cast<int>(bones.size()))
      log().Error("{}bones: the parts name bone {} but {} bones are given; those vertices stay in place", Where(), most,
                  bones.size());
  }
  // Every weight has its place already, so a swell mid-game allocates nothing.
  if (_mesh && _weights.size() < _mesh->blendShapes.size()) _weights.resize(_mesh->blendShapes.size(), 0.f);
  ++_blendVersion;
}

void MeshRenderer::MakeWaitingMeshes(World& world) {
  auto& cache = world.Persistent<PartMeshCache>();
  std::vector<std::pair<uint64_t, BehaviourHandle>> waiting;
  waiting.swap(cache.waiting);
  // One job per mesh not made yet, from the first renderer that asked for
  // it (whose name the mesh takes, as when made in turn).
  struct Job {
    uint64_t key;
    const MeshRenderer* from;
    Result<Mesh> made = Mesh();
  };
  std::vector<Job> jobs;
  std::unordered_map<uint64_t, size_t> jobOf;
  for (auto& [key, h] : waiting) {
    auto* r = static_cast<const MeshRenderer*>(world.ResolveBehaviour(h));
    if (r && !cache.meshes.count(key) && jobOf.try_emplace(key, jobs.size()).second) jobs.push_back({key, r});
  }
  std::vector<std::string> names(jobs.size());
  for (size_t i = 0; i < jobs.size(); ++i) names[i] = jobs[i].from->gameObject().name();
  std::atomic<size_t> next{0};
  auto work = [&] {
    for (size_t i; (i = next.fetch_add(1)) < jobs.size();)
      jobs[i].made = MeshOfParts(jobs[i].from->parts, jobs[i].from->flat, jobs[i].from->swell, names[i]);
  };
  std::vector<std::thread> helpers;
  const size_t wanted = std::min<size_t>({jobs.size() / 8, std::max(1u, std::thread::hardware_concurrency()) - 1, 3});
  for (size_t i = 0; i < wanted; ++i) {
    try {
      helpers.emplace_back(work);
    } catch (const std::system_error&) {
      break;  // fewer hands, the same meshes
    }
  }
  work();
  for (std::thread& t : helpers) t.join();
  for (Job& j : jobs)
    if (j.made) {
      j.made->Renumber();
      cache.meshes.emplace(j.key, std::make_shared<const Mesh>(std::move(j.made.value())));
    }
  for (auto& [key, h] : waiting) {
    auto* r = static_cast<MeshRenderer*>(world.ResolveBehaviour(h));
    if (!r) continue;
    if (auto it = cache.meshes.find(key); it != cache.meshes.end()) r->_mesh = it->second;
    else if (auto j = jobOf.find(key); j != jobOf.end()) r->log().Error("{}{}", r->Where(), jobs[j->second].made.error());
    r->MeshLoaded();
  }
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

bool MeshRenderer::SetSharedMaterial(size_t slot, std::shared_ptr<const Material> material) {
  if (slot >= _slots.size()) return false;
  _slots[slot] = std::move(material);
  if (slot < _own.size()) _own[slot] = nullptr;  // the slot no longer holds this renderer's own copy
  return true;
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

void MeshRenderer::ReserveMaterials(size_t count) {
  _slots.reserve(count);
  _own.reserve(count);
}

void MeshRenderer::SetMaterials(const std::vector<std::shared_ptr<Material>>& materials) {
  _own.assign(materials.begin(), materials.end());
  _slots.assign(_own.begin(), _own.end());
  FillEmptySlots();
}

void MeshRenderer::SetMaterial(std::shared_ptr<Material> material) {
  _own.assign(1, std::move(material));
  _slots.assign(_own.begin(), _own.end());
  FillEmptySlots();
}

void MeshRenderer::FillEmptySlots() {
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
  positions = &_mesh->positions;
  normals = &_mesh->normals;
  if (hasBlendShapes()) {
    if (_blendedAt != _blendVersion) {
      _mesh->ApplyBlendShapes(_weights, _blendPos, _blendNrm);
      _blendedAt = _blendVersion;
    }
    positions = &_blendPos;
    normals = &_blendNrm;
  }
  if (!skinned()) return;
  // Each bone's pose in this renderer's space; the vertices are worked out
  // again only when a pose or a weight moved.
  bool moved = _skin.size() != bones.size();
  _skin.resize(bones.size(), Mat4(1.f));
  const Mat4 toRenderer = glm::inverse(transform().localToWorldMatrix());
  for (size_t b = 0; b < bones.size(); ++b) {
    const GameObject* bone = bones[b].get();
    if (!bone) continue;
    const Mat4 m = toRenderer * bone->transform().localToWorldMatrix();
    if (m != _skin[b]) {
      _skin[b] = m;
      moved = true;
    }
  }
  if (moved) ++_blendVersion;
  if (_skinnedAt != _blendVersion) {
    const std::vector<Vec3>& p = *positions;
    const std::vector<Vec3>& n = *normals;
    _skinPos.resize(p.size());
    _skinNrm.resize(n.size());
    const std::vector<int16_t>& bi = _mesh->boneIndices;
    for (size_t i = 0; i < p.size(); ++i) {
      const int b = bi[i];
      if (b < 0 || b >= static_cast<int>(_skin.size())) {
        _skinPos[i] = p[i];
        _skinNrm[i] = n[i];
        continue;
      }
      const Mat4& m = _skin[b];
      _skinPos[i] = Vec3(m * Vec4(p[i], 1.f));
      const Vec3 rn = Mat3(m) * n[i];
      const float l = glm::length(rn);
      _skinNrm[i] = l > 1e-12f ? rn / l : n[i];
    }
    _skinnedAt = _blendVersion;
  }
  positions = &_skinPos;
  normals = &_skinNrm;
}

}  // namespace wyrm
