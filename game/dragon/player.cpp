#include "game/dragon/player.h"

#include "game/core/singleton.h"

namespace wyrm::game {

Player* Player::Instance(World& world) { return game::Instance<Player>(world); }

void Player::Awake() { RegisterAlways(*this); }

void Player::OnDestroy() {}

void Player::DisableSkillUse() {
  _skillUseEnabled = false;
  _drawRays = false;
}

void Player::Unsubscribe() { DisableSkillUse(); }

}  // namespace wyrm::game
