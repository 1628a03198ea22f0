// Sword: a knight's sword, hidden 2 s after it falls at the knight's death.
#pragma once

#include "engine/scene/world.h"

namespace wyrm::game {

class Sword : public Behaviour {
  WYRM_BEHAVIOUR(Sword, Behaviour)
 public:
  static constexpr float kCleanUpDelay = 2.f;
  void CleanUp();

 private:
  Routine CleanUpRoutine();
};

}  // namespace wyrm::game
