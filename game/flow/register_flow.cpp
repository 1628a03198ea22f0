/*
 * Adds the component types of the game's flow to the type registry it is given.
 */
#include "game/flow/register_flow.h"

#include "game/flow/game_manager.h"
#include "game/flow/intro.h"
#include "game/flow/level.h"
#include "game/flow/level_manager.h"
#include "game/flow/loading.h"
#include "game/flow/loading_auto_rotate.h"
#include "game/flow/sdk_manager.h"

namespace wyrm::game {

void RegisterFlowTypes(TypeRegistry& registry) {
  registry.Add<GameManager>();
  registry.Add<Level>();
  registry.Add<Levels>();
  registry.Add<LevelManager>();
  registry.Add<Intro>();
  // This and the next type are named with their Brambleworks prefix in scene files, which keeps
  // this AutoRotate apart from the game's own.
  registry.Add<Brambleworks::Loading>();
  registry.Add<Brambleworks::AutoRotate>();
  registry.Add<SDKManager>();
}

}  // namespace wyrm::game
