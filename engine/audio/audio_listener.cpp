/*
 * Passes the transform's position and right axis to Audio as its Listener, or does nothing without
 * that service.
 */
#include "engine/audio/audio_listener.h"

#include "engine/audio/audio.h"
#include "engine/scene/world.h"

namespace wyrm {

void AudioListener::Apply() {
  Audio* audio = world().FindService<Audio>();
  if (!audio) return;
  const Transform& t = transform();
  audio->SetListener(Listener{t.position(), t.right()});
}

}  // namespace wyrm
