#pragma once

#include "engine/scene/type_info.h"

namespace wyrm::game {
/// Crate, TNT, Cage.
void RegisterPropsTypes(TypeRegistry& registry);
}  // namespace wyrm::game
