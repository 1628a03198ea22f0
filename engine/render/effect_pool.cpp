/*
 * Lends out copies of effect templates and takes them back for reuse. PooledEffect takes a copy
 * when enabled, moves it along with its own transform in LateUpdate and gives it back when
 * disabled. The pool holds only idle copies, switched off and filed by path hash; a copy on show
 * is tracked by its PooledEffect alone.
 */
#include "engine/render/effect_pool.h"

#include "engine/core/hash.h"
#include "engine/render/particle_system.h"
#include "engine/scene/world.h"

namespace wyrm {

namespace {
// Restarts every particle system of a copy; the walk uses the frame's
// scratch list, so a reused copy allocates nothing.
void Restart(World& world, GameObject& copy) {
  FrameArena::Scope scope(world.frameArena());
  ScratchVector<ParticleSystem*> systems(&world.frameArena());
  copy.GetComponentsInChildren(systems, true);
  for (ParticleSystem* ps : systems) {
    ps->Stop(true);
    ps->Play();
  }
}
}  // namespace

GameObject* EffectPool::Take(World& world, uint32_t pathId, const std::string& path) {
  for (Free& f : _free) {
    if (f.pathId != pathId) continue;
    while (!f.copies.empty()) {
      // A pooled copy may have been destroyed meanwhile; its reference then yields null and is
      // dropped, and the next one is tried.
      Ref<GameObject> copy = f.copies.back();
      f.copies.pop_back();
      if (GameObject* g = copy.get()) {
        g->SetActive(true);
        Restart(world, *g);
        return g;
      }
    }
    // Give keeps one entry for each pathId, so no later entry can match.
    break;
  }
  auto made = world.Instantiate(path);
  if (!made) {
    world.log().Error("effect '{}': {}", path, made.error());
    return nullptr;
  }
  Restart(world, **made);
  return *made;
}

void EffectPool::Give(uint32_t pathId, GameObject& copy) {
  // A destroyed copy cannot be shown again, so it is not pooled.
  if (copy.destroyed()) return;
  copy.SetActive(false);
  for (Free& f : _free)
    if (f.pathId == pathId) {
      f.copies.push_back(Ref<GameObject>(&copy));
      return;
    }
  _free.push_back({pathId, {Ref<GameObject>(&copy)}});
}

size_t EffectPool::freeCount(uint32_t pathId) const {
  size_t n = 0;
  for (const Free& f : _free)
    if (f.pathId == pathId)
      for (const Ref<GameObject>& c : f.copies) n += c ? 1 : 0;
  return n;
}

void PooledEffect::Fields(FieldVisitor& v) { v.Field("effect", effect); }

void PooledEffect::Awake() {
  _pathId = HashName(effect);
  if (effect.empty()) log().Error("{}: PooledEffect.effect: no template named; nothing is shown", gameObject().path());
}

void PooledEffect::OnEnable() {
  // A copy already on show is kept; taking a second would lose track of the first.
  if (effect.empty() || _shown) return;
  GameObject* copy = EffectPool::Of(world()).Take(world(), _pathId, effect);
  if (!copy) return;
  _shown = Ref<GameObject>(copy);
  // Placed at once, since a reused copy still stands where it was last shown.
  Follow();
}

void PooledEffect::LateUpdate() { Follow(); }

void PooledEffect::OnDisable() {
  if (GameObject* copy = _shown.get()) EffectPool::Of(world()).Give(_pathId, *copy);
  _shown = {};
}

void PooledEffect::Follow() {
  GameObject* copy = _shown.get();
  if (!copy) return;
  Transform& t = copy->transform();
  t.SetPositionAndRotation(transform().position(), transform().rotation());
  // The world scale is written as a local scale, so the sizes match only while the copy has no
  // scaled parent.
  t.SetLocalScale(transform().lossyScale());
}

}  // namespace wyrm
