// The links of the current level's route, installed by the level flow and
// the dragon above the waypoints: the waypoints in visiting order, the level
// calls the run makes, the HUD calls and the "group beaten" signal that
// sends the dragon on. Links left unset answer nothing and call nowhere;
// tests and tools set their own.
#pragma once

#include <functional>
#include <span>
#include <vector>

#include "engine/scene/event.h"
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

inline const char* RouteUiName(RouteUi call) {
  switch (call) {
    case RouteUi::ShowGameScreen: return "ShowGameScreen";
    case RouteUi::UpdatePlayerHealth: return "UpdatePlayerHealth";
    case RouteUi::FadeInHealthBar: return "FadeInHealthBar";
    case RouteUi::FadeOutHealthBar: return "FadeOutHealthBar";
    case RouteUi::ShowSkillButtons: return "ShowSkillButtons";
    case RouteUi::HideSkillButtons: return "HideSkillButtons";
    case RouteUi::SetFirstSkillActive: return "SetFirstSkillActive";
  }
  return "?";
}

struct RouteLinks {
  /// The current level's waypoints; empty when it has none. Unset: the
  /// scene's active waypoints in scene order.
  std::function<std::span<const Ref<Waypoint>>(World&)> waypoints;
  /// The start of the game phase and the completion of the level.
  std::function<void(World&)> elementsComplete;
  std::function<void(World&)> levelComplete;
  /// The HUD calls of the run (the HUD answers them).
  std::function<void(World&, RouteUi)> ui;
  /// Raised once per waypoint when its whole group has died.
  Event<> groupBeaten;

  // Backing store of the scene-order route.
  std::vector<Ref<Waypoint>> sceneOrder;
};

inline RouteLinks& Links(World& world) { return world.Persistent<RouteLinks>(); }

}  // namespace wyrm::game
