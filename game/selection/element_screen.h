// ElementScreen: the hatching screen. For now it takes the level flow's
// CrackEgg call; the egg, the growing dragon and the galleries grow here
// with the selection work.
#pragma once

#include "engine/scene/behaviour.h"

namespace wyrm::game {

class ElementScreen : public Behaviour {
  WYRM_BEHAVIOUR(ElementScreen, Behaviour)

 public:
  /// Cracks the egg at the start of the game phase.
  void CrackEgg();

  bool eggCracked = false;

  static void Describe(TypeBuilder<ElementScreen>& t) { t.Method("CrackEgg", &ElementScreen::CrackEgg); }
};

}  // namespace wyrm::game
