/*
 * Lets a scene object play its own clip and one-shots through the World's Audio service. Play
 * keeps its voice id in _voice for later changes, while one-shots are tied to the source only by
 * group(), which Stop uses to end them all. Missing services and clips are logged once and leave
 * the source silent.
 */
#include "engine/audio/audio_source.h"

#include "engine/audio/audio.h"
#include "engine/scene/game_object.h"
#include "engine/scene/world.h"

namespace wyrm {

Audio* AudioSource::Service() const {
  Audio* audio = world().FindService<Audio>();
  if (!audio)
    log().Once(LogLevel::Error, "audio.noservice",
               fmt::format("AudioSource on '{}': the World has no Audio service (InstallAudio); it stays silent",
                           gameObject().path()));
  return audio;
}

// Generation 2 with index 5 gives 2 * 4294967296 + 5 + 1 = 8589934598.
uint64_t AudioSource::group() const {
  // Unique among live behaviours, never 0.
  return (static_cast<uint64_t>(handle().generation) << 32 | handle().index) + 1;
}

std::shared_ptr<const AudioClip> AudioSource::Resolve(const std::string& name) const {
  Audio* audio = Service();
  if (!audio) return nullptr;
  if (name.empty()) {
    log().Once(LogLevel::Error, "audio.noclip:" + gameObject().path(),
               fmt::format("AudioSource on '{}': no clip set; it stays silent", gameObject().path()));
    return nullptr;
  }
  auto clip = audio->FindClip(name);
  if (!clip) {
    // The key holds path and clip name, so a second missing clip on the same object is still
    // reported.
    log().Once(LogLevel::Error, "audio.clip:" + gameObject().path() + ":" + name,
               fmt::format("AudioSource on '{}': {}", gameObject().path(), clip.error()));
    return nullptr;
  }
  return clip.value();
}

void AudioSource::Play() {
  Audio* audio = Service();
  if (!audio) return;
  // Stopped before the lookup, so a failed Resolve leaves silence rather than the old sound.
  // One-shots go on.
  audio->Stop(_voice);
  _voice = {};
  auto clip = Resolve(_clip);
  if (!clip) return;
  _voice = audio->Play(std::move(clip), PlayDesc{_volume, _pitch, _loop, group()});
}

void AudioSource::Stop() {
  if (Audio* audio = world().FindService<Audio>()) audio->StopGroup(group());
  _voice = {};
}

void AudioSource::PlayOneShot(const std::string& clipName, float volumeScale) {
  Audio* audio = Service();
  if (!audio) return;
  auto clip = Resolve(clipName);
  if (!clip) return;
  audio->Play(std::move(clip), PlayDesc{_volume * volumeScale, _pitch, false, group()});
}

// Looks at the main voice only; a running one-shot does not count.
bool AudioSource::isPlaying() const {
  Audio* audio = world().FindService<Audio>();
  return audio && audio->IsPlaying(_voice);
}

// Reaches the main voice and later plays; one-shots already started keep their volume.
void AudioSource::SetVolume(float v) {
  _volume = v;
  if (Audio* audio = world().FindService<Audio>()) audio->SetVolume(_voice, v);
}

void AudioSource::SetPitch(float p) {
  _pitch = p;
  if (Audio* audio = world().FindService<Audio>()) audio->SetPitch(_voice, p);
}

void AudioSource::SetLoop(bool loop) {
  _loop = loop;
  if (Audio* audio = world().FindService<Audio>()) audio->SetLoop(_voice, loop);
}

void AudioSource::OnEnable() {
  if (_playOnAwake) Play();
}

// Ends one-shots too, since Stop works on the whole group.
void AudioSource::OnDisable() { Stop(); }

void AudioSource::OnDestroy() { Stop(); }

}  // namespace wyrm
