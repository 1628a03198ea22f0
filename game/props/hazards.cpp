/*
 * Drives small props from engine callbacks. Enabling the ice starts a growth tween and a coroutine
 * side by side, and the coroutine's waits decide when it falls and hides. Burnable keeps a
 * timestamp and an index between calls, while the fire particles hold no state and pass hits
 * straight to the enemy.
 */
#include "game/props/hazards.h"

#include "engine/physics/collider.h"
#include "engine/physics/rigidbody.h"
#include "engine/scene/show.h"
#include "engine/scene/world.h"
#include "engine/tween/tween.h"
#include "game/enemies/enemy.h"

namespace wyrm::game {

void Ice::Awake() {
  rb = GetComponent<Rigidbody>();
  col = GetComponent<Collider>();
}

void Ice::OnEnable() {
  // Grows back to the size it was placed at, however often it is shown.
  if (!_scaleKnown) {
    // Read once, before the scale is zeroed: a piece hidden halfway through its growth would
    // otherwise take that smaller size as its full one.
    _shownScale = transform().localScale();
    _scaleKnown = true;
  }
  transform().SetLocalScale(Vec3(0));
  Tweens::Of(world()).Scale(transform(), _shownScale, 1);
  StartRoutine(ExplodeRoutine());
}

Routine Ice::ExplodeRoutine() {
  // Matches the 1 s growth tween, so physics takes over at full size.
  co_await WaitSeconds(1);
  Enable(col, true);
  if (Rigidbody* r = rb.get()) {
    r->SetKinematic(false);
    r->AddForce(Vec3(0, 1, 0) * random().Range(0.25f, 1.f) + Vec3(1, 0, 0) * random().Range(-0.5f, 0.5f),
                ForceMode::Impulse);
  }
  co_await WaitSeconds(3);
  if (Rigidbody* r = rb.get()) r->SetKinematic(true);
  Enable(col, false);
  gameObject().SetActive(false);
}

void Burnable::Burn() {
  const float now = static_cast<float>(time().time);
  if (now < lastHitTime + cooldown) return;
  lastHitTime = now;
  // The cast matters for an empty list: 0 > -1 returns, whereas an unsigned size minus one would
  // wrap. An unset entry still uses up its turn.
  if (count > static_cast<int>(fires.size()) - 1) return;
  if (GameObject* f = fires[static_cast<size_t>(count)].get()) f->SetActive(true);
  ++count;
}

void FireBreath::OnParticleCollision(GameObject& other) {
  if (other.tagId() != Enemy::kTagId) return;
  Enemy* enemy = other.GetComponent<Enemy>();
  if (!enemy) {
    log().Once(LogLevel::Warning, "FireBreath.enemy:" + other.path(),
               "FireBreath: \"" + other.path() + "\" is tagged Enemy but has no Enemy; the fire skips it");
    return;
  }
  enemy->TakeDamage(Skills::Fire, false, Vec3(0));
}

}  // namespace wyrm::game
