// Player: hit points, death and the first- and third-person view states.
#include "game/dragon/player.h"

namespace wyrm::game {

void Player::HealthFields(FieldVisitor&) {}
void Player::DescribeHealth(TypeBuilder<Player>&) {}
void Player::HealthStart() {}

}  // namespace wyrm::game
