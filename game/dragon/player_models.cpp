// Player: dragon models and mouth parts.
#include "game/dragon/player.h"

namespace wyrm::game {

void Player::ModelFields(FieldVisitor&) {}
void Player::DescribeModels(TypeBuilder<Player>&) {}
void Player::ModelStart() {}

}  // namespace wyrm::game
