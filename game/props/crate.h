// Crate: a wooden crate on the route. The ice skill encases it, the stone
// gaze petrifies it, every other skill (and a barrel's blast) sets it alight
// and breaks it into pieces that fly apart and vanish after 5 s.
#pragma once

#include <vector>

#include "engine/core/hash.h"
#include "engine/core/math.h"
#include "engine/scene/behaviour.h"
#include "engine/scene/game_object.h"
#include "engine/scene/routine.h"
#include "game/core/enums.h"
#include "game/core/sounds.h"

namespace wyrm {
class Rigidbody;
class Collider;
class MeshRenderer;
}  // namespace wyrm

namespace wyrm::game {

class Crate : public Behaviour {
  WYRM_BEHAVIOUR(Crate, Behaviour)
 public:
  static constexpr const char* kTag = "Crate";
  static constexpr uint32_t kTagId = HashName("Crate");

  void Fields(FieldVisitor& v) override;

  /// A hit; `direction` (the barrel minus the crate) is read only when `tnt`.
  /// The ray resting on a crate calls this every physics step.
  void DestroyCrate(bool tnt, Vec3 direction, Skills skill);

  std::vector<Ref<Rigidbody>> crateRbs;
  std::vector<Ref<Collider>> crateColliders;
  std::vector<Ref<MeshRenderer>> meshes;
  Ref<Collider> mainCollider;
  Ref<GameObject> burnFx;
  std::vector<Ref<GameObject>> icePieces;
  std::vector<Ref<GameObject>> stonePieces;

  /// DestroyCrate calls so far (what a ray resting on the crate counts up).
  int hits = 0;

 private:
  Routine TurnStoneRoutine();
  Routine FreezeRoutine();
  Routine BurnForSeconds(float time);
  Routine DestroyAndCleanUp(bool tnt, Vec3 direction);
  Routine PlayAfter(Sfx sound, float seconds);
  void HideMeshes();
};

}  // namespace wyrm::game
