#include "game/dragon/register_dragon.h"

#include "game/dragon/player.h"

namespace wyrm::game {

void RegisterDragonTypes(TypeRegistry& r) { r.Add<Player>(); }

}  // namespace wyrm::game
