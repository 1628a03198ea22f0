// CameraScriptMain: the camera rig that follows the dragon and moves between
// the travel view and the aiming view.
#pragma once

#include "engine/scene/world.h"

namespace wyrm::game {

class CameraScriptMain : public Behaviour {
  WYRM_BEHAVIOUR(CameraScriptMain, Behaviour)
 public:
  /// The registered rig (registers without the duplicate test).
  static CameraScriptMain* Instance(World& world);
  void Awake() override;

  /// While true the rig keeps turning towards its look-at target.
  bool lookAtActive = false;
};

}  // namespace wyrm::game
