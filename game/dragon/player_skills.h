// The combat links' answers (see game/core/combat_links.h).
#pragma once

#include "game/core/combat_links.h"

namespace wyrm::game {

bool CombatGameState(World& world);
int CombatElementCount(World& world);
/// False when nothing took the failure.
bool CombatLevelFailed(World& world);

}  // namespace wyrm::game
