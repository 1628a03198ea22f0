// The progression counters as the layers below the level flow see them,
// and the two rewards they may hand out, installed by the progression store
// (GameManager). Links left unset answer 0 and give nothing.
#pragma once

#include <functional>

#include "engine/scene/world.h"

namespace wyrm::game {

struct ProgressionLinks {
  std::function<int(World&)> levelNumberToDisplay;
  std::function<int(World&)> eggsUnlocked;
  std::function<int(World&)> elementsUnlocked;
  std::function<int(World&)> spriteUnlockProgression;
  /// One more element (saved).
  std::function<void(World&)> rewardAbility;
  /// One more egg (saved).
  std::function<void(World&)> rewardEgg;
};

inline ProgressionLinks& Progression(World& world) { return world.Persistent<ProgressionLinks>(); }

/// The counter a link answers, or 0 when it is unset.
inline int ProgressionValue(World& world, const std::function<int(World&)>& link) {
  return link ? link(world) : 0;
}

}  // namespace wyrm::game
