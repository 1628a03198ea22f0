#pragma once

#include "engine/scene/type_info.h"

namespace wyrm::game {
/// UIManager.
void RegisterUiTypes(TypeRegistry& registry);
}  // namespace wyrm::game
