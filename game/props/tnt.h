// TNT: an explosive barrel's charge, on the barrel's own object (its parent
// is the barrel root). It reacts once: ice or stone make it harmless and it
// goes after 4 s; every other skill lights it, swells the root for 0.2 s and
// blows it up. The blast volume stays live for 3 s: every soldier in it or
// entering it dies, thrown away from the barrel, and every crate in it burns
// and breaks.
#pragma once

#include <memory>
#include <vector>

#include "engine/core/hash.h"
#include "engine/core/math.h"
#include "engine/scene/behaviour.h"
#include "engine/scene/game_object.h"
#include "engine/scene/routine.h"
#include "game/core/enums.h"
#include "game/core/sounds.h"

namespace wyrm {
class Collider;
class Material;
class MeshRenderer;
}  // namespace wyrm

namespace wyrm::game {

class TNT : public Behaviour {
  WYRM_BEHAVIOUR(TNT, Behaviour)
 public:
  static constexpr const char* kTag = "TNT";
  static constexpr uint32_t kTagId = HashName("TNT");

  void Fields(FieldVisitor& v) override;

  void Explode(Skills skill);
  /// Tweens the main colour of `materials` to `color` over 1 s.
  void ChangeColor(Color color);

  /// True from the first reaction on.
  bool reacted() const { return _reacted; }

  Ref<Collider> mainCollider;
  Ref<Collider> sphereCollider;
  Ref<GameObject> boomFx;
  std::vector<Ref<GameObject>> fireFx;
  std::vector<Ref<MeshRenderer>> meshes;
  std::vector<Ref<GameObject>> icePieces;
  std::vector<Ref<GameObject>> stonePieces;
  /// The material instances colour changes act on (the last renderer's).
  std::vector<std::shared_ptr<Material>> materials;

 protected:
  void Start() override;
  void OnTriggerEnter(Collider& other) override;

 private:
  void LightOnFire(bool on);
  void Blow();
  Routine ExplodeAndCleanUp();
  Routine FreezeRoutine(Sfx shellBreaks);
  bool _reacted = false;
  VoiceId _fuse;
};

}  // namespace wyrm::game
