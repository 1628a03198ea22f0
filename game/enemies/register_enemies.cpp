#include "game/enemies/register_enemies.h"

#include "game/enemies/enemy.h"
#include "game/enemies/waypoint.h"

namespace wyrm::game {

void RegisterEnemiesTypes(TypeRegistry& r) {
  r.Add<Waypoint>();
  r.Add<Enemy>();
}

}  // namespace wyrm::game
