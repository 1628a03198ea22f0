// The current level's route as the dragon and the cameras see it: its
// waypoints in visiting order, and the level calls the run makes. Each link
// left unset goes to the level manager (the current level's waypoints, its
// ElementsComplete and LevelComplete); without a manager the waypoints are
// the scene's active Waypoints in scene order. Tests and tools set them.
#pragma once

#include <functional>
#include <span>
#include <vector>

#include "engine/scene/world.h"

namespace wyrm::game {

class Waypoint;

enum class RouteUi {
  ShowGameScreen,
  UpdatePlayerHealth,
  FadeInHealthBar,
  FadeOutHealthBar,
  ShowSkillButtons,
  HideSkillButtons,
  SetFirstSkillActive,
};

struct RouteLinks {
  /// The current level's waypoints; empty when it has none.
  std::function<std::span<const Ref<Waypoint>>(World&)> waypoints;
  /// The start of the game phase and the completion of the level.
  std::function<void(World&)> elementsComplete;
  std::function<void(World&)> levelComplete;
  /// The HUD calls of the run (the HUD answers them).
  std::function<void(World&, RouteUi)> ui;

  // Backing store of the defaults.
  std::vector<Ref<Waypoint>> sceneOrder;
};

inline RouteLinks& Links(World& world) { return world.Persistent<RouteLinks>(); }

/// The current level's waypoints (see RouteLinks).
std::span<const Ref<Waypoint>> CurrentWaypoints(World& world);
void ElementsComplete(World& world);
void LevelComplete(World& world);
void RouteUiCall(World& world, RouteUi call);

}  // namespace wyrm::game
