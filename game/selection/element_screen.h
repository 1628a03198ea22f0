// ElementScreen: the hatching screen. It holds the chosen egg and cracks it
// at the start of the game phase, growing the chosen dragon out of it.
#pragma once

#include <vector>

#include "engine/scene/behaviour.h"

namespace wyrm {
class Animator;
}

namespace wyrm::game {

class EggModel;

class ElementScreen : public Behaviour {
  WYRM_BEHAVIOUR(ElementScreen, Behaviour)
 public:
  static void Describe(TypeBuilder<ElementScreen>& t);
  void Fields(FieldVisitor& v) override;
  void Start() override;

  /// Takes the chosen egg and switches its animator on.
  void SetAnimatorAndRenderer(Ref<Animator> animator, EggModel& receivedEggModelScript);
  /// Cracks the egg at the start of the game phase; with no egg handed over
  /// it only logs.
  void CrackEgg();

  /// One dragon per egg, by the dragon's model index.
  std::vector<Ref<GameObject>> dragonModel;
  Ref<GameObject> eggModel;
  Ref<EggModel> eggModelScript;
  Ref<Animator> eggAnimator;
  Ref<GameObject> crackEffects;
  bool eggCracked() const { return _eggCracked; }

 private:
  /// The hatchling of the dragon's model index (model 0 for an index
  /// without one), or null when there are none.
  GameObject* ChosenDragon();
  bool _eggCracked = false;
};

}  // namespace wyrm::game
