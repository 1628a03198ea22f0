#pragma once

#include "engine/scene/type_info.h"

namespace wyrm::game {
/// UIManager, SkillButton, HandSwerve, the reward cards.
void RegisterUiTypes(TypeRegistry& registry);
}  // namespace wyrm::game
