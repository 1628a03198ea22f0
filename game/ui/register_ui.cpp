/*
 * Adds the six UI behaviours to the type registry; a new behaviour of this folder needs its own
 * line in RegisterUiTypes.
 */
#include "game/ui/register_ui.h"

#include "game/ui/cards_manager.h"
#include "game/ui/hand_swerve.h"
#include "game/ui/pause_menu.h"
#include "game/ui/skill_button.h"
#include "game/ui/ui_manager.h"

namespace wyrm::game {

void RegisterUiTypes(TypeRegistry& registry) {
  registry.Add<UIManager>();
  registry.Add<SkillButton>();
  registry.Add<HandSwerve>();
  registry.Add<PauseMenu>();
  registry.Add<CardsManager>();
  registry.Add<CardsManager2>();
}

}  // namespace wyrm::game
