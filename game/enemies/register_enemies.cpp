/*
 * Enters the soldiers, their weapons and animation event receivers, the route stops, the level
 * tuning and the navigation mesh handler in the type registry.
 */
#include "game/enemies/register_enemies.h"

#include "game/enemies/agent_mover.h"
#include "game/enemies/archer_model_animator.h"
#include "game/enemies/arrow.h"
#include "game/enemies/enemy.h"
#include "game/enemies/knight_helmet.h"
#include "game/enemies/knight_model_animator.h"
#include "game/enemies/level_tuning.h"
#include "game/enemies/nav_mesh_handler.h"
#include "game/enemies/sword.h"
#include "game/enemies/waypoint.h"

namespace wyrm::game {

void RegisterEnemiesTypes(TypeRegistry& r) {
  r.Add<Waypoint>();
  r.Add<Enemy>();
  r.Add<LevelTuning>();
  r.Add<AgentMover>();
  r.Add<Arrow>();
  r.Add<ArcherModelAnimator>();
  r.Add<KnightModelAnimator>();
  // Has its own entry although it inherits all its behaviour from the type above.
  r.Add<SpearKnightModelAnimator>();
  r.Add<Sword>();
  r.Add<KnightHelmet>();
  r.Add<NavMeshHandler>();
}

}  // namespace wyrm::game
