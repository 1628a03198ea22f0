#include "game/register.h"

// Each subsystem declares `void Register<Name>Types(TypeRegistry&)` in
// game/<sub>/register_<sub>.h; subsystems not built yet are skipped.
#ifdef WYRM_GAME_HAS_CORE
#include "game/core/register_core.h"
#endif
#ifdef WYRM_GAME_HAS_FLOW
#include "game/flow/register_flow.h"
#endif
#ifdef WYRM_GAME_HAS_INPUT
#include "game/input/register_input.h"
#endif
#ifdef WYRM_GAME_HAS_DRAGON
#include "game/dragon/register_dragon.h"
#endif
#ifdef WYRM_GAME_HAS_ENEMIES
#include "game/enemies/register_enemies.h"
#endif
#ifdef WYRM_GAME_HAS_PROPS
#include "game/props/register_props.h"
#endif
#ifdef WYRM_GAME_HAS_CAMERAS
#include "game/cameras/register_cameras.h"
#endif
#ifdef WYRM_GAME_HAS_UI
#include "game/ui/register_ui.h"
#endif
#ifdef WYRM_GAME_HAS_SELECTION
#include "game/selection/register_selection.h"
#endif
#ifdef WYRM_GAME_HAS_LEADERBOARD
#include "game/leaderboard/register_leaderboard.h"
#endif
#ifdef WYRM_GAME_HAS_UTILITIES
#include "game/utilities/register_utilities.h"
#endif

namespace wyrm::game {

void RegisterGameTypes(TypeRegistry& r) {
  (void)r;
#ifdef WYRM_GAME_HAS_CORE
  RegisterCoreTypes(r);
#endif
#ifdef WYRM_GAME_HAS_FLOW
  RegisterFlowTypes(r);
#endif
#ifdef WYRM_GAME_HAS_INPUT
  RegisterInputTypes(r);
#endif
#ifdef WYRM_GAME_HAS_DRAGON
  RegisterDragonTypes(r);
#endif
#ifdef WYRM_GAME_HAS_ENEMIES
  RegisterEnemiesTypes(r);
#endif
#ifdef WYRM_GAME_HAS_PROPS
  RegisterPropsTypes(r);
#endif
#ifdef WYRM_GAME_HAS_CAMERAS
  RegisterCamerasTypes(r);
#endif
#ifdef WYRM_GAME_HAS_UI
  RegisterUiTypes(r);
#endif
#ifdef WYRM_GAME_HAS_SELECTION
  RegisterSelectionTypes(r);
#endif
#ifdef WYRM_GAME_HAS_LEADERBOARD
  RegisterLeaderboardTypes(r);
#endif
#ifdef WYRM_GAME_HAS_UTILITIES
  RegisterUtilitiesTypes(r);
#endif
}

}  // namespace wyrm::game
