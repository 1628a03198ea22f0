// Enemy: one soldier of a waypoint's group, from engagement to death. This
// holds what the encounter needs (the group link, alive, engage, stop, the
// death entry with its once-per-enemy report to the waypoint).
#pragma once

#include "engine/anim/anim_param.h"
#include "engine/core/math.h"
#include "engine/scene/world.h"
#include "game/core/enums.h"

namespace wyrm::game {

class Waypoint;

class Enemy : public Behaviour {
  WYRM_BEHAVIOUR(Enemy, Behaviour)
 public:
  void Fields(FieldVisitor& v) override {
    v.Field("enemyType", enemyType, EnemyTypes::Archer);
    v.Field("noHelmet", noHelmet, false);
    v.Field("dmg", dmg, 1);
    v.Field("hitPoints", hitPoints, 3);
    v.Field("cooldownTime", cooldownTime, 0.5f);
    v.Field("animatorSpeed", animatorSpeed, 1.f);
  }
  void Start() override;

  /// Walk to the waypoint, then attack (the walk itself comes with movement).
  void Engage();
  /// Sets the trigger "Stop".
  void StopFighting();
  /// A hit; calls within cooldownTime of the last counted one are ignored.
  void TakeDamage(Skills skill, bool tnt, Vec3 direction);
  /// The death entry: reports to the waypoint once per enemy.
  void Die(Skills skill, bool tnt, Vec3 direction);

  EnemyTypes enemyType = EnemyTypes::Archer;
  bool noHelmet = false;
  int dmg = 1;
  int hitPoints = 3;
  int currentHitPoints = 0;
  float cooldownTime = 0.5f;
  float animatorSpeed = 1;
  /// The owning waypoint; set by it before the first frame.
  Ref<Waypoint> waypoint;
  bool alive = true;

  bool walkState() const { return _walkState; }
  bool attackState() const { return _attackState; }
  bool stopped() const { return _stopped; }

 private:
  void Trigger(const AnimParam& which);

  bool _attackState = false;
  bool _walkState = false;
  bool _stopped = false;
  float _hitTime = 0;
};

}  // namespace wyrm::game
