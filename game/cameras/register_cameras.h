/*
 * Declares the call that adds the camera behaviours to a registry.
 */
#pragma once

#include "engine/scene/type_info.h"

namespace wyrm::game {
void RegisterCamerasTypes(TypeRegistry& registry);
}  // namespace wyrm::game
