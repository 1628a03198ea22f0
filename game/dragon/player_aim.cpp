// Player: the aiming ray and its hits.
#include "game/dragon/player.h"

namespace wyrm::game {

void Player::AimFields(FieldVisitor&) {}
void Player::DescribeAim(TypeBuilder<Player>&) {}
void Player::AimFixedUpdate() {}

}  // namespace wyrm::game
