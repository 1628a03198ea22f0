// AudioListener: the ears of the World's spatial sound. Put it on the main
// camera; each frame it hands its position and right to the Audio service.
#pragma once

#include "engine/scene/behaviour.h"

namespace wyrm {

class AudioListener : public Behaviour {
  WYRM_BEHAVIOUR(AudioListener, Behaviour)
 public:
  void OnEnable() override { Apply(); }
  void LateUpdate() override { Apply(); }

 private:
  void Apply();
};

}  // namespace wyrm
