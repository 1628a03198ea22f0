// The window's icon, drawn in code: the dragon's head on a sky tile.
#pragma once

#include "engine/render/image.h"

namespace wyrm::app {

/// A square icon `size` pixels wide.
Image DrawWindowIcon(int size = 64);

}  // namespace wyrm::app
