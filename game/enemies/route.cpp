#include "game/enemies/route.h"

#include "game/enemies/waypoint.h"
#include "game/flow/level.h"
#include "game/flow/level_manager.h"

namespace wyrm::game {

std::span<const Ref<Waypoint>> CurrentWaypoints(World& world) {
  RouteLinks& links = Links(world);
  if (links.waypoints) return links.waypoints(world);
  links.sceneOrder.clear();
  if (LevelManager::instance(world)) {
    // The level keeps its route by type name; a gone waypoint stays a null
    // entry so the indices match the level's.
    if (Level* level = LevelManager::CurrentLevel(world))
      for (const Ref<Behaviour>& b : level->waypoints) links.sceneOrder.emplace_back(dynamic_cast<Waypoint*>(b.get()));
    return links.sceneOrder;
  }
  // Inactive level content holds other levels' routes: active ones only.
  std::vector<Waypoint*> found;
  world.FindObjectsOfType(found, false);
  links.sceneOrder.assign(found.begin(), found.end());
  return links.sceneOrder;
}

void ElementsComplete(World& world) {
  if (auto& fn = Links(world).elementsComplete) {
    fn(world);
  } else if (LevelManager* lm = LevelManager::instance(world)) {
    lm->ElementsComplete();
  }
}

void LevelComplete(World& world) {
  if (auto& fn = Links(world).levelComplete) {
    fn(world);
  } else if (LevelManager* lm = LevelManager::instance(world)) {
    lm->LevelComplete();
  }
}

void RouteUiCall(World& world, RouteUi call) {
  if (auto& fn = Links(world).ui) fn(world, call);
}

}  // namespace wyrm::game
