#include "game/enemies/route.h"

#include "game/enemies/waypoint.h"

namespace wyrm::game {

std::span<const Ref<Waypoint>> CurrentWaypoints(World& world) {
  RouteLinks& links = Links(world);
  if (links.waypoints) return links.waypoints(world);
  // Inactive level content holds other levels' routes: active ones only.
  std::vector<Waypoint*> found;
  world.FindObjectsOfType(found, false);
  links.sceneOrder.assign(found.begin(), found.end());
  return links.sceneOrder;
}

}  // namespace wyrm::game
