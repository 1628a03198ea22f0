// The Player's shared plumbing: registration, and the lifecycle handed to
// each concern in a fixed order.
#include "game/dragon/player.h"

#include "game/core/dragon_links.h"
#include "game/core/singleton.h"

namespace wyrm::game {

Player* Player::Instance(World& world) { return game::Instance<Player>(world); }

void Player::Describe(TypeBuilder<Player>& t) {
  DescribeTravel(t);
  DescribeSkills(t);
  DescribeAim(t);
  DescribeHealth(t);
}

void Player::Fields(FieldVisitor& v) {
  TravelFields(v);
  SkillFields(v);
  AimFields(v);
  HealthFields(v);
  ModelFields(v);
}

void Player::Awake() {
  RegisterAlways(*this);
  // The soldiers find the dragon through the links, whichever Player is live.
  DragonLinks& links = Dragon(world());
  links.position = [](World& w, Vec3& out) {
    Player* p = Player::Instance(w);
    if (p) out = p->transform().position();
    return p != nullptr;
  };
  links.takeDamage = [](World& w, int amount) {
    if (Player* p = Player::Instance(w)) p->TakeDamage(amount);
  };
  TravelAwake();
  HealthAwake();
}

void Player::Start() {
  SkillStart();
  HealthStart();
  TravelStart();
}

void Player::FixedUpdate() { SkillFixedUpdate(); }

void Player::OnDestroy() { SkillOnDestroy(); }

void Player::Unsubscribe() {
  DisableSkillUse();
  SkillOnDestroy();
}

}  // namespace wyrm::game
