/*
 * Starts one leaderboard climb when its object is enabled, sized by the number of waypoints on the
 * route.
 */
#include "game/leaderboard/climb_starter.h"

#include <algorithm>

#include "engine/scene/world.h"
#include "game/core/progression_links.h"
#include "game/core/route_links.h"
#include "game/leaderboard/leaderboard.h"

namespace wyrm::game {

void ClimbStarter::Fields(FieldVisitor& v) {
  v.Field("leaderboard", leaderboard);
  v.Field("maxCards", maxCards, 4);
}

// With maxCards 4, 5 waypoints give 3 cards, 10 give 4 and 0 give 1. The inner max keeps the upper
// bound from falling below the lower, which std::clamp requires.
int ClimbStarter::CardsToPass(int waypoints, int maxCards) { return std::clamp(waypoints - 2, 1, std::max(1, maxCards)); }

void ClimbStarter::OnEnable() {
  if (_climbed) return;
  Leaderboard* board = leaderboard.get();
  if (!board) {
    log().Error("ClimbStarter on \"{}\": no leaderboard set ('leaderboard'); no climb", gameObject().path());
    return;
  }
  // Set after the board check, so an enable without a board does not use up the climb.
  _climbed = true;
  RouteLinks& route = Links(world());
  const int waypoints = route.waypoints ? static_cast<int>(route.waypoints(world()).size()) : 0;
  const int k = CardsToPass(waypoints, maxCards);
  log().Info("Leaderboard: level {} won over {} waypoints: climbing past {} cards",
             ProgressionValue(world(), Progression(world()).levelNumberToDisplay), waypoints, k);
  board->MainAction(k);
}

}  // namespace wyrm::game
