// Player: skill slots, the active skill, firing and the nine effects.
#include "game/dragon/player.h"

namespace wyrm::game {

void Player::SkillFields(FieldVisitor&) {}
void Player::DescribeSkills(TypeBuilder<Player>&) {}
void Player::SkillStart() {}
void Player::SkillFixedUpdate() {}
void Player::SkillOnDestroy() {}

void Player::DisableSkillUse() {
  _skillUseEnabled = false;
  _drawRays = false;
}

}  // namespace wyrm::game
