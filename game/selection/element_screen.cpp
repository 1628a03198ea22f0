/*
 * Runs the hatching in two stages. SetAnimatorAndRenderer must hand over the egg first; CrackEgg
 * then plays the crack, grows the dragon and strips the egg's outline. Start and CrackEgg both ask
 * ChosenDragon which hatchling to use, so the one hidden at the start is the one shown later as
 * long as the model index stays the same. The selection folder's types are registered here too.
 */
#include "game/selection/element_screen.h"

#include "engine/anim/anim_param.h"
#include "engine/anim/animator.h"
#include "engine/scene/show.h"
#include "engine/tween/tween.h"
#include "game/core/selection_links.h"
#include "game/core/sounds.h"
#include "game/selection/egg_model.h"
#include "game/selection/eggs_manager.h"
#include "game/selection/elements.h"
#include "game/selection/elements_manager.h"
#include "game/selection/gallery_arrows.h"
#include "game/selection/main_egg.h"
#include "game/selection/register_selection.h"

namespace wyrm::game {

namespace {
constexpr AnimParam kState("State");
}

void ElementScreen::Describe(TypeBuilder<ElementScreen>& t) { t.Method("CrackEgg", &ElementScreen::CrackEgg); }

void ElementScreen::Fields(FieldVisitor& v) {
  v.Field("dragonModel", dragonModel);
  v.Field("eggModel", eggModel);
  v.Field("crackEffects", crackEffects);
}

GameObject* ElementScreen::ChosenDragon() {
  // Returning early here makes 0 a valid fallback index below.
  if (dragonModel.empty()) return nullptr;
  const auto& link = Selection(world()).dragonModelIndex;
  int i = link ? link(world()) : 0;
  // With five hatchlings, index 7 or -1 logs once and gives hatchling 0. The result can still be
  // null when that entry is unset, so callers check it.
  if (i < 0 || i >= static_cast<int>(dragonModel.size())) {
    log().Once(LogLevel::Warning, "ElementScreen.model",
               fmt::format("ElementScreen: dragon model index {} has no hatchling; showing hatchling 0", i));
    i = 0;
  }
  return dragonModel[static_cast<size_t>(i)].get();
}

void ElementScreen::Start() {
  Show(eggModel, true);
  if (GameObject* d = ChosenDragon()) d->SetActive(false);
  Show(crackEffects, false);
}

void ElementScreen::SetAnimatorAndRenderer(Ref<Animator> animator, EggModel& receivedEggModelScript) {
  eggAnimator = animator;
  Enable(eggAnimator, true);
  eggModelScript = Ref<EggModel>(&receivedEggModelScript);
}

void ElementScreen::CrackEgg() {
  EggModel* egg = eggModelScript.get();
  if (!egg) {
    log().Warn("ElementScreen: CrackEgg with no egg handed over; nothing cracks");
    return;
  }
  // Only the sound is limited to the first call; a repeated call restarts the dragon's growth from
  // 0.2.
  if (!_eggCracked) Sounds::Of(world()).Play(Sfx::EggCrack);
  _eggCracked = true;
  Show(crackEffects, true);
  if (Animator* a = eggAnimator.get()) a->SetInteger(kState, 1);
  if (GameObject* d = ChosenDragon()) {
    d->transform().SetLocalScale(Vec3(0.2f));
    d->SetActive(true);
    Tweens& tw = Tweens::Of(world());
    tw.Scale(d->transform(), Vec3(1.f), 1.f);
    // The delay holds the turn back until the 1 s growth is over, so it runs from second 1 to
    // second 4.
    tw.Rotate(d->transform(), Quat(1, 0, 0, 0), 3.f).SetDelay(1.f);
  }
  egg->DisableOutline();
}

void RegisterSelectionTypes(TypeRegistry& registry) {
  registry.Add<ElementScreen>();
  registry.Add<MainEgg>();
  registry.Add<EggModel>();
  registry.Add<Elements>();
  registry.Add<EggsManager>();
  registry.Add<ElementsManager>();
  registry.Add<GalleryArrows>();
}

}  // namespace wyrm::game
