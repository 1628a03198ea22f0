// LevelTuning: how hard one level's soldiers fight, set by the designer on
// the level's route root (assets/routes/level_NN.json). Each kind has its
// damage per blow or arrow, its hit points and its attack pace (a factor on
// its animation speed: its blows and arrows are events of the attack clip,
// so a knight's blows and an archer's arrows per second scale with it; its
// walk on the nav mesh does not). A soldier
// reads the tuning of the route it stands on when it starts; without one
// its template's values hold.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "engine/scene/behaviour.h"
#include "game/core/enums.h"

namespace wyrm::game {

struct SoldierTuning {
  /// Below 0: the template's own value.
  int dmg = -1;
  int hitPoints = -1;
  float attackSpeed = 1;

  void Fields(FieldVisitor& v) {
    v.Field("dmg", dmg, -1);
    v.Field("hitPoints", hitPoints, -1);
    v.Field("attackSpeed", attackSpeed, 1.f);
  }
};

class LevelTuning : public Behaviour {
  WYRM_BEHAVIOUR(LevelTuning, Behaviour)
 public:
  // A designer's sane range: a blow never takes more than half the dragon,
  // a soldier falls to a handful of hits, a clip plays at a pace it reads.
  static constexpr int kMaxDamage = 50;
  static constexpr int kMaxHitPoints = 40;
  static constexpr float kMinAttackSpeed = 0.25f, kMaxAttackSpeed = 3.f;

  void Fields(FieldVisitor& v) override;

  SoldierTuning archer, knight, bigKnight, boss;

  const SoldierTuning& Of(EnemyTypes kind) const;
  /// Problems with the values, each naming its field ("knight.dmg ...").
  std::vector<std::string> Check() const;
};

}  // namespace wyrm::game
