// What the egg and element selection reads from the layers above it and
// tells them, installed by the level flow: the dragon's skill slots and
// model index, the level's picked skills, the start screen and the level
// start. Unset, the slots count as full (nothing can be chosen) and the
// calls are logged once and go nowhere.
#pragma once

#include <functional>

#include "engine/scene/world.h"
#include "game/core/enums.h"

namespace wyrm::game {

struct SelectionLinks {
  /// The dragon's filled count equals its slot count (true until the dragon
  /// has its slot count).
  std::function<bool(World&)> areSlotsFull;
  /// One more of the dragon's slots filled.
  std::function<void(World&)> fillSkillSlots;
  /// Records a chosen skill in the level's picked list.
  std::function<void(World&, Skills)> addToSkills;
  /// Which dragon model the egg hatches; the dragon falls back to model 0
  /// for an index it has no model for.
  std::function<void(World&, int)> setDragonModel;
  std::function<int(World&)> dragonModelIndex;
  /// Hides the HUD's start screen.
  std::function<void(World&)> hideStartScreen;
  /// Shows (true) or hides the HUD's finished button: the egg holds an
  /// element and free slots remain, so the player may start with fewer.
  std::function<void(World&, bool)> showFinishedButton;
  /// Starts the dragon's start routine (the element phase ends).
  std::function<void(World&)> startLevel;
};

inline SelectionLinks& Selection(World& world) { return world.Persistent<SelectionLinks>(); }

}  // namespace wyrm::game
