// The game's behaviour types, for scene files.
#pragma once

#include "engine/scene/type_info.h"

namespace wyrm::game {

/// Adds every game behaviour type (each subsystem's RegisterXTypes).
void RegisterGameTypes(TypeRegistry& registry);

}  // namespace wyrm::game
