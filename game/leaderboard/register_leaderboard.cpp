#include "game/leaderboard/register_leaderboard.h"

#include "engine/scene/type_info.h"
#include "game/leaderboard/climb_starter.h"
#include "game/leaderboard/leaderboard.h"

namespace wyrm::game {

void RegisterLeaderboardTypes(TypeRegistry& registry) {
  registry.Add<Leaderboard>();
  registry.Add<ClimbStarter>();
}

}  // namespace wyrm::game
