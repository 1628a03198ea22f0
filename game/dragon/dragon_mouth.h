// DragonMouth: the first-person mouth keeps the camera's turn, so the jaws
// stay at the bottom of the view wherever the player aims.
#pragma once

#include "engine/scene/behaviour.h"

namespace wyrm {
class Camera;
}

namespace wyrm::game {

class DragonMouth : public Behaviour {
  WYRM_BEHAVIOUR(DragonMouth, Behaviour)
 public:
  void Fields(FieldVisitor& v) override;
  void Start() override;
  void LateUpdate() override;

  /// The game camera; unset, the scene's main camera.
  Ref<Camera> playerCamera;
};

}  // namespace wyrm::game
