// Audio: the World's sound service. It owns the clip library (clips by
// name, usually synthesised at load), the mixer and, when there is one, the
// SDL audio device that pulls mixed samples on its own thread. The device
// opens on a worker (probing drivers can take a tenth of a second), so
// start-up does not wait for it. Headless, while the device is opening, or
// when none opens, the mixer is advanced by frame time instead, so voices
// still end on time and replays stay exact.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "engine/audio/clip.h"
#include "engine/audio/mixer.h"
#include "engine/audio/spatial.h"
#include "engine/audio/wav_writer.h"
#include "engine/core/log.h"
#include "engine/core/result.h"
#include "engine/scene/system.h"

namespace wyrm {

class TypeRegistry;

enum class AudioOutput {
  Auto,    ///< a device unless the World is headless
  Device,  ///< SDL's device (SDL_AUDIODRIVER or `driver`), falling back to SDL's dummy driver
  Dummy,   ///< SDL's dummy driver: a device thread that discards the sound
  None,    ///< no device; the mixer advances with frame time
  Manual,  ///< no device and no advance: the caller pulls samples with Render()
};

struct AudioDesc {
  AudioOutput output = AudioOutput::Auto;
  /// Preferred SDL driver for Device; empty lets SDL choose.
  std::string driver;
  int sampleRate = 48000;
  int channels = 2;
  int maxVoices = 64;
  int bufferFrames = 1024;
  /// Adds the standard synthesised clips (see synth.h).
  bool standardClips = true;
};

class AudioDevice;

class Audio final : public System {
 public:
  Audio(Log& log, const AudioDesc& desc, bool headless);
  ~Audio() override;
  Audio(const Audio&) = delete;
  Audio& operator=(const Audio&) = delete;

  // Clips by name.
  void AddClip(std::shared_ptr<const AudioClip> clip);
  void AddClip(AudioClip clip) { AddClip(std::make_shared<const AudioClip>(std::move(clip))); }
  /// The clip, or an error naming it and listing the known ones.
  Result<std::shared_ptr<const AudioClip>> FindClip(std::string_view name) const;
  bool HasClip(std::string_view name) const;
  /// Clips still being made (synthesised on workers): the first FindClip or
  /// HasClip of a name not there yet calls `bring` once, which must add
  /// them (waiting for them), and looks again. Empty: none to come.
  void SetClipsToCome(std::function<void()> bring);

  // Voices; safe to call while the device thread mixes.
  VoiceId Play(std::shared_ptr<const AudioClip> clip, const PlayDesc& desc);
  void Stop(VoiceId id);
  void StopGroup(uint64_t group);
  void StopAll();
  void SetVolume(VoiceId id, float volume);
  void SetPitch(VoiceId id, float pitch);
  void SetLoop(VoiceId id, bool loop);
  void SetPan(VoiceId id, float pan);
  bool IsPlaying(VoiceId id) const;
  void SetMasterVolume(float volume);
  void SetBusVolume(int bus, float volume);
  float busVolume(int bus) const;

  /// Where the ears are (the camera, set by the game each frame).
  void SetListener(const Listener& listener);
  Listener listener() const;
  /// Play() with the volume scaled and the pan set by where the sound is
  /// relative to the listener; a sound beyond hearing does not start.
  VoiceId PlayAt(std::shared_ptr<const AudioClip> clip, Vec3 position, PlayDesc desc,
                 const SpatialDesc& spatial = {});
  int activeVoices() const;
  int CountPlaying(const std::shared_ptr<const AudioClip>& clip) const;
  /// Output samples the mixer's limiter clamped so far.
  int64_t clippedSamples() const;
  /// Holds every voice where it is (the app going to the background) and
  /// lets them go on again.
  void SetPaused(bool paused);
  bool paused() const { return _paused; }

  /// Mixes the next `frames` frames into `out` (Manual output: tests,
  /// offline capture). With a device, the device does this.
  void Render(float* out, int frames);

  /// From now on the mixed output of each frame's time goes to a WAV file
  /// (headless runs: no device, the mixer mixes instead of advancing).
  Status CaptureTo(const std::string& path);
  /// Ends the capture; an error if any write failed. Peak and clipping of
  /// what was written are kept for the report.
  Status FinishCapture();
  bool capturing() const { return _capture.isOpen(); }
  const WavWriter& capture() const { return _capture; }

  /// True once a device pulls the sound (it opens on a worker: see
  /// WaitForDevice).
  bool hasDevice() const { return _devicePulls.load(std::memory_order_acquire); }
  /// Waits until the device has opened or failed to; at once without one.
  void WaitForDevice();
  /// The SDL driver in use ("dummy", "pulseaudio", ...), empty without a device.
  const std::string& driver() const;
  int sampleRate() const { return _mixer.sampleRate(); }
  int channels() const { return _mixer.channels(); }
  Log& log() const { return _log; }

  void OnEndOfFrame(World& world) override;
  /// Advances the mixer by `seconds` when nothing else pulls samples.
  void AdvanceTime(double seconds);

 private:
  friend class AudioDevice;
  void MixFromDevice(float* out, int frames);
  void OpenDevice(AudioDesc desc);

  Log& _log;
  AudioOutput _output;
  mutable std::mutex _mutex;  // the mixer's; the device callback takes it
  Mixer _mixer;
  // The device and the pause it must follow. Never taken with _mutex held:
  // SDL's pause waits for the callback, which takes _mutex.
  std::mutex _deviceMutex;
  std::unique_ptr<AudioDevice> _device;
  std::string _driver;  // written once, before _devicePulls turns true
  std::atomic<bool> _devicePulls{false};
  std::atomic<bool> _opened{false};       // the worker is done, device or not
  std::vector<std::string> _openWarnings;  // the worker's, logged on the main thread
  std::thread _opener;
  double _pendingFrames = 0;
  bool _paused = false;
  Listener _listener;
  WavWriter _capture;
  std::vector<float> _captureBlock;
  std::string _captureError;
  std::unordered_map<std::string, std::shared_ptr<const AudioClip>> _clips;
  mutable std::function<void()> _clipsToCome;  // called outside the lock
  /// Calls _clipsToCome when `name` is not there yet.
  void BringIfMissing(std::string_view name) const;
};

/// Adds the Audio service to the World and hooks it into the frame; returns
/// the existing one if there is one.
Audio& InstallAudio(World& world, const AudioDesc& desc = {});

/// Registers AudioSource for scene files.
void RegisterAudioTypes(TypeRegistry& registry);

}  // namespace wyrm
