/*
 * Declares the single entry point that registers the dragon's types.
 */
#pragma once

#include "engine/scene/type_info.h"

namespace wyrm::game {
void RegisterDragonTypes(TypeRegistry& registry);
}  // namespace wyrm::game
