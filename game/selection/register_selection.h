#pragma once

#include "engine/scene/type_info.h"

namespace wyrm::game {
/// ElementScreen.
void RegisterSelectionTypes(TypeRegistry& registry);
}  // namespace wyrm::game
