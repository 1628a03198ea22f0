#pragma once

#include "engine/scene/fwd.h"

namespace wyrm::game {

void RegisterLeaderboardTypes(TypeRegistry& registry);

}  // namespace wyrm::game
