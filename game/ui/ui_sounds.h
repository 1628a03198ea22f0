// The sound every button of the game makes when it is clicked.
#pragma once

#include "engine/scene/fwd.h"

namespace wyrm::game {

/// Every button click in `world` plays the UI click (once per World; needs
/// the UI system, installed if missing).
void InstallUiSounds(World& world);

}  // namespace wyrm::game
