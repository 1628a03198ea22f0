#include "game/selection/element_screen.h"

#include "game/selection/register_selection.h"

namespace wyrm::game {

void ElementScreen::CrackEgg() {
  eggCracked = true;
  log().Info("ElementScreen: egg cracked");
}

void RegisterSelectionTypes(TypeRegistry& registry) { registry.Add<ElementScreen>(); }

}  // namespace wyrm::game
