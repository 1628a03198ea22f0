#pragma once

#include "engine/scene/type_info.h"

namespace wyrm::game {
/// The egg and element selection, the galleries and the hatching screen.
void RegisterSelectionTypes(TypeRegistry& registry);
}  // namespace wyrm::game
