/*
 * Holds one level's damage, hit points and attack pace for each soldier kind. Fields exposes the
 * four sets for loading, Of picks a kind's set, and Check turns out-of-range values into messages
 * without altering them.
 */
#include "game/enemies/level_tuning.h"

#include <fmt/format.h>

namespace wyrm::game {

void LevelTuning::Fields(FieldVisitor& v) {
  v.Field("archer", archer);
  v.Field("knight", knight);
  v.Field("bigKnight", bigKnight);
  v.Field("boss", boss);
}

const SoldierTuning& LevelTuning::Of(EnemyTypes kind) const {
  switch (kind) {
    case EnemyTypes::Knight: return knight;
    case EnemyTypes::BigKnight: return bigKnight;
    case EnemyTypes::BossKnight: return boss;
    // Leaves the switch for the shared return, so a value outside the enum also gets the archer's
    // set.
    case EnemyTypes::Archer: break;
  }
  return archer;
}

std::vector<std::string> LevelTuning::Check() const {
  std::vector<std::string> out;
  struct Named {
    const char* name;
    const SoldierTuning& t;
  };
  for (Named k : {Named{"archer", archer}, Named{"knight", knight}, Named{"bigKnight", bigKnight}, Named{"boss", boss}}) {
    // -1 keeps the template's value; any other value must be one a player can fight.
    if (k.t.dmg != -1 && (k.t.dmg < 0 || k.t.dmg > kMaxDamage))
      out.push_back(fmt::format("{}.dmg is {}; it must be -1 (the template's) or 0 to {}", k.name, k.t.dmg, kMaxDamage));
    // Zero is refused here though it is valid for dmg: 0 and 41 are reported, 1 and 40 pass.
    if (k.t.hitPoints != -1 && (k.t.hitPoints < 1 || k.t.hitPoints > kMaxHitPoints))
      out.push_back(fmt::format("{}.hitPoints is {}; it must be -1 (the template's) or 1 to {}", k.name, k.t.hitPoints,
                                kMaxHitPoints));
    // Written as a negated range so that NaN, which fails both comparisons, is reported too.
    if (!(k.t.attackSpeed >= kMinAttackSpeed && k.t.attackSpeed <= kMaxAttackSpeed))
      out.push_back(fmt::format("{}.attackSpeed is {}; it must be {} to {}", k.name, k.t.attackSpeed, kMinAttackSpeed,
                                kMaxAttackSpeed));
  }
  return out;
}

}  // namespace wyrm::game
