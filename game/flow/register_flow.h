#pragma once

#include "engine/scene/type_info.h"

namespace wyrm::game {
/// GameManager, Level, Levels, LevelManager, Intro, Brambleworks::Loading, SDKManager.
void RegisterFlowTypes(TypeRegistry& registry);
}  // namespace wyrm::game
