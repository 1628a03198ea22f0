// Player: dragon models and mouth parts.
#include "engine/anim/anim_param.h"
#include "engine/anim/animator.h"
#include "game/dragon/player.h"

#include <fmt/format.h>

namespace wyrm::game {

namespace {
constexpr AnimParam kJawFire("Fire");
}

void Player::ModelFields(FieldVisitor& v) {
  v.Field("upperJawAnimator", upperJawAnimator);
  v.Field("lowerJawAnimator", lowerJawAnimator);
}

void Player::SetDragonModel(int id) {
  const int models = static_cast<int>(dragon.size());
  if (models > 0 && (id < 0 || id >= models)) {
    log().Once(LogLevel::Warning, "Player.dragonModelIndex",
               fmt::format("Player: dragon model index {} is outside the {} models; playing model 0", id, models));
    id = 0;
  }
  dragonModelIndex = id;
}

void Player::ShakeJaws() {
  if (Animator* a = upperJawAnimator.get()) a->SetBool(kJawFire, true);
  if (Animator* a = lowerJawAnimator.get()) a->SetBool(kJawFire, true);
}

void Player::StopShakingJaws() {
  if (Animator* a = upperJawAnimator.get()) a->SetBool(kJawFire, false);
  if (Animator* a = lowerJawAnimator.get()) a->SetBool(kJawFire, false);
}

// Which part is in the mouth; the swap animation between them comes with the
// mouth parts' own work.
void Player::RobotActivation() {
  _robotActive = true;
  _fleshActive = false;
}

void Player::FleshActivation() {
  _fleshActive = true;
  _robotActive = false;
}

}  // namespace wyrm::game
