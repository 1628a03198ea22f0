/*
 * Gathers the per-folder registration functions behind one call, so a caller needs a single
 * registry and a single function to get the game's types. Asset setup is a separate call because
 * it works on a World, not on the registry.
 */
#include "game/register.h"

#include "game/cameras/register_cameras.h"
#include "game/dragon/register_dragon.h"
#include "game/enemies/register_enemies.h"
#include "game/flow/register_flow.h"
#include "game/input/register_input.h"
#include "game/leaderboard/flags.h"
#include "game/leaderboard/register_leaderboard.h"
#include "game/props/register_props.h"
#include "game/selection/register_selection.h"
#include "game/ui/register_ui.h"
#include "game/utilities/register_utilities.h"

namespace wyrm::game {

// A new folder's types reach the registry through this function only once its register call is
// added here.
void RegisterGameTypes(TypeRegistry& r) {
  RegisterFlowTypes(r);
  RegisterInputTypes(r);
  RegisterDragonTypes(r);
  RegisterEnemiesTypes(r);
  RegisterPropsTypes(r);
  RegisterCamerasTypes(r);
  RegisterUiTypes(r);
  RegisterSelectionTypes(r);
  RegisterLeaderboardTypes(r);
  RegisterUtilitiesTypes(r);
}

void InstallGameAssets(World& world) { InstallLeaderboardAtlases(world); }

}  // namespace wyrm::game
