// The game's behaviour types, for scene files.
#pragma once

#include "engine/scene/type_info.h"

namespace wyrm::game {

/// Adds every game behaviour type (each folder that has some declares
/// Register<Folder>Types in its register_<folder>.h; core and utilities have
/// none).
void RegisterGameTypes(TypeRegistry& registry);

}  // namespace wyrm::game
