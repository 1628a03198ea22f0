// PitchShift: before its first frame, gives its object's sound a random
// pitch in [0.9, 1.1] and plays it, so repeated sounds never sound alike.
#pragma once

#include "engine/audio/audio_source.h"
#include "engine/scene/behaviour.h"
#include "engine/scene/ref.h"

namespace wyrm::game {

class PitchShift : public Behaviour {
  WYRM_BEHAVIOUR(PitchShift, Behaviour)

 public:
  static constexpr float kMinPitch = 0.9f;
  static constexpr float kMaxPitch = 1.1f;

  /// The object's own audio source, taken in Start.
  Ref<AudioSource> au;

 protected:
  void Start() override;
};

}  // namespace wyrm::game
