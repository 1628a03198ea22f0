/*
 * Randomises the pitch of the AudioSource beside it before playing it; with no source it logs an
 * error and does nothing more.
 */
#include "game/utilities/pitch_shift.h"

#include "engine/scene/game_object.h"

namespace wyrm::game {

void PitchShift::Start() {
  AudioSource* source = GetComponent<AudioSource>();
  au = source;
  if (!source) {
    log().Once(LogLevel::Error, "PitchShift.au:" + gameObject().name(), "PitchShift on '" + gameObject().name() + "' has no AudioSource beside it");
    return;
  }
  source->SetPitch(random().Range(kMinPitch, kMaxPitch));
  source->Play();
}

}  // namespace wyrm::game
