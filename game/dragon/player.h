// Player: the dragon. One behaviour split by concern across files in this
// folder (route travel, skill system, aiming and hits, health and view
// states, models and mouth parts); this header holds the shared state.
#pragma once

#include "engine/scene/world.h"

namespace wyrm::game {

class Player : public Behaviour {
  WYRM_BEHAVIOUR(Player, Behaviour)
 public:
  /// The registered dragon (registers without the duplicate test).
  static Player* Instance(World& world);

  void Awake() override;
  void OnDestroy() override;

  /// Stops firing and takes the hold and release handlers off the tap
  /// events (the level reload calls this before the scene goes).
  void Unsubscribe();
  /// Clears the firing flags and removes the hold and release handlers.
  void DisableSkillUse();

  bool skillUseEnabled() const { return _skillUseEnabled; }

 protected:
  bool _skillUseEnabled = false;
  bool _drawRays = false;
};

}  // namespace wyrm::game
