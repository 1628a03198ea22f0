// The soldiers' weapons: the archer's arrow pool and its arrows, the
// knights' blows, the sword and the helmet.
#include <algorithm>

#include "engine/nav/nav_world.h"
#include "engine/render/material.h"
#include "engine/render/mesh_renderer.h"
#include "engine/scene/show.h"
#include "engine/tween/tween.h"
#include "game/core/dragon_links.h"
#include "game/core/sounds.h"
#include "game/enemies/archer_model_animator.h"
#include "game/enemies/arrow.h"
#include "game/enemies/enemy.h"
#include "game/enemies/knight_helmet.h"
#include "game/enemies/knight_model_animator.h"
#include "game/enemies/sword.h"

namespace wyrm::game {

// ---------------------------------------------------------------- Arrow

void Arrow::Fields(FieldVisitor& v) {
  v.Field("mainEnemyScript", mainEnemyScript);
  v.Field("trail", trail);
}

void Arrow::Awake() {
  if (MeshRenderer* r = GetComponent<MeshRenderer>()) _renderer = Ref<MeshRenderer>(r);
}

bool Arrow::ArcherStands() {
  const Enemy* archer = mainEnemyScript.get();
  if (!archer)
    log().Once(LogLevel::Warning, "arrow:no-archer", "Arrow: no mainEnemyScript; the arrow is never shot");
  return archer && archer->alive;
}

void Arrow::TravelToPlayer() {
  // A fallen archer's clip may still reach its release; its arrows were put
  // away with it.
  if (!ArcherStands()) return;
  if (!DragonPosition(world(), _playerPos)) {
    log().Once(LogLevel::Warning, "arrow:no-dragon", "Arrow.TravelToPlayer: no dragon to shoot at; the arrow stays");
    return;
  }
  Transform& t = transform();
  t.LookAt(_playerPos);
  t.Rotate(Vec3(90, 0, 0));
  const float seconds = kSecondsPerUnit * glm::length(_playerPos - t.position());
  _inFlight = true;
  Tweens& tweens = Tweens::Of(world());
  tweens.Move(t, _playerPos, seconds).SetEase(Ease::Linear).OnComplete([this] { Arrive(); });
  if (MeshRenderer* streak = trail.get()) {
    // Grows out of the bow rather than poking through the archer.
    Transform& st = streak->transform();
    st.SetLocalScale(Vec3(1, 0.05f, 1));
    streak->SetEnabled(true);
    tweens.Scale(st, Vec3(1), std::min(seconds, kTrailGrowSeconds)).SetEase(Ease::OutQuad);
  }
}

void Arrow::Arrive() {
  _inFlight = false;
  Enable(_renderer, false);
  Enable(trail, false);
  // The archer fell while it flew: it was put away with the archer and lands
  // nowhere. A dead dragon ignores the blow itself.
  if (!ArcherStands()) return;
  HurtDragon(world(), mainEnemyScript->dmg);
  Sounds::Of(world()).PlayAt(Sfx::ArrowImpact, transform().position());
}

// --------------------------------------------------- ArcherModelAnimator

void ArcherModelAnimator::Fields(FieldVisitor& v) {
  v.Field("handArrowTransform", handArrowTransform);
  v.Field("bowArrowTransform", bowArrowTransform);
  v.Field("quiverArrowTransform", quiverArrowTransform);
  v.Field("quiverParent", quiverParent);
  v.Field("arrows", arrows);
}

void ArcherModelAnimator::Describe(TypeBuilder<ArcherModelAnimator>& t) {
  t.Method("TakeArrow", &ArcherModelAnimator::TakeArrow);
  t.Method("SlotArrow", &ArcherModelAnimator::SlotArrow);
  t.Method("FireArrow", &ArcherModelAnimator::FireArrow);
  t.Method("ResetArrow", &ArcherModelAnimator::ResetArrow);
  t.Method("CleanUpArrows", &ArcherModelAnimator::CleanUpArrows);
}

Arrow* ArcherModelAnimator::Active() {
  Arrow* a = _activeIndex < static_cast<int>(arrows.size()) ? arrows[_activeIndex].get() : nullptr;
  if (!a)
    log().Once(LogLevel::Warning, "archer:no-arrow",
               "ArcherModelAnimator: an archer has no arrow in its pool; it does not shoot");
  return a;
}

// The arrows go from hand to bow to the air and back to the quiver: room
// for the whole pool at each, so no shot grows a list.
void ArcherModelAnimator::Awake() {
  for (const Ref<GameObject>& anchor : {handArrowTransform, bowArrowTransform, quiverParent})
    if (GameObject* a = anchor.get())
      a->transform().ReserveChildren(static_cast<size_t>(a->transform().childCount()) + arrows.size());
}

void ArcherModelAnimator::Hold(Arrow& arrow, GameObject* anchor, GameObject* parent) {
  if (!anchor || !parent) {
    log().Once(LogLevel::Warning, "archer:no-anchor", "ArcherModelAnimator: an arrow anchor is missing; the arrow stays");
    return;
  }
  Transform& t = arrow.transform();
  t.SetParent(&parent->transform(), true);
  t.SetPositionAndRotation(anchor->transform().position(), anchor->transform().rotation());
  t.SetLocalScale(Vec3(1));
}

void ArcherModelAnimator::TakeArrow() {
  Arrow* a = Active();
  if (!a) return;
  if (MeshRenderer* r = a->renderer()) r->SetEnabled(true);
  Hold(*a, handArrowTransform.get(), handArrowTransform.get());
}

void ArcherModelAnimator::SlotArrow() {
  if (Arrow* a = Active()) Hold(*a, bowArrowTransform.get(), bowArrowTransform.get());
}

void ArcherModelAnimator::FireArrow() {
  Arrow* a = Active();
  if (!a || !a->ArcherStands()) return;
  a->transform().SetParent(nullptr, true);
  Sounds::Of(world()).PlayAt(Sfx::ArrowRelease, a->transform().position());
  a->TravelToPlayer();
  _activeIndex = (_activeIndex + 1) % static_cast<int>(arrows.size());
}

void ArcherModelAnimator::ResetArrow() {
  if (Arrow* a = Active()) Hold(*a, quiverArrowTransform.get(), quiverParent.get());
}

void ArcherModelAnimator::CleanUpArrows() {
  for (const Ref<Arrow>& r : arrows)
    if (Arrow* a = r.get()) a->gameObject().SetActive(false);
}

// ---------------------------------------------------- KnightModelAnimator

void KnightModelAnimator::Fields(FieldVisitor& v) {
  v.Field("mainEnemyScript", mainEnemyScript);
}

void KnightModelAnimator::Describe(TypeBuilder<KnightModelAnimator>& t) {
  t.Method("HitPlayer", &KnightModelAnimator::HitPlayer);
}

void KnightModelAnimator::HitPlayer() {
  Enemy* knight = mainEnemyScript.get();
  if (!knight) {
    log().Once(LogLevel::Warning, "knight:no-enemy", "KnightModelAnimator.HitPlayer: no mainEnemyScript; the blow is skipped");
    return;
  }
  // Blows reach as far as the clip's events go, but only from a knight that
  // has arrived: a clip left running on the way (a stagger's re-trigger, a
  // designer's transition) strikes nothing.
  if (!knight->alive || !knight->attackState()) return;
  Sounds::Of(world()).PlayAt(Sfx::SwordBlow, knight->transform().position());
  HurtDragon(world(), knight->dmg);
}

// ------------------------------------------------------------------ Sword

void Sword::CleanUp() { StartRoutine(CleanUpRoutine()); }

Routine Sword::CleanUpRoutine() {
  co_await WaitSeconds(kCleanUpDelay);
  gameObject().SetActive(false);
}

// ----------------------------------------------------------- KnightHelmet

void KnightHelmet::Fields(FieldVisitor& v) {
  v.Field("meshRenderer", meshRenderer);
}

void KnightHelmet::Start() { TakeMaterials(); }

void KnightHelmet::TakeMaterials() {
  if (MeshRenderer* r = meshRenderer.get()) _mat = r->materials();
}

void KnightHelmet::ChangeColor(Color color, float time) {
  for (const std::shared_ptr<Material>& m : _mat) {
    Material* mat = m.get();
    Tweens::Of(world()).ColorTo(&gameObject(), [mat] { return mat->color(); }, [mat](Color c) { mat->SetColor(c); },
                                color, time);
  }
}

}  // namespace wyrm::game
