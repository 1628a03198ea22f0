// Enemy: one soldier of a waypoint's group, from engagement to death. It
// waits for the dragon, walks to the waypoint on the nav mesh, attacks
// (its clip events hurt the dragon, see weapons.h), takes hits with a
// cool-down, staggers, and dies through one death entry: Die().
//
// For the death handlers (one per skill, enemy_deaths.cpp): Die() has
// stopped the body, hidden the health bar, turned the main collider off,
// thrown the ragdoll where the skill calls for it and told the waypoint;
// then it runs _deathDictionary[skill], which must clear `alive` and start
// the skill's sequence, and drops the equipment (DropItems) after it.
// For the barrels: TakeDamage(Skills::Fire, true, unit vector towards the
// barrel) is the blast path.
#pragma once

#include <array>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/anim/anim_param.h"
#include "engine/core/hash.h"
#include "engine/core/math.h"
#include "engine/scene/world.h"
#include "game/core/enums.h"

namespace wyrm {
class Animator;
class Canvas;
class Collider;
class Material;
class MeshRenderer;
class NavMeshAgent;
class Rigidbody;
class UIImage;
}  // namespace wyrm

namespace wyrm::game {

class AgentMover;
class ArcherModelAnimator;
class KnightHelmet;
class Sword;
class Waypoint;

class Enemy : public Behaviour {
  WYRM_BEHAVIOUR(Enemy, Behaviour)
 public:
  static constexpr uint32_t kTagId = HashName("Enemy");
  static const AnimParam DieString, Electrocute, Poison, Magic, Attack, Walk, Hurt, Stop;
  static const AnimParam UseSpecular, RampType, Edge;

  static void Describe(TypeBuilder<Enemy>& t);
  void Fields(FieldVisitor& v) override;
  void Start() override;
  void Update() override;

  /// Walk to the waypoint, then attack.
  void Engage();
  /// Sets the trigger "Stop"; the walk and attack flags stay.
  void StopFighting();
  /// Arrival at the waypoint: start attacking (called by the AgentMover).
  void ReachedTarget();
  /// A hit. Calls within cooldownTime of the last counted one are ignored;
  /// `tnt` (a barrel's blast) kills at once and throws the body away from
  /// `direction`, which points towards the barrel.
  void TakeDamage(Skills skill, bool tnt, Vec3 direction);
  /// The death entry (see the top of this file).
  void Die(Skills skill, bool tnt, Vec3 direction);
  /// Lets the skeleton go and pushes its first body by direction x -500.
  void Ragdoll(Vec3 direction);
  /// Equipment falls off; the weapon is cleaned up only with accessories.
  void DropItems();

  // Designer values, in the order the scene lists them.
  EnemyTypes enemyType = EnemyTypes::Archer;
  bool noHelmet = false;
  int dmg = 1;
  int hitPoints = 3;
  int currentHitPoints = 0;
  float animatorSpeed = 1;
  Ref<Animator> animator;
  Ref<Collider> mainCollider;
  Ref<NavMeshAgent> navMeshAgent;
  Ref<AgentMover> agentMover;
  std::vector<Ref<Rigidbody>> ragdollRigidbodies;
  std::vector<Ref<Collider>> ragdollColliders;
  Ref<MeshRenderer> meshRenderer;
  Ref<MeshRenderer> accessoriesRenderer;
  Ref<ArcherModelAnimator> archerModel;
  Ref<Sword> sword;
  std::string dissolveMat;
  Ref<KnightHelmet> helmet;
  Ref<UIImage> healthBar;
  Ref<Canvas> enemyCanvas;
  /// The owning waypoint; set by it before the first frame.
  Ref<Waypoint> waypoint;
  std::vector<Ref<GameObject>> icePieces, stonePieces;
  std::vector<Ref<Rigidbody>> accessories;
  bool alive = true;
  Ref<GameObject> fireDeathEffect, smokeEffect, iceDeathEffect, stoneDeathEffect, electricDeathEffect, acidDeathEffect,
      acidPoolEffect, magicDeathEffect, teethDeathEffect;
  /// The sonic death's own look (ripple rings), shown beside teethDeathEffect for as long.
  Ref<GameObject> sonicDeathEffect;
  float cooldownTime = 0.5f;

  bool walkState() const { return _walkState; }
  bool attackState() const { return _attackState; }
  float cachedSpeed() const { return _cachedSpeed; }
  /// The body's own material instances, taken at start (the deaths tint them).
  const std::vector<std::shared_ptr<Material>>& mat() const { return _mat; }
  GameObject* lookAtTransform() const { return _lookAtTransform.get(); }
  /// The knight kinds wear a helmet unless noHelmet.
  bool wearsHelmet() const { return enemyType != EnemyTypes::Archer && !noHelmet; }

  // The death handlers, one per skill (enemy_deaths.cpp).
  void OnFireDeath();
  void OnIceDeath();
  void OnAcidDeath();
  void OnElectricDeath();
  void OnMagicDeath();
  void OnTeethDeath();
  void OnLaserDeath();
  void OnStoneDeath();
  void OnSonicDeath();

  /// The acid death's own copy of dissolveMat (null before an acid death).
  const std::shared_ptr<Material>& dissolveInstance() const { return _dissolveInstance; }
  /// The acid sweep's current "_Edge" and the magic swell's blend weight.
  float dissolveT() const { return _dissolveT; }
  float magicT() const { return _magicT; }

 private:
  using DeathHandler = void (Enemy::*)();
  void Trigger(const AnimParam& which);
  void SetMover(bool on);
  void SetAgentSpeed(float speed);
  Routine SetLookRotation();
  Routine TakeDamageRoutine();
  /// A death with no handler: stop, fall and lie still.
  void FallDeath();
  bool IsKnightKind() const;
  /// Tweens the body's instances (and a knight kind's helmet) to `color`;
  /// rampOff also turns the toon ramp and specular off, material by material.
  void Tint(Color color, float seconds, bool rampOff);
  void FreezePose();
  void HideBody();
  void TakeDissolveMaterial();
  Routine FireDeathRoutine();
  Routine AcidDeathRoutine();
  Routine ShellDeathRoutine(const std::vector<Ref<GameObject>>& pieces, float hideAfterFreeze);
  Routine ElectricDeathRoutine();
  Routine MagicDeathRoutine();
  Routine TeethDeathRoutine();
  Routine SonicDeathRoutine();

  Ref<GameObject> _lookAtTransform;
  // Where it last turned to face from, and what: standing still facing a
  // still target, the turn is already made.
  Vec3 _lookedAt{0};
  uint32_t _lookedFrom = 0;
  std::vector<std::shared_ptr<Material>> _mat;
  bool _attackState = false;
  bool _walkState = false;
  std::array<DeathHandler, kSkillCount> _deathDictionary{};
  // No hit yet: the cool-down counts from the first one, so a soldier hit
  // within cooldownTime of the game's start is not spared.
  float _hitTime = -std::numeric_limits<float>::infinity();
  float _cachedSpeed = 0;
  // Made at start so the acid death allocates nothing: this enemy's own
  // copy of dissolveMat, and the 13 slots that all hold it.
  std::shared_ptr<Material> _dissolveCopy;
  std::vector<std::shared_ptr<Material>> _dissolveSlots;
  std::shared_ptr<Material> _dissolveInstance;
  float _dissolveT = 0;
  float _magicT = 0;
};

}  // namespace wyrm::game
