// The game's behaviour types, for scene files.
#pragma once

#include "engine/scene/fwd.h"
#include "engine/scene/type_info.h"

namespace wyrm::game {

/// Adds every game behaviour type (each folder that has some declares
/// Register<Folder>Types in its register_<folder>.h; core has none).
void RegisterGameTypes(TypeRegistry& registry);

/// Adds what the game draws in code at load (sprite atlases) to a World, so
/// scene files can name it; the game, the validator and tests call it once.
void InstallGameAssets(World& world);

}  // namespace wyrm::game
