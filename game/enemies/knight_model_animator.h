// The knights' blows: the clip event "HitPlayer" of a knight's attack
// animation takes the knight's dmg from the dragon. Sword knights and spear
// knights differ only in their clips, so one class serves both names.
#pragma once

#include "engine/scene/world.h"

namespace wyrm::game {

class Enemy;

class KnightModelAnimator : public Behaviour {
  WYRM_BEHAVIOUR(KnightModelAnimator, Behaviour)
 public:
  static void Describe(TypeBuilder<KnightModelAnimator>& t);
  void Fields(FieldVisitor& v) override;
  /// A blow of a dead knight (its clip still running) does nothing.
  void HitPlayer();

  Ref<Enemy> mainEnemyScript;
};

class SpearKnightModelAnimator : public KnightModelAnimator {
  WYRM_BEHAVIOUR(SpearKnightModelAnimator, KnightModelAnimator)
};

}  // namespace wyrm::game
