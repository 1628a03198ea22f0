// The types the soldiers' templates are made of, for the tests and the
// soldiers' benchmark.
#pragma once

#include "engine/anim/anim_system.h"
#include "engine/nav/nav_world.h"
#include "engine/physics/physics_world.h"
#include "engine/render/render_world.h"
#include "engine/ui/ui_system.h"
#include "game/enemies/register_enemies.h"

namespace wyrm::test {

inline void RegisterSoldierTypes(TypeRegistry& r) {
  RegisterPhysicsTypes(r);
  RegisterNavTypes(r);
  RegisterAnimTypes(r);
  RegisterRenderTypes(r);
  RegisterUITypes(r);
  game::RegisterEnemiesTypes(r);
}

}  // namespace wyrm::test
