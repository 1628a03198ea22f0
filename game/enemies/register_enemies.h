/*
 * Declares the call that enters the enemy types in a registry.
 */
#pragma once

#include "engine/scene/type_info.h"

namespace wyrm::game {
void RegisterEnemiesTypes(TypeRegistry& registry);
}  // namespace wyrm::game
