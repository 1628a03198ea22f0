// The level state the dragon's combat reads, and the one level call it
// makes, installed by the level flow. With the links unset the level counts
// as not in play, offers no skill slots, and a failure is logged once and
// goes nowhere. Tests and tools point them at their own stand-ins.
#pragma once

#include <functional>

#include "engine/scene/world.h"

namespace wyrm::game {

struct CombatLinks {
  /// True in the game phase: firing is counted only then.
  std::function<bool(World&)> gameState;
  /// Skill slots of this level.
  std::function<int(World&)> elementCount;
  /// The level is lost (analytics report, fail screen).
  std::function<void(World&)> levelFailed;
};

inline CombatLinks& Combat(World& world) { return world.Persistent<CombatLinks>(); }

}  // namespace wyrm::game
