#include "game/enemies/enemy.h"

#include "engine/anim/animator.h"
#include "game/enemies/waypoint.h"

namespace wyrm::game {

namespace {
const AnimParam kWalk("Walk");
const AnimParam kStop("Stop");
const AnimParam kHurt("Hurt");
}  // namespace

void Enemy::Start() { currentHitPoints = hitPoints; }

void Enemy::Trigger(const AnimParam& which) {
  if (Animator* animator = GetComponent<Animator>()) animator->SetTrigger(which);
}

void Enemy::Engage() {
  Trigger(kWalk);
  _attackState = false;
  _walkState = true;
}

void Enemy::StopFighting() {
  _stopped = true;
  Trigger(kStop);
}

void Enemy::TakeDamage(Skills skill, bool tnt, Vec3 direction) {
  float now = static_cast<float>(time().time);
  if (now < _hitTime + cooldownTime) return;
  _hitTime = now;
  if (tnt) Die(skill, true, direction);
  if (currentHitPoints > 0) {
    --currentHitPoints;
    Trigger(kHurt);
  }
  if (currentHitPoints == 0) Die(skill, false, direction);
}

void Enemy::Die(Skills, bool, Vec3) {
  if (!alive) return;
  // The skill's death sequence clears alive; until the deaths exist the
  // entry clears it itself so the group sees one death per enemy.
  alive = false;
  _walkState = false;
  _attackState = false;
  if (Waypoint* w = waypoint.get()) w->EnemyDied();
}

}  // namespace wyrm::game
