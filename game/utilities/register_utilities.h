#pragma once

#include "engine/scene/type_info.h"

namespace wyrm::game {
/// AutoRotate, PitchShift, FrameRateManager and FpsCounter (the autoplay
/// driver is a World service, not a type).
void RegisterUtilitiesTypes(TypeRegistry& registry);
}  // namespace wyrm::game
