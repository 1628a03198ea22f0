// Player: route travel along the current level's waypoints.
#include "game/dragon/player.h"

namespace wyrm::game {

void Player::TravelFields(FieldVisitor&) {}
void Player::DescribeTravel(TypeBuilder<Player>&) {}
void Player::TravelAwake() {}
void Player::TravelStart() {}

}  // namespace wyrm::game
