#pragma once

#include "engine/scene/type_info.h"

namespace wyrm::game {
/// The core folder has no behaviours; kept so every subsystem registers alike.
inline void RegisterCoreTypes(TypeRegistry&) {}
}  // namespace wyrm::game
