// PooledEffect: a scene object that shows an effect template while it is
// active. The copies come from a per-World pool and go back to it when the
// object goes inactive or away, so once the pool has grown to the most
// effects shown at once, showing one costs no new objects or memory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/scene/behaviour.h"
#include "engine/scene/world.h"

namespace wyrm {

class ParticleSystem;

/// The free copies of each effect template, by hashed path. Copies are
/// objects of the active scene, so a scene load ends them with it.
class EffectPool {
 public:
  static EffectPool& Of(World& world) { return world.Persistent<EffectPool>(); }
  /// A copy of `path` (a free one if there is one), active, its particles
  /// cleared and playing. Null and an error logged when the template fails.
  GameObject* Take(World& world, uint32_t pathId, const std::string& path);
  void Give(uint32_t pathId, GameObject& copy);
  /// Free copies of `pathId` still alive.
  size_t freeCount(uint32_t pathId) const;

 private:
  struct Free {
    uint32_t pathId;
    std::vector<Ref<GameObject>> copies;
  };
  std::vector<Free> _free;
};

class PooledEffect : public Behaviour {
  WYRM_BEHAVIOUR(PooledEffect, Behaviour)
 public:
  void Fields(FieldVisitor& v) override;
  void Awake() override;
  void OnEnable() override;
  void LateUpdate() override;
  void OnDisable() override;

  /// The copy shown now (null while inactive).
  GameObject* shown() const { return _shown.get(); }

  /// Designer data: the effect template's asset path.
  std::string effect;

 private:
  void Follow();
  uint32_t _pathId = 0;
  Ref<GameObject> _shown;
};

}  // namespace wyrm
