// The Player's shared plumbing: registration, and the lifecycle handed to
// each concern in a fixed order.
#include "game/dragon/player.h"

#include "game/core/dragon_links.h"
#include "game/core/hud_links.h"
#include "game/core/singleton.h"

namespace wyrm::game {

Player* Player::Instance(World& world) { return game::Instance<Player>(world); }

void Player::Describe(TypeBuilder<Player>& t) {
  DescribeTravel(t);
  DescribeSkills(t);
  DescribeAim(t);
  DescribeHealth(t);
  DescribeModels(t);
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
  InstallHudLinks(world());
  TravelAwake();
  HealthAwake();
}

// What the HUD reads of the dragon and asks of it; each call finds the
// dragon of the scene loaded at the time. A link a test has set stays.
void Player::InstallHudLinks(World& world) {
  HudLinks& hud = Hud(world);
  if (!hud.selectSkill)
    hud.selectSkill = [](World& w, Skills s) {
      if (Player* p = InstanceFor<Player>(w, "Player", "SetSelectedSkillFromButton")) p->SetSelectedSkillFromButton(s);
    };
  if (!hud.setActiveSkill)
    hud.setActiveSkill = [](World& w, Skills s) {
      if (Player* p = InstanceFor<Player>(w, "Player", "activeSkill")) p->activeSkill = s;
    };
  if (!hud.hitPoints)
    hud.hitPoints = [](World& w) {
      Player* p = InstanceFor<Player>(w, "Player", "hit points");
      return p ? HitPoints{p->currentHitPoints, p->totalHitPoints} : HitPoints{};
    };
}

void Player::Start() {
  ModelStart();
  SkillStart();
  HealthStart();
  TravelStart();
}

void Player::FixedUpdate() { SkillFixedUpdate(); }

void Player::OnDisable() { ModelOnDisable(); }

void Player::OnDestroy() { SkillOnDestroy(); }

void Player::Unsubscribe() {
  DisableSkillUse();
  SkillOnDestroy();
}

}  // namespace wyrm::game
