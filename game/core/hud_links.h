// The HUD's links to the layers above it: what it reads of the level and
// the dragon, and what its buttons ask of them. The level flow and the
// dragon install their halves when they are created; a link left unset
// answers nothing and is logged once by the HUD.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "engine/scene/world.h"
#include "game/core/enums.h"

namespace wyrm::game {

struct HitPoints {
  int current = 0;
  int total = 0;
};

struct HudLinks {
  // The level flow.
  /// True in the game phase.
  std::function<bool(World&)> gameState;
  /// The skills picked in the element phase, in order.
  std::function<std::span<const Skills>(World&)> pickedSkills;
  /// Levels won so far (shown plus one).
  std::function<int(World&)> levelNumberToDisplay;
  /// Next and retry: the scene loads again.
  std::function<void(World&)> reloadScene;
  /// The finished button: the selection ends with the elements chosen so
  /// far and the level starts as when the last slot is filled.
  std::function<void(World&)> finishSelection;

  // The dragon.
  /// A skill button was selected: the dragon switches to `skill`.
  std::function<void(World&, Skills)> selectSkill;
  /// The level's first skill, written before the first landing.
  std::function<void(World&, Skills)> setActiveSkill;
  std::function<HitPoints(World&)> hitPoints;
};

inline HudLinks& Hud(World& world) { return world.Persistent<HudLinks>(); }

/// `link` when it is set; otherwise null, after logging once per World that
/// `call` went nowhere.
template <class F>
const F* HudLink(World& world, const F& link, std::string_view call) {
  if (link) return &link;
  std::string line = "HUD: nothing is linked for ";
  line.append(call).append("; skipped");
  world.log().Once(LogLevel::Warning, std::string("hud:").append(call), line);
  return nullptr;
}

}  // namespace wyrm::game
