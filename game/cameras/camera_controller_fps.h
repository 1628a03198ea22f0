// CameraControllerFPS: the drag-look controller of the aiming view. The rig
// and the dragon switch it on and off; its look comes with the aim camera.
#pragma once

#include "engine/scene/world.h"

namespace wyrm::game {

class CameraControllerFPS : public Behaviour {
  WYRM_BEHAVIOUR(CameraControllerFPS, Behaviour)
};

}  // namespace wyrm::game
