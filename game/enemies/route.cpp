/*
 * Passes route queries and events to the functions linked for this world. Without a link, the
 * waypoint query searches the scene, and the other calls log a warning and do nothing.
 */
#include "game/enemies/route.h"

#include <string>

#include "game/enemies/waypoint.h"

namespace wyrm::game {

std::span<const Ref<Waypoint>> CurrentWaypoints(World& world) {
  RouteLinks& links = Links(world);
  if (links.waypoints) return links.waypoints(world);
  // Inactive level content holds other levels' routes: active ones only.
  std::vector<Waypoint*> found;
  world.FindObjectsOfType(found, false);
  // The list is stored in the links because the returned span must outlive this call; the next
  // fallback search overwrites it.
  links.sceneOrder.assign(found.begin(), found.end());
  return links.sceneOrder;
}

void ElementsComplete(World& world) {
  if (auto& fn = Links(world).elementsComplete) {
    fn(world);
  } else {
    world.log().Once(LogLevel::Warning, "route:no-elements-complete", "route: no level flow linked; ElementsComplete skipped");
  }
}

void LevelComplete(World& world) {
  if (auto& fn = Links(world).levelComplete) {
    fn(world);
  } else {
    world.log().Once(LogLevel::Warning, "route:no-level-complete", "route: no level flow linked; LevelComplete skipped");
  }
}

void RouteUiCall(World& world, RouteUi call) {
  if (auto& fn = Links(world).ui) {
    fn(world, call);
  } else {
    // The call's name is part of the key, so each kind of HUD call gets its own single warning.
    world.log().Once(LogLevel::Warning, std::string("route:no-hud:") + RouteUiName(call),
                     std::string("route: no HUD linked; ") + RouteUiName(call) + " skipped");
  }
}

}  // namespace wyrm::game
