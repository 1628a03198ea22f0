// Generational handle: index + generation, generation 0 is null; a handle to
// a freed slot tests false because the slot's generation has moved on.
#pragma once

#include "engine/core/id.h"

namespace wyrm {

/// Objects and behaviours.
using Handle = GenerationalId<struct SceneObjectTag>;

}  // namespace wyrm
