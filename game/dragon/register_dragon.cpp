/*
 * Adds the dragon's behaviour types to the registry passed in, one Add call per type.
 */
#include "game/dragon/register_dragon.h"

#include "game/dragon/dragon_mouth.h"
#include "game/dragon/player.h"
#include "game/dragon/robot_tongue_smr.h"

namespace wyrm::game {

void RegisterDragonTypes(TypeRegistry& r) {
  r.Add<Player>();
  r.Add<RobotTongueSMR>();
  r.Add<DragonMouth>();
}

}  // namespace wyrm::game
