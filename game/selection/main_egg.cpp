/*
 * Runs the choice of an egg and its elements up to the start of the level. EggSelectionComplete
 * passes the egg on and swaps the egg view for the element view; FillSlot then counts elements
 * until SlotsFull, or FinishSelection ends the choice early. Both close the screens through
 * ElementSelectionComplete and set _check, which keeps StartRoutine from running twice. The
 * dragon, the HUD and the level are reached through callbacks in Selection(world()), each tested
 * before it is called.
 */
#include "game/selection/main_egg.h"

#include "engine/anim/animator.h"
#include "engine/render/particle_system.h"
#include "engine/scene/show.h"
#include "engine/tween/tween.h"
#include "game/core/enums.h"
#include "game/core/selection_links.h"
#include "game/core/singleton.h"
#include "game/selection/egg_model.h"
#include "game/selection/element_screen.h"
#include "game/selection/elements.h"

namespace wyrm::game {

MainEgg* MainEgg::Instance(World& world) { return game::Instance<MainEgg>(world); }

void MainEgg::Fields(FieldVisitor& v) {
  v.Field("elementScreen", elementScreen);
  v.Field("mainCamera", mainCamera);
  v.Field("startCameraTransform", startCameraTransform);
  v.Field("elementCameraTransform", elementCameraTransform);
  v.Field("selectionCanvas", selectionCanvas);
  v.Field("poofFx", poofFx);
  v.Field("poofFx2", poofFx2);
  v.Field("eggs", eggs);
  v.Field("elements", elements);
  v.Field("eggModels", eggModels);
  v.Field("finalEggTransform", finalEggTransform);
  v.Field("finalElementTransform", finalElementTransform);
  v.Field("elementRotationParent", elementRotationParent);
  v.Field("eggSelectionFx", eggSelectionFx);
}

void MainEgg::Awake() {
  RegisterAlways(*this);
  // The chosen elements come in mid-level, each a skill: room for all.
  _elementsList.reserve(kSkillCount);
  if (GameObject* parent = elementRotationParent.get())
    parent->transform().ReserveChildren(static_cast<size_t>(parent->transform().childCount() + kSkillCount));
}

bool MainEgg::SlotsFull() {
  const auto& link = Selection(world()).areSlotsFull;
  // With no link the answer is true, so FillSlot takes its first branch and counts nothing.
  return !link || link(world());
}

bool MainEgg::ClaimEgg() {
  // Test and set in one call: the first caller gets true and later ones false. The flag is not
  // cleared again here.
  if (_eggClaimed) return false;
  _eggClaimed = true;
  return true;
}

void MainEgg::MoveCameraTo(GameObject* anchor) {
  GameObject* cam = mainCamera.get();
  if (!cam || !anchor) return;
  // Move and turn are two tweens of equal length, started together, so the camera arrives as it
  // stops turning.
  Tweens& tw = Tweens::Of(world());
  tw.Move(cam->transform(), anchor->transform().position(), 1.f);
  tw.Rotate(cam->transform(), anchor->transform().rotation(), 1.f);
}

void MainEgg::EggSelectionComplete(int id, Ref<Animator> animator, EggModel& eggModelScript) {
  if (ElementScreen* screen = elementScreen.get()) screen->SetAnimatorAndRenderer(animator, eggModelScript);
  SelectionLinks& links = Selection(world());
  if (links.setDragonModel) {
    links.setDragonModel(world(), id);
  } else {
    log().Once(LogLevel::Warning, "MainEgg.setDragonModel", "MainEgg: no dragon linked; the egg's model index is dropped");
  }
  Show(eggs, false);
  // Marks the whole list complete, not just the egg that was chosen.
  for (const Ref<EggModel>& r : eggModels)
    if (EggModel* e = r.get()) e->complete = true;
  Show(elements, true);
  MoveCameraTo(elementCameraTransform.get());
}

void MainEgg::FillSlot() {
  if (SlotsFull()) {
    ElementSelectionComplete();
    return;
  }
  // The slot is filled before SlotsFull is asked again, so the second test can see it. If the link
  // reports full at three, the third call fills its slot and starts the level below, while a
  // fourth only closes the screens.
  if (const auto& fill = Selection(world()).fillSkillSlots) fill(world());
  ++_filled;
  if (!_check && SlotsFull()) {
    ElementSelectionComplete();
    _check = true;
    // Qualified because this class's own StartRoutine hides the one in Behaviour; the inner call
    // makes the coroutine and the outer one runs it.
    Behaviour::StartRoutine(StartRoutine());
  } else if (!_check) {
    ShowFinishedButton(true);
  }
}

void MainEgg::ShowFinishedButton(bool on) {
  if (const auto& show = Selection(world()).showFinishedButton) show(world(), on);
}

void MainEgg::FinishSelection() {
  if (_check) return;
  if (_filled == 0) {
    log().Warn("MainEgg: the finished button before any element is in the egg; ignored");
    return;
  }
  ElementSelectionComplete();
  _check = true;
  Behaviour::StartRoutine(StartRoutine());
}

void MainEgg::AddElementToList(Elements& element) { _elementsList.emplace_back(&element); }

void MainEgg::ElementSelectionComplete() {
  ShowFinishedButton(false);
  Show(selectionCanvas, false);
  Show(elements, false);
  if (const auto& hide = Selection(world()).hideStartScreen) {
    hide(world());
  } else {
    log().Once(LogLevel::Warning, "MainEgg.hideStartScreen", "MainEgg: no HUD linked; HideStartScreen skipped");
  }
  MoveCameraTo(startCameraTransform.get());
}

// The level starts about 0.8 s after the choice ends: 0.5 s before the elements go in and 0.3 s
// more before the effects play.
Routine MainEgg::StartRoutine() {
  co_await WaitSeconds(0.5f);
  for (const Ref<Elements>& r : _elementsList)
    if (Elements* e = r.get(); e && e->active) e->GetInsideEgg();
  co_await WaitSeconds(0.3f);
  if (ParticleSystem* p = poofFx.get()) p->Play();
  if (ParticleSystem* p = poofFx2.get()) p->Play();
  if (const auto& start = Selection(world()).startLevel) {
    start(world());
  } else {
    log().Error("MainEgg: no dragon linked; the level cannot start");
  }
}

}  // namespace wyrm::game
