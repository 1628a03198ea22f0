#pragma once

#include "engine/scene/type_info.h"

namespace wyrm::game {
/// Utility behaviours (none yet: the autoplay driver is a World service).
inline void RegisterUtilitiesTypes(TypeRegistry&) {}
}  // namespace wyrm::game
