// The leaderboard's flag atlases, one per region, drawn in code: invented
// flags of stripes, crosses and emblems (every one carries the game's own
// emblem, so none is a real country's flag).
#pragma once

#include <string>

#include "engine/scene/fwd.h"
#include "game/core/enums.h"

namespace wyrm::game {

/// Atlas name of a region's flags ("flags_germanic", ...).
std::string FlagAtlasName(REGION region);
/// Flags per region atlas.
inline constexpr int kFlagsPerRegion = 8;

/// Adds the four flag atlases and the card shapes ("leaderboard_ui") to the
/// World's atlas generators (once per World).
void InstallLeaderboardAtlases(World& world);

}  // namespace wyrm::game
