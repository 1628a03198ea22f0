// Mixer: the software mixer under the audio device. Voices play clips with
// a volume, a pitch (by resampling) and a loop flag; Mix() writes the next
// block of output. It knows no device, so tests mix into a buffer and check
// the samples. Not thread-safe: the Audio service locks around it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/audio/clip.h"
#include "engine/core/id.h"
#include "engine/core/id_pool.h"

namespace wyrm {

/// Generational voice handle; a finished or stolen voice's id tests as not
/// playing.
using VoiceId = GenerationalId<struct VoiceTag>;

struct PlayDesc {
  /// 0..1; outside is clamped, not-a-number is 0.
  float volume = 1;
  /// Playback rate: 2 is an octave up and half as long. Clamped to
  /// kMinPitch..kMaxPitch; not-a-number is 1.
  float pitch = 1;
  bool loop = false;
  /// Voices of one owner (an audio source) can be stopped together.
  uint64_t group = 0;
  /// -1 (left) .. 1 (right), equal power; outside is clamped, not-a-number
  /// is the centre. Mono output ignores it.
  float pan = 0;
  /// The bus the voice mixes into (0..kBuses-1; sound effects, music ...),
  /// so a whole kind can be turned down at once. Outside is bus 0.
  int bus = 0;
};

class Mixer {
 public:
  static constexpr float kMinPitch = 0.05f;
  static constexpr float kMaxPitch = 20.f;
  static constexpr int kBuses = 4;

  explicit Mixer(int sampleRate = 48000, int channels = 2, int maxVoices = 64);

  /// Starts a voice. When every voice is busy the quietest one-shot is cut
  /// (the oldest of equally quiet ones); if the new sound is quieter than
  /// all of them, or every voice loops, nothing plays and the id is null.
  VoiceId Play(std::shared_ptr<const AudioClip> clip, const PlayDesc& desc);
  void Stop(VoiceId id);
  void StopGroup(uint64_t group);
  void StopAll();
  void SetVolume(VoiceId id, float volume);
  void SetPitch(VoiceId id, float pitch);
  void SetLoop(VoiceId id, bool loop);
  void SetPan(VoiceId id, float pan);
  bool IsPlaying(VoiceId id) const;
  /// Seconds into the clip, 0 when not playing.
  double Time(VoiceId id) const;
  /// Scales everything; 0..1.
  void SetMasterVolume(float volume);
  float masterVolume() const { return _master; }
  /// Scales one bus, 0..1; a bus at 0 keeps its voices running, silently.
  void SetBusVolume(int bus, float volume);
  float busVolume(int bus) const;

  /// Writes `frames` frames of interleaved output (channels() floats each),
  /// overwriting `out`; limited to -1..1. Allocates nothing.
  void Mix(float* out, int frames);
  /// Moves every voice on by `frames` frames without making sound (no device).
  void Advance(int frames);

  int sampleRate() const { return _rate; }
  int channels() const { return _channels; }
  int activeVoices() const;
  /// Voices playing this clip.
  int CountPlaying(const AudioClip* clip) const;
  /// Output samples the limiter had to clamp since the start (a clean mix
  /// keeps this at 0).
  int64_t clippedSamples() const { return _clipped; }
  int maxVoices() const { return static_cast<int>(_voices.size()); }

 private:
  struct Voice {
    std::shared_ptr<const AudioClip> clip;
    double pos = 0;   // in clip samples
    double step = 1;  // clip samples per output frame
    float pitch = 1;
    float volume = 1;
    float left = 1, right = 1;  // pan gains
    uint64_t started = 0;
    int bus = 0;       // start order, for stealing the oldest
    bool loop = false;
    bool active = false;
    uint64_t group = 0;
  };
  Voice* Find(VoiceId id);
  const Voice* Find(VoiceId id) const;
  void UpdateStep(Voice& v) const;
  static void UpdatePan(Voice& v, float pan);
  void Finish(size_t slot);

  int _rate;
  int _channels;
  float _master = 1;
  uint64_t _starts = 0;
  int64_t _clipped = 0;
  float _bus[kBuses] = {1, 1, 1, 1};
  IdPool<VoiceId> _ids;
  std::vector<Voice> _voices;  // by id index; the pool never outgrows it
};

}  // namespace wyrm
