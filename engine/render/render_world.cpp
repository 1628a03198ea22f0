/*
 * Holds a World's render state and drives its particles. Behaviours register themselves in plain
 * pointer lists, which the fixed step and the render queue walk. Particle work is split in two:
 * OnFixedStep simulates and records contacts, OnAfterFixedStep hands them to the behaviours, so
 * gameplay callbacks do not run in the middle of a simulation pass. Scene settings are parsed into
 * a copy and take effect only if the whole block is valid.
 */
#include "engine/render/render_world.h"

#include <nlohmann/json.hpp>

#include <algorithm>

#include "engine/render/camera.h"
#include "engine/render/effect_pool.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/particle_system.h"
#include "engine/physics/physics_world.h"
#include "engine/scene/scene_file.h"
#include "engine/scene/world.h"

namespace wyrm {

namespace {
// Fills the gap with the last element instead of shifting: removing B from A, B, C, D leaves A, D,
// C. A pointer that is not in the list is ignored.
template <class T>
void SwapRemove(std::vector<T*>& v, T* x) {
  auto it = std::find(v.begin(), v.end(), x);
  if (it == v.end()) return;
  // Order matters to nobody but cameras, which are sorted when drawn.
  *it = v.back();
  v.pop_back();
}

// Starts from all ones, so three components leave alpha at 1: [0.2, 0.4, 0.6] becomes (0.2, 0.4,
// 0.6, 1). Values are not clamped. ApplySettings also reads the light direction through this.
Result<Color> JsonColor(const nlohmann::json& j, const std::string& where) {
  if (!j.is_array() || (j.size() != 3 && j.size() != 4))
    return MakeError(where + ": expected [r, g, b] or [r, g, b, a]");
  Color c(1);
  for (size_t i = 0; i < j.size(); ++i) {
    if (!j[i].is_number()) return MakeError(where + ": component " + std::to_string(i) + " is not a number");
    c[static_cast<int>(i)] = j[i].get<float>();
  }
  return c;
}
/// Particle collision against the World's physics colliders.
class PhysicsParticleQuery final : public ParticleCollisionQuery {
 public:
  // Keeps a reference, so the PhysicsWorld has to outlive this query.
  explicit PhysicsParticleQuery(PhysicsWorld& p) : _physics(p) {}
  bool Segment(Vec3 from, Vec3 to, uint32_t mask, ParticleHit& hit) override {
    GameObject* o = _physics.ParticleSegment(from, to, mask, hit.point, hit.normal);
    hit.object = o;
    return o != nullptr;
  }

 private:
  PhysicsWorld& _physics;
};
}  // namespace

void RegisterRenderLoaders(AssetCache& assets) {
  // Makes repeated calls harmless: a Material loader already in the cache stays.
  if (assets.HasLoader<Material>()) return;
  assets.RegisterLoader<Material>([](AssetCache& cache, const std::string& path) -> Result<std::shared_ptr<const Material>> {
    auto text = cache.ReadText(path);
    if (!text) return MakeError(text.error());
    auto m = Material::FromJson(*text, path);
    if (!m) return MakeError(m.error());
    return std::make_shared<const Material>(std::move(m.value()));
  });
}

void RegisterRenderTypes(TypeRegistry& registry) {
  registry.Add<MeshRenderer>();
  registry.Add<Camera>();
  registry.Add<ParticleSystem>();
  registry.Add<PooledEffect>();
}

void RenderWorld::SetScreen(const Screen& screen) {
  // Setting the same screen again raises nothing, so this may be called with an unchanged size.
  // The new value is stored before the event, and listeners that read screen() see it.
  if (screen == _screen) return;
  _screen = screen;
  screenChanged.Raise(_screen);
}

// Gets or creates, so callers need not care who comes first. The World's service holds the object;
// AddSystem receives a reference to that same object.
RenderWorld& RenderWorld::Install(World& world) {
  if (RenderWorld* r = world.FindService<RenderWorld>()) return *r;
  RenderWorld& r = world.AddService(std::make_unique<RenderWorld>());
  world.AddSystem(r);
  RegisterRenderLoaders(world.assets());
  return r;
}

RenderWorld* RenderWorld::Find(World& world) { return world.FindService<RenderWorld>(); }

void RenderWorld::Remove(MeshRenderer& r) { SwapRemove(_renderers, &r); }
void RenderWorld::Remove(Camera& c) { SwapRemove(_cameras, &c); }
void RenderWorld::Remove(ParticleSystem& p) { SwapRemove(_particles, &p); }

// A tagged camera wins even when an untagged one stands earlier in the list; the first usable
// untagged one is kept in case no tag turns up.
Camera* RenderWorld::mainCamera() const {
  static constexpr uint32_t kMainTag = HashName("MainCamera");
  Camera* fallback = nullptr;
  for (Camera* c : _cameras) {
    if (!c->isActiveAndEnabled() || c->gameObject().destroyed()) continue;
    if (c->gameObject().HasTag(kMainTag)) return c;
    if (!fallback) fallback = c;
  }
  return fallback;
}

// One material per shader address, made on first request. Sharing matters twice: MakeRuns merges
// draws by material pointer, and the render queue keeps the raw pointer after its shared_ptr is
// gone, relying on the reference held here.
std::shared_ptr<const Material> RenderWorld::ShaderMaterial(const Shader& shader) {
  for (auto& [s, m] : _shaderMaterials)
    if (s == &shader) return m;
  auto m = std::make_shared<const Material>(shader, std::string(shader.name));
  _shaderMaterials.emplace_back(&shader, m);
  return m;
}

void RenderWorld::OnFixedStep(World& world, float dt) {
  if (!_collisions) {
    // Looked up again on later steps until a PhysicsWorld is found, so physics may be added after
    // rendering. A query from SetCollisionQuery takes precedence.
    if (!_physicsQuery)
      if (PhysicsWorld* pw = PhysicsWorld::Find(world)) _physicsQuery = std::make_unique<PhysicsParticleQuery>(*pw);
    _active = _physicsQuery.get();
  } else {
    _active = _collisions;
  }
  // A behaviour's callbacks may enable or disable systems; step a copy
  // (with the list's room: assign() alone sizes it exactly, so each new
  // high of systems would take the heap).
  _stepScratch.reserve(_particles.capacity());
  _stepScratch.assign(_particles.begin(), _particles.end());
  for (ParticleSystem* p : _stepScratch) {
    // Checked at each turn, since the copy still lists systems that were disabled after it was
    // made.
    if (!p->isActiveAndEnabled() || p->gameObject().destroyed()) continue;
    ParticleSim& sim = p->sim();
    const bool collide = sim.settings.collision && _active;
    sim.Simulate(dt, p->emitterMatrix(), collide ? _active : nullptr);
    // Stored as refs, not pointers: either object may be gone by the time the contact is
    // delivered.
    for (GameObject* hit : sim.hitsThisStep())
      if (hit && !hit->destroyed()) _pending.push_back({p->gameObject().ref(), hit->ref()});
  }
}

void RenderWorld::OnAfterFixedStep(World&) {
  // Delivered after the step so callbacks may destroy or spawn freely.
  for (size_t i = 0; i < _pending.size(); ++i) {
    // A copy, so the contact stays valid whatever callbacks do to the list.
    const PendingHit h = _pending[i];
    if (GameObject* target = h.hit.get()) {
      for (size_t k = 0; k < target->behaviours().size(); ++k) {
        Behaviour* b = target->behaviours()[k].get();
        // Resolved again for each behaviour, because the callback before may have destroyed the
        // emitter; the remaining calls are then dropped. Indexing with a fresh size check also
        // copes with behaviours being added on the way.
        GameObject* emitter = h.emitter.get();
        if (!emitter) break;
        if (b->isActiveAndEnabled() && !b->destroyed()) b->OnParticleCollision(*emitter);
      }
    }
    // The hit object's callbacks have run by now, so both refs are resolved anew before the
    // emitter's side is told.
    if (GameObject* emitter = h.emitter.get()) {
      for (size_t k = 0; k < emitter->behaviours().size(); ++k) {
        Behaviour* b = emitter->behaviours()[k].get();
        GameObject* target = h.hit.get();
        if (!target) break;
        if (b->isActiveAndEnabled() && !b->destroyed()) b->OnParticleCollision(*target);
      }
    }
  }
  _pending.clear();
}

void RenderWorld::OnEndOfFrame(World&) {
  _overlay.Clear();
  _worldOverlay.Clear();
}

void RenderWorld::OnSceneLoaded(World& world, const SceneDesc& scene) {
  // Without a "render" block the scene keeps the settings already in force.
  if (!scene.settings.contains("render")) return;
  Status s = ApplySettings(world, scene.settings["render"], scene.file);
  if (!s) world.log().Error("{}", s.error());
}

Status RenderWorld::ApplySettings(World& world, const nlohmann::json& j, const std::string& file) {
  const std::string at = file + ": settings.render";
  if (!j.is_object()) return MakeError(at + " must be an object");
  // Edits a copy of the current settings: fields the block leaves out keep their present values,
  // and an error return part-way changes nothing.
  RenderSettings s = _settings;
  for (auto it = j.begin(); it != j.end(); ++it) {
    const std::string& key = it.key();
    const nlohmann::json& v = *it;
    if (key == "sky") {
      if (v.is_null()) {
        s.skybox = nullptr;
      } else if (v.is_string()) {
        auto m = world.assets().Load<Material>(v.get<std::string>());
        if (!m) return MakeError(at + ".sky: " + m.error());
        s.skybox = *m;
      } else if (v.is_object()) {
        nlohmann::json inline_ = v;
        // An inline sky may leave out its shader. The name is added to a copy, as the scene's own
        // JSON is const.
        if (!inline_.contains("shader")) inline_["shader"] = "Sky";
        auto m = Material::FromJson(inline_.dump(), at + ".sky");
        if (!m) return MakeError(m.error());
        s.skybox = std::make_shared<const Material>(std::move(m.value()));
      } else {
        return MakeError(at + ".sky must be a material path or an inline material");
      }
    } else if (key == "fog") {
      if (!v.is_object()) return MakeError(at + ".fog must be an object");
      for (auto f = v.begin(); f != v.end(); ++f) {
        const std::string where = at + ".fog." + f.key();
        // The type test is part of the match, so "enabled": 1 falls through to the error below
        // instead of being converted.
        if (f.key() == "enabled" && f->is_boolean()) {
          s.fog = f->get<bool>();
        } else if (f.key() == "color") {
          auto c = JsonColor(*f, where);
          if (!c) return MakeError(c.error());
          s.fogColor = *c;
        } else if ((f.key() == "start" || f.key() == "end") && f->is_number()) {
          (f.key() == "start" ? s.fogStart : s.fogEnd) = f->get<float>();
        } else {
          return MakeError(where + ": unknown field or wrong type (enabled: bool, color: [r,g,b,a], start/end: numbers)");
        }
      }
      // Checked after the whole object, as start and end may come in either order. A value left
      // out is compared as it stands: with end at 160, a lone "start": 200 is refused.
      if (s.fogEnd <= s.fogStart) return MakeError(at + ".fog: end must be greater than start");
    } else if (key == "light") {
      if (!v.is_object()) return MakeError(at + ".light must be an object");
      for (auto f = v.begin(); f != v.end(); ++f) {
        const std::string where = at + ".light." + f.key();
        if (f.key() == "direction") {
          auto c = JsonColor(*f, where);
          // Normalizing a vector of almost no length would divide by about zero, so it is refused.
          // [0, -2, 0] is stored as (0, -1, 0); a fourth component is accepted and dropped.
          if (!c || glm::length(Vec3(*c)) < 1e-6f) return MakeError(where + ": expected a non-zero [x, y, z]");
          s.lightDirection = glm::normalize(Vec3(*c));
        } else if (f.key() == "color" || f.key() == "fill" || f.key() == "ambient") {
          auto c = JsonColor(*f, where);
          if (!c) return MakeError(c.error());
          (f.key() == "color" ? s.lightColor : f.key() == "fill" ? s.fillColor : s.ambientColor) = *c;
        } else {
          return MakeError(where + ": unknown field (direction, color, fill, ambient)");
        }
      }
    } else {
      // A misspelt key fails the whole block instead of being skipped, so it shows up in the log.
      return MakeError(at + "." + key + ": unknown field (sky, fog, light)");
    }
  }
  // The one place the new settings take effect, reached after the last field has passed.
  _settings = std::move(s);
  return {};
}

}  // namespace wyrm
