/*
 * Records calls on the props instead of acting on them: each entry point raises its counter and
 * overwrites the last arguments, so only the latest call's values remain. RescueDragon drops its
 * hit and vector arguments.
 */
#include "game/props/cage.h"
#include "game/props/crate.h"
#include "game/props/register_props.h"
#include "game/props/tnt.h"

namespace wyrm::game {

void Crate::DestroyCrate(bool tnt, Vec3 direction, Skills skill) {
  ++hits;
  lastTnt = tnt;
  lastDirection = direction;
  lastSkill = skill;
}

void TNT::Explode(Skills skill) {
  ++explodeCalls;
  lastSkill = skill;
}

void Cage::RescueDragon(bool originatedFromPlayer, const RaycastHit&, Vec3) {
  ++rescueCalls;
  lastFromPlayer = originatedFromPlayer;
}

void RegisterPropsTypes(TypeRegistry& r) {
  r.Add<Crate>();
  r.Add<TNT>();
  r.Add<Cage>();
}

}  // namespace wyrm::game
