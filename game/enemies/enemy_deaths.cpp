// The death handler of each skill and the sequence it starts. Die() has
// already stopped the body; each handler clears `alive` first. Timings are
// what a player reads the kill by: keep them as they are.
#include "engine/anim/animator.h"
#include "engine/physics/collider.h"
#include "engine/physics/rigidbody.h"
#include "engine/render/material.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/shader.h"
#include "engine/scene/show.h"
#include "engine/tween/tween.h"
#include "game/enemies/enemy.h"
#include "game/enemies/knight_helmet.h"

namespace wyrm::game {

namespace {
const Color kBlack(0, 0, 0, 1);
const Color kGreen(0, 1, 0, 1);
const Color kCyan(0, 1, 1, 1);
const Color kGrey(0.5f, 0.5f, 0.5f, 1);
const Color kRed(1, 0, 0, 1);
constexpr int kDissolveSlots = 13;
constexpr float kMagicSwell = 100;
const Vec3 kMagicScale(2.5f, 2.5f, 2.5f);
}  // namespace

bool Enemy::IsKnightKind() const {
  return enemyType == EnemyTypes::Knight || enemyType == EnemyTypes::BigKnight || enemyType == EnemyTypes::BossKnight;
}

void Enemy::Tint(Color color, float seconds, bool rampOff) {
  Tweens& tweens = Tweens::Of(world());
  KnightHelmet* hat = IsKnightKind() && !noHelmet ? helmet.get() : nullptr;
  for (const std::shared_ptr<Material>& m : _mat) {
    Material* mat = m.get();
    // Tied to the body only so it ends with it: a soldier destroyed mid-tint
    // takes its material copies with it.
    tweens.ColorTo(&gameObject(), [mat] { return mat->color(); }, [mat](Color c) { mat->SetColor(c); }, color, seconds);
    if (rampOff) {
      mat->SetFloat(UseSpecular.id, 0);
      mat->SetFloat(RampType.id, 0);
    }
    if (hat) hat->ChangeColor(color, seconds);
  }
}

void Enemy::FreezePose() {
  Enable(mainCollider, false);
  for (const Ref<Collider>& r : ragdollColliders)
    Enable(r, false);
  for (const Ref<Rigidbody>& r : ragdollRigidbodies)
    if (Rigidbody* b = r.get()) b->SetKinematic(true);
  if (Animator* a = animator.get()) a->SetSpeed(0);
}

void Enemy::HideBody() {
  Enable(meshRenderer, false);
  Enable(accessoriesRenderer, false);
}

// Fire and laser read the same to the player: one path for both.
void Enemy::OnFireDeath() {
  alive = false;
  Show(fireDeathEffect, true);
  Trigger(DieString);
  Tint(kBlack, 1, true);
  StartRoutine(FireDeathRoutine());
}

void Enemy::OnLaserDeath() { OnFireDeath(); }

Routine Enemy::FireDeathRoutine() {
  co_await WaitSeconds(3);
  Show(smokeEffect, true);
  co_await WaitSeconds(2);
  Show(fireDeathEffect, false);
  co_await WaitSeconds(4);
  Show(smokeEffect, false);
}

void Enemy::OnAcidDeath() {
  alive = false;
  Show(acidDeathEffect, true);
  Show(acidPoolEffect, true);
  Trigger(Poison);
  // The tint lands on the instances the swap below takes off: the body then
  // shows only the sweep, and a later swap back would show it green.
  Tint(kGreen, 1, false);
  StartRoutine(AcidDeathRoutine());
}

Routine Enemy::AcidDeathRoutine() {
  const std::shared_ptr<Material>& instance = _dissolveCopy;
  _dissolveInstance = instance;
  if (instance) {
    if (MeshRenderer* body = meshRenderer.get()) body->SetMaterials(_dissolveSlots);
    // Knight kinds' equipment dissolves with the body; an archer's bow keeps
    // its own material.
    if (IsKnightKind())
      if (MeshRenderer* gear = accessoriesRenderer.get()) gear->SetMaterial(instance);
  }
  co_await WaitSeconds(0);
  if (instance) {
    Material* mat = instance.get();
    mat->SetFloat(Edge.id, -1);
    _dissolveT = -1;
    Tweens::Of(world()).Value(&gameObject(), -1, 1, 5, [this, mat](float v) {
      _dissolveT = v;
      mat->SetFloat(Edge.id, v);
    });
  }
  co_await WaitSeconds(4);
  Show(acidDeathEffect, false);
  Show(acidPoolEffect, false);
}

void Enemy::OnIceDeath() {
  alive = false;
  Show(iceDeathEffect, true);
  StartRoutine(ShellDeathRoutine(icePieces, 0.2f));
  Tint(kCyan, 1, false);
}

void Enemy::OnStoneDeath() {
  alive = false;
  Show(stoneDeathEffect, true);
  StartRoutine(ShellDeathRoutine(stonePieces, 0.5f));
  Tint(kGrey, 1, false);
}

// Ice and stone: the shell pieces take over the body's pose; only the wait
// before the body goes differs.
Routine Enemy::ShellDeathRoutine(const std::vector<Ref<GameObject>>& pieces, float hideAfterFreeze) {
  Trigger(DieString);
  for (const Ref<GameObject>& p : pieces) Show(p, true);
  co_await WaitSeconds(0.5f);
  FreezePose();
  co_await WaitSeconds(hideAfterFreeze);
  HideBody();
}

void Enemy::OnElectricDeath() {
  alive = false;
  StartRoutine(ElectricDeathRoutine());
}

Routine Enemy::ElectricDeathRoutine() {
  co_await WaitSeconds(0);
  Show(electricDeathEffect, true);
  Trigger(Electrocute);
  Tint(kBlack, 2, false);
  co_await WaitSeconds(2);
  Show(electricDeathEffect, false);
}

void Enemy::OnMagicDeath() {
  alive = false;
  StartRoutine(MagicDeathRoutine());
}

Routine Enemy::MagicDeathRoutine() {
  co_await WaitSeconds(0);
  Trigger(Magic);
  Tweens& tweens = Tweens::Of(world());
  _magicT = 0;
  tweens.Value(&gameObject(), 0, kMagicSwell, 2, [this](float v) {
    _magicT = v;
    if (MeshRenderer* body = meshRenderer.get()) body->SetBlendShapeWeight(0, v);
  });
  tweens.Scale(transform(), kMagicScale, 2).SetEase(Ease::InQuad).OnComplete([this] {
    if (GameObject* fx = magicDeathEffect.get()) {
      fx->SetActive(true);
      fx->transform().SetParent(nullptr, true);
    }
    gameObject().SetActive(false);
  });
  Tint(kRed, 2, false);
  co_await WaitSeconds(2);
  Show(magicDeathEffect, false);
}

void Enemy::OnTeethDeath() {
  alive = false;
  StartRoutine(TeethDeathRoutine());
}

// The teeth effect is the dragon's bite shown by the sonic death; the teeth
// death only hides it (the body is a ragdoll, so "Die" shows nothing).
Routine Enemy::TeethDeathRoutine() {
  co_await WaitSeconds(0);
  Trigger(DieString);
  Tint(kGrey, 2, false);
  co_await WaitSeconds(2);
  Show(teethDeathEffect, false);
}

// Sonic shows the teeth effect too, but reads by its own ripple rings.
void Enemy::OnSonicDeath() {
  alive = false;
  Show(teethDeathEffect, true);
  Show(sonicDeathEffect, true);
  Tint(kGrey, 1, true);
  StartRoutine(SonicDeathRoutine());
}

Routine Enemy::SonicDeathRoutine() {
  co_await WaitSeconds(3);
  co_await WaitSeconds(2);
  Show(teethDeathEffect, false);
  Show(sonicDeathEffect, false);
}

void Enemy::TakeDissolveMaterial() {
  _dissolveCopy = nullptr;
  if (!dissolveMat.empty()) {
    auto loaded = world().assets().Load<Material>(dissolveMat);
    if (loaded) _dissolveCopy = std::make_shared<Material>(**loaded);
    else log().Error("Enemy '{}': dissolveMat: {}", gameObject().path(), loaded.error());
  }
  // No designer material, or a broken one: the built-in dissolve still sweeps the body.
  if (!_dissolveCopy)
    if (const Shader* s = FindShader("Dissolve")) _dissolveCopy = std::make_shared<Material>(*s, "Dissolve");
  _dissolveSlots.assign(_dissolveCopy ? kDissolveSlots : 0, _dissolveCopy);
  if (MeshRenderer* body = meshRenderer.get()) body->ReserveMaterials(kDissolveSlots);
}

}  // namespace wyrm::game
