// The death handler of each skill. Each must clear `alive` and start its
// skill's sequence; until each skill has its own, they share the fall.
#include "game/enemies/enemy.h"

namespace wyrm::game {

void Enemy::OnFireDeath() { FallDeath(); }
void Enemy::OnIceDeath() { FallDeath(); }
void Enemy::OnAcidDeath() { FallDeath(); }
void Enemy::OnElectricDeath() { FallDeath(); }
void Enemy::OnMagicDeath() { FallDeath(); }
void Enemy::OnTeethDeath() { FallDeath(); }
void Enemy::OnLaserDeath() { FallDeath(); }
void Enemy::OnStoneDeath() { FallDeath(); }
void Enemy::OnSonicDeath() { FallDeath(); }

}  // namespace wyrm::game
