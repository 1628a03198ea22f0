/*
 * Adds the prop behaviours, hazards and chest included, to the registry that the caller passes in
 * and keeps.
 */
#include "game/props/register_props.h"

#include "game/props/cage.h"
#include "game/props/crate.h"
#include "game/props/hazards.h"
#include "game/props/tnt.h"

namespace wyrm::game {

void RegisterPropsTypes(TypeRegistry& r) {
  r.Add<Crate>();
  r.Add<TNT>();
  r.Add<Cage>();
  r.Add<Chest>();
  r.Add<Ice>();
  r.Add<Burnable>();
  r.Add<FireBreath>();
  r.Add<ElectricSphere>();
}

}  // namespace wyrm::game
