// The current level's route as the dragon and the cameras see it, through
// the route links of game/core.
#pragma once

#include <span>

#include "game/core/route_links.h"

namespace wyrm::game {

/// The current level's waypoints (see RouteLinks).
std::span<const Ref<Waypoint>> CurrentWaypoints(World& world);
void ElementsComplete(World& world);
void LevelComplete(World& world);
void RouteUiCall(World& world, RouteUi call);

}  // namespace wyrm::game
