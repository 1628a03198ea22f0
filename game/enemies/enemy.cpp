/*
 * Runs one soldier from waiting through walking, attacking and staggering to death. Start applies
 * the level's tuning, fills the table of death handlers and begins a delayed routine that switches
 * the nav agent on. Engage and ReachedTarget then swap the walk and attack flags, which Update and
 * the stagger routine read to decide what to do. TakeDamage filters hits by time and ends in Die,
 * which does the shutdown common to the deaths before it runs the skill's handler. Hit points and
 * handlers are set only in Start, so a hit before it finds zero hit points and goes straight to
 * Die.
 */
#include "game/enemies/enemy.h"

#include <algorithm>

#include "engine/anim/animator.h"
#include "engine/nav/nav_world.h"
#include "engine/physics/collider.h"
#include "engine/physics/rigidbody.h"
#include "engine/render/mesh_renderer.h"
#include "engine/scene/show.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "game/core/dragon_links.h"
#include "game/core/sounds.h"
#include "game/enemies/agent_mover.h"
#include "game/enemies/archer_model_animator.h"
#include "game/enemies/knight_helmet.h"
#include "game/enemies/level_tuning.h"
#include "game/enemies/sword.h"
#include "game/enemies/waypoint.h"

namespace wyrm::game {

const AnimParam Enemy::DieString("Die");
const AnimParam Enemy::Electrocute("Electrocute");
const AnimParam Enemy::Poison("Poison");
const AnimParam Enemy::Magic("Magic");
const AnimParam Enemy::Attack("Attack");
const AnimParam Enemy::Walk("Walk");
const AnimParam Enemy::Hurt("Hurt");
const AnimParam Enemy::Stop("Stop");
const AnimParam Enemy::UseSpecular("_UseSpecular");
const AnimParam Enemy::RampType("_RampType");
const AnimParam Enemy::Edge("_Edge");

namespace {
constexpr float kStagger = 0.5f;
constexpr float kLookDelay = 1.f;
// Negative because callers pass a direction pointing towards the source of the push: a unit vector
// towards a barrel becomes an impulse of 500 away from it.
constexpr float kRagdollImpulse = -500.f;
constexpr float kCameraThrow = -3.f;
}  // namespace

void Enemy::Describe(TypeBuilder<Enemy>& t) {
  t.Method("Engage", &Enemy::Engage);
  t.Method("StopFighting", &Enemy::StopFighting);
  t.Method("ReachedTarget", &Enemy::ReachedTarget);
  t.Method("DropItems", &Enemy::DropItems);
}

// The defaults given here repeat the initialisers in the header, so change both together.
// currentHitPoints and waypoint are not listed: Start computes the first and the waypoint sets the
// second.
void Enemy::Fields(FieldVisitor& v) {
  v.Field("enemyType", enemyType, EnemyTypes::Archer);
  v.Field("noHelmet", noHelmet, false);
  v.Field("dmg", dmg, 1);
  v.Field("hitPoints", hitPoints, 3);
  v.Field("animatorSpeed", animatorSpeed, 1.f);
  v.Field("animator", animator);
  v.Field("mainCollider", mainCollider);
  v.Field("navMeshAgent", navMeshAgent);
  v.Field("agentMover", agentMover);
  v.Field("ragdollRigidbodies", ragdollRigidbodies);
  v.Field("ragdollColliders", ragdollColliders);
  v.Field("meshRenderer", meshRenderer);
  v.Field("accessoriesRenderer", accessoriesRenderer);
  v.Field("archerModel", archerModel);
  v.Field("sword", sword);
  v.Field("dissolveMat", dissolveMat);
  v.Field("helmet", helmet);
  v.Field("healthBar", healthBar);
  v.Field("enemyCanvas", enemyCanvas);
  v.Field("icePieces", icePieces);
  v.Field("stonePieces", stonePieces);
  v.Field("accessories", accessories);
  v.Field("fireDeathEffect", fireDeathEffect);
  v.Field("smokeEffect", smokeEffect);
  v.Field("iceDeathEffect", iceDeathEffect);
  v.Field("stoneDeathEffect", stoneDeathEffect);
  v.Field("electricDeathEffect", electricDeathEffect);
  v.Field("acidDeathEffect", acidDeathEffect);
  v.Field("acidPoolEffect", acidPoolEffect);
  v.Field("magicDeathEffect", magicDeathEffect);
  v.Field("teethDeathEffect", teethDeathEffect);
  v.Field("sonicDeathEffect", sonicDeathEffect);
  v.Field("cooldownTime", cooldownTime, 0.5f);
}

void Enemy::Start() {
  if (NavMeshAgent* agent = navMeshAgent.get()) {
    agent->SetEnabled(false);
    // Read before a stagger or death can set the speed to 0, so TakeDamageRoutine has a walking
    // speed to restore.
    _cachedSpeed = agent->speed;
  }
  const LevelTuning* tuning = gameObject().GetComponentInParent<LevelTuning>();
  const SoldierTuning* tuned = tuning ? &tuning->Of(enemyType) : nullptr;
  // Tuning replaces a field only when its value is in range: a dmg of 0 is accepted and a negative
  // one keeps the field, while hitPoints must be at least 1.
  if (tuned && tuned->dmg >= 0) dmg = tuned->dmg;
  if (tuned && tuned->hitPoints >= 1) hitPoints = tuned->hitPoints;
  currentHitPoints = hitPoints;
  if (enemyType == EnemyTypes::BossKnight) {
    const int loops = LoopCount(world());
    // Only the current value grows, not hitPoints. With 3 hitPoints and 2 loops the boss starts at
    // 6, and its clamped health bar stays full until the fourth hit leaves 2 of 3.
    if (loops >= 1) currentHitPoints = hitPoints * loops;
  }
  // Indexed by the skill's numeric value. A skill without an entry here keeps a null slot, and Die
  // then uses FallDeath.
  _deathDictionary[int(Skills::Fire)] = &Enemy::OnFireDeath;
  _deathDictionary[int(Skills::Ice)] = &Enemy::OnIceDeath;
  _deathDictionary[int(Skills::Acid)] = &Enemy::OnAcidDeath;
  _deathDictionary[int(Skills::Electric)] = &Enemy::OnElectricDeath;
  _deathDictionary[int(Skills::Magic)] = &Enemy::OnMagicDeath;
  _deathDictionary[int(Skills::Teeth)] = &Enemy::OnTeethDeath;
  _deathDictionary[int(Skills::Laser)] = &Enemy::OnLaserDeath;
  _deathDictionary[int(Skills::StoneGaze)] = &Enemy::OnStoneDeath;
  _deathDictionary[int(Skills::Sonic)] = &Enemy::OnSonicDeath;
  if (MeshRenderer* body = meshRenderer.get()) _mat = body->materials();
  TakeDissolveMaterial();
  float speed = random().Range(0.85f, 1.15f);
  // A boss uses its own animatorSpeed instead of the random draw, but the level's attack speed
  // below still scales it.
  if (enemyType == EnemyTypes::BossKnight) speed = animatorSpeed;
  // The level's pace scales the attack clip, whose events are the blows and arrows.
  if (tuned) speed *= std::clamp(tuned->attackSpeed, LevelTuning::kMinAttackSpeed, LevelTuning::kMaxAttackSpeed);
  if (Animator* a = animator.get()) a->SetSpeed(speed);
  // A missing piece of the soldier's kind is skipped where it is used; say
  // so once, here, rather than leave a silent gap.
  if (enemyType == EnemyTypes::Archer && !archerModel)
    log().Warn("Enemy '{}': an archer without archerModel; its arrows are not cleaned up", gameObject().path());
  if (enemyType == EnemyTypes::Knight && !sword)
    log().Warn("Enemy '{}': a knight without sword; no sword is cleaned up", gameObject().path());
  if (wearsHelmet() && !helmet)
    log().Warn("Enemy '{}': a helmeted kind without helmet; its helmet is not tinted", gameObject().path());
  StartRoutine(SetLookRotation());
}

// Until the delay ends _lookAtTransform is null, so Update turns nothing, even for a soldier
// already attacking.
Routine Enemy::SetLookRotation() {
  co_await WaitSeconds(kLookDelay);
  Enable(navMeshAgent, true);
  if (Waypoint* w = waypoint.get()) {
    transform().LookAt(w->transform().position());
    _lookAtTransform = Ref<GameObject>(&w->gameObject());
  }
}

void Enemy::Update() {
  if (!_attackState) return;
  GameObject* look = _lookAtTransform.get();
  if (!look) return;
  const Vec3 target = look->transform().position();
  Transform& t = transform();
  // Skips the turn when neither the target nor this transform has changed since the last one. A
  // stored version of 0 means no turn was made yet.
  if (target == _lookedAt && t.version() == _lookedFrom && _lookedFrom != 0) return;
  t.LookAt(target);
  _lookedAt = target;
  // Stored after LookAt, so that the soldier's own turn does not count as a movement on the next
  // frame.
  _lookedFrom = t.version();
}

void Enemy::Trigger(const AnimParam& which) {
  if (Animator* a = animator.get()) a->SetTrigger(which);
}

void Enemy::SetMover(bool on) {
  Enable(agentMover, on);
}

void Enemy::SetAgentSpeed(float speed) {
  if (NavMeshAgent* agent = navMeshAgent.get()) {
    agent->speed = speed;
    agent->ApplyParams();
  }
}

void Enemy::Engage() {
  Trigger(Walk);
  if (AgentMover* m = agentMover.get()) {
    const Vec3 at = waypoint ? waypoint->transform().position() : transform().position();
    // Keeps the soldier's own height, so only the horizontal distance to the waypoint counts.
    // Without a waypoint the target is where it stands.
    m->target = Vec3(at.x, transform().position().y, at.z);
    m->SetEnabled(true);
  }
  _attackState = false;
  _walkState = true;
}

void Enemy::StopFighting() { Trigger(Stop); }

void Enemy::ReachedTarget() {
  Trigger(Attack);
  _attackState = true;
  _walkState = false;
}

void Enemy::TakeDamage(Skills skill, bool tnt, Vec3 direction) {
  const float now = static_cast<float>(time().time);
  // Measured from the last counted hit, so ignored hits do not extend the wait. With 0.5 seconds
  // and a hit at 10.0, one at 10.25 is dropped and one at 10.5 counts. Blasts are filtered too.
  if (now < _hitTime + cooldownTime) return;
  _hitTime = now;
  if (tnt && !alive) {
    // A body already dead is only thrown again.
    Die(skill, true, direction);
    return;
  }
  if (tnt) Die(skill, true, direction);
  if (currentHitPoints > 0) {
    --currentHitPoints;
    if (UIImage* bar = healthBar.get())
      bar->fillAmount = hitPoints > 0 ? std::clamp(float(currentHitPoints) / float(hitPoints), 0.f, 1.f) : 0.f;
    StartRoutine(TakeDamageRoutine());
    Trigger(Hurt);
    // The last hit is heard as the death instead.
    if (currentHitPoints > 0) Sounds::Of(world()).PlayAt(Sfx::Hurt, transform().position());
  }
  // Also true for a body already dead; Die then stops at its alive check.
  if (currentHitPoints == 0) {
    Die(skill, false, direction);
    SetAgentSpeed(0);
    SetMover(false);
  }
}

Routine Enemy::TakeDamageRoutine() {
  SetMover(false);
  SetAgentSpeed(0);
  co_await WaitSeconds(kStagger);
  // The soldier may have died during the wait, and a dead one must not get its speed and mover
  // back.
  if (!alive) co_return;
  SetAgentSpeed(_cachedSpeed);
  // A soldier hit before its group is engaged stays put: its mover has no
  // target yet, and would "arrive" on the spot and attack from afar.
  if (!_walkState && !_attackState) co_return;
  SetMover(true);
  if (_attackState) Trigger(Attack);
  if (_walkState) Trigger(Walk);
}

void Enemy::Die(Skills skill, bool tnt, Vec3 direction) {
  // The pieces let go or dropped from here start where the player would see them.
  if (Animator* a = animator.get()) a->WriteHeldPose();
  SetMover(false);
  SetAgentSpeed(0);
  Enable(enemyCanvas, false);
  // Comes before the alive check so that a blast can throw a body that is already dead.
  if (tnt) Ragdoll(direction);
  // From here on the steps run once per soldier, provided the handler clears alive; otherwise the
  // waypoint would be told of the same death again.
  if (!alive) return;
  Sounds::Of(world()).PlayAt(DeathSound(skill), transform().position());
  Vec3 d = transform().position() - CameraRigPosition(world());
  const float len = glm::length(d);
  // A soldier exactly at the camera's position gets a zero direction instead of a division by
  // zero.
  d = len > 0.00001f ? d / len : Vec3(0);
  // d points from the camera to the soldier. Times -3 here and -500 in Ragdoll, it gives an
  // impulse of 1500 away from the camera.
  if (skill == Skills::Sonic || skill == Skills::Teeth) Ragdoll(d * kCameraThrow);
  Enable(mainCollider, false);
  if (Waypoint* w = waypoint.get()) w->EnemyDied();
  const int index = static_cast<int>(skill);
  if (index >= 0 && index < kSkillCount && _deathDictionary[index]) {
    (this->*_deathDictionary[index])();
  } else {
    // Before Start, or a value outside Skills: the plain death still counts.
    log().Warn("Enemy '{}': no death handler for skill {}; it falls", gameObject().path(), index);
    FallDeath();
  }
  DropItems();
}

void Enemy::Ragdoll(Vec3 direction) {
  // The animator goes off first, since it would otherwise keep posing the bones that physics is
  // about to move.
  if (Animator* a = animator.get()) a->SetEnabled(false);
  Enable(mainCollider, false);
  for (const Ref<Rigidbody>& r : ragdollRigidbodies)
    if (Rigidbody* b = r.get()) b->SetKinematic(false);
  for (const Ref<Collider>& r : ragdollColliders)
    Enable(r, true);
  // Only the first listed body is pushed; the others follow through whatever joins them to it. The
  // order of ragdollRigidbodies therefore matters.
  if (!ragdollRigidbodies.empty())
    if (Rigidbody* first = ragdollRigidbodies.front().get()) first->AddForce(direction * kRagdollImpulse, ForceMode::Impulse);
}

void Enemy::DropItems() {
  if (accessories.empty()) return;
  for (const Ref<Rigidbody>& r : accessories) {
    Rigidbody* body = r.get();
    if (!body) continue;
    // Detached from the skeleton first, so the piece falls on its own instead of following the
    // body.
    body->transform().SetParent(nullptr, true);
    body->SetKinematic(false);
    if (Collider* c = body->GetComponent<Collider>()) c->SetEnabled(true);
    const int up = random().Range(1, 5);
    const int right = random().Range(-5, 5);
    body->AddForce(kUp * float(up) + kRight * float(right), ForceMode::Impulse);
  }
  // Other kinds, such as BossKnight, have no weapon cleaned up here.
  if (enemyType == EnemyTypes::Archer) {
    if (ArcherModelAnimator* a = archerModel.get()) a->CleanUpArrows();
  } else if (enemyType == EnemyTypes::Knight) {
    if (Sword* s = sword.get()) s->CleanUp();
  }
}

void Enemy::FallDeath() {
  alive = false;
  Trigger(DieString);
}

}  // namespace wyrm::game
