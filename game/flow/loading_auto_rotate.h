// The start-up screens' own AutoRotate, as scene files name it
// ("Brambleworks::AutoRotate"): the same fields and spin as the game's.
#pragma once

#include "game/core/auto_rotate.h"

namespace wyrm::game::Brambleworks {

class AutoRotate : public game::AutoRotate {
  WYRM_BEHAVIOUR_NAMED(AutoRotate, game::AutoRotate, "Brambleworks::AutoRotate")
};

}  // namespace wyrm::game::Brambleworks
