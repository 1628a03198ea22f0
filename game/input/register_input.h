#pragma once

#include "engine/scene/type_info.h"

namespace wyrm::game {
/// InputManager.
void RegisterInputTypes(TypeRegistry& registry);
}  // namespace wyrm::game
