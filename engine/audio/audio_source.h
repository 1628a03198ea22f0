// AudioSource: plays a named clip from the World's Audio service, with the
// designer's volume, pitch and loop; one-shots play over it.
#pragma once

#include <string>

#include "engine/audio/mixer.h"
#include "engine/scene/behaviour.h"

namespace wyrm {

class Audio;

class AudioSource : public Behaviour {
  WYRM_BEHAVIOUR(AudioSource, Behaviour)
 public:
  void Fields(FieldVisitor& v) override {
    v.Field("clip", _clip);
    v.Field("volume", _volume, 1.f);
    v.Field("pitch", _pitch, 1.f);
    v.Field("loop", _loop, false);
    v.Field("playOnAwake", _playOnAwake, true);
  }
  static void Describe(TypeBuilder<AudioSource>& t) {
    t.Method("Play", &AudioSource::Play);
    t.Method("Stop", &AudioSource::Stop);
    t.Method("PlayOneShot", static_cast<void (AudioSource::*)(const std::string&)>(&AudioSource::PlayOneShot));
  }

  /// Plays the clip from its start (restarting it if it plays). A missing
  /// clip is reported once, naming it and this object, and nothing plays.
  void Play();
  /// Silences this source: its clip and its one-shots.
  void Stop();
  /// Plays `clip` once over whatever plays, at volume × volumeScale and the
  /// current pitch. Stop() silences it; isPlaying() does not count it.
  void PlayOneShot(const std::string& clip, float volumeScale);
  void PlayOneShot(const std::string& clip) { PlayOneShot(clip, 1.f); }
  /// The clip started by Play() is still sounding.
  bool isPlaying() const;

  const std::string& clip() const { return _clip; }
  /// Takes effect at the next Play().
  void SetClip(std::string clip) { _clip = std::move(clip); }
  float volume() const { return _volume; }
  float pitch() const { return _pitch; }
  bool loop() const { return _loop; }
  bool playOnAwake() const { return _playOnAwake; }
  void SetPlayOnAwake(bool v) { _playOnAwake = v; }
  // These change the sound that plays now, as well as later ones.
  void SetVolume(float v);
  void SetPitch(float p);
  void SetLoop(bool loop);

  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

 private:
  Audio* Service() const;
  std::shared_ptr<const AudioClip> Resolve(const std::string& name) const;
  uint64_t group() const;

  std::string _clip;
  float _volume = 1;
  float _pitch = 1;
  bool _loop = false;
  bool _playOnAwake = true;
  VoiceId _voice;
};

}  // namespace wyrm
