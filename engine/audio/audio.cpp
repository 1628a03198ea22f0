/*
 * Plays named clips through a mixer that is driven by one of three sources: the SDL callback,
 * frame time or a caller's Render. The constructor settles the output mode and may start a worker
 * that opens the device; once _devicePulls is true, AdvanceTime leaves the mixer to the callback.
 * Voice calls, clip lookups and mixing share _mutex, while the device and its pause state use
 * _deviceMutex. OnEndOfFrame collects the finished worker and passes frame time on, which is also
 * when a WAV capture is written.
 */
#include "engine/audio/audio.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <system_error>
#include <utility>

#include "engine/audio/audio_listener.h"
#include "engine/audio/audio_source.h"
#include "engine/audio/synth.h"
#include "engine/scene/type_info.h"
#include "engine/scene/world.h"

namespace wyrm {

namespace {
// Filled on the opening worker and handed over through _openWarnings, which WaitForDevice logs
// after the join.
struct Warnings {
  std::vector<std::string> lines;
  template <class... A>
  void Warn(fmt::format_string<A...> f, A&&... a) {
    lines.push_back(fmt::format(f, std::forward<A>(a)...));
  }
};
}  // namespace

// The SDL device: opened once, it calls back on SDL's audio thread.
class AudioDevice {
 public:
  // Warnings are collected, not logged: this runs on a worker and the Log
  // belongs to the main thread.
  static std::unique_ptr<AudioDevice> Open(Audio& audio, const AudioDesc& desc, Warnings& log, std::string& driver);
  void SetPaused(bool paused) { SDL_PauseAudioDevice(_id, paused ? 1 : 0); }
  // Closing the device ends its callbacks, and the quit balances the SDL_InitSubSystem of the
  // successful TryOpen. SDL counts these calls, so another World's audio stays up.
  ~AudioDevice() {
    SDL_CloseAudioDevice(_id);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }

 private:
  AudioDevice(SDL_AudioDeviceID id) : _id(id) {}
  // Runs on SDL's thread. len is in bytes: 8192 bytes of stereo floats are 1024 frames.
  static void Callback(void* user, Uint8* stream, int len) {
    auto* audio = static_cast<Audio*>(user);
    int frames = len / static_cast<int>(sizeof(float)) / audio->channels();
    audio->MixFromDevice(reinterpret_cast<float*>(stream), frames);
  }
  static SDL_AudioDeviceID TryOpen(Audio& audio, const AudioDesc& desc, const char* driverName, Warnings& log);
  SDL_AudioDeviceID _id;
};

// Returns 0 on failure with the subsystem reference given back. On success that reference stays
// held until ~AudioDevice releases it.
SDL_AudioDeviceID AudioDevice::TryOpen(Audio& audio, const AudioDesc& desc, const char* driverName, Warnings& log) {
  // The driver is chosen when the audio subsystem starts; if another World
  // already started it, its driver is used.
  if (driverName && !SDL_WasInit(SDL_INIT_AUDIO))
    SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, driverName, SDL_HINT_OVERRIDE);  // over SDL_AUDIODRIVER too
  int init = SDL_InitSubSystem(SDL_INIT_AUDIO);
  // The hint is global to the process, so it is cleared whether or not the start worked; otherwise
  // it would steer later starts too.
  if (driverName) SDL_ResetHint(SDL_HINT_AUDIODRIVER);
  if (init != 0) {
    log.Warn("audio: SDL audio with driver '{}' did not start: {}", driverName ? driverName : "default", SDL_GetError());
    return 0;
  }
  SDL_AudioSpec want{}, have{};
  want.freq = audio.sampleRate();
  want.format = AUDIO_F32SYS;
  want.channels = static_cast<Uint8>(audio.channels());
  want.samples = static_cast<Uint16>(std::clamp(desc.bufferFrames, 64, 8192));
  want.callback = &AudioDevice::Callback;
  want.userdata = &audio;
  // No "allowed changes": SDL converts to whatever the hardware wants.
  SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (id == 0) {
    const char* current = SDL_GetCurrentAudioDriver();
    log.Warn("audio: opening a device on driver '{}' failed: {}", current ? current : "?", SDL_GetError());
    // Without this the failed driver would stay loaded, and Open's second try with "dummy" would
    // find audio already started and keep using it.
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
  return id;
}

std::unique_ptr<AudioDevice> AudioDevice::Open(Audio& audio, const AudioDesc& desc, Warnings& log, std::string& driver) {
  SDL_AudioDeviceID id = 0;
  if (desc.output != AudioOutput::Dummy)
    id = TryOpen(audio, desc, desc.driver.empty() ? nullptr : desc.driver.c_str(), log);
  // Without a sound card the default driver can fail to open and SDL does
  // not fall back by itself; the dummy driver always works.
  if (id == 0) id = TryOpen(audio, desc, "dummy", log);
  if (id == 0) {
    log.Warn("audio: no audio device; sound is mixed but not heard");
    return nullptr;
  }
  // Asked of SDL rather than taken from desc, since the fallback or an already running subsystem
  // can give a different driver.
  const char* name = SDL_GetCurrentAudioDriver();
  driver = name ? name : "";
  SDL_PauseAudioDevice(id, 0);
  return std::unique_ptr<AudioDevice>(new AudioDevice(id));
}

// Auto is resolved here, so later checks of _output, as in CaptureTo, see the real mode. The
// worker is started from the body, when the members it uses through this are already constructed;
// desc is copied because the caller's may be gone by the time it runs.
Audio::Audio(Log& log, const AudioDesc& desc, bool headless)
    : _log(log), _output(desc.output), _mixer(desc.sampleRate, desc.channels, desc.maxVoices) {
  if (_output == AudioOutput::Auto) _output = headless ? AudioOutput::None : AudioOutput::Device;
  if (desc.standardClips)
    for (auto& c : synth::StandardClips()) AddClip(c);
  // Until a device pulls, the mixer advances with frame time, as without one.
  if (_output == AudioOutput::Device || _output == AudioOutput::Dummy) {
    try {
      _opener = std::thread([this, desc] {
        OpenDevice(desc);
        // SDL frees its per-thread error text only for threads it started.
        SDL_TLSCleanup();
      });
    } catch (const std::system_error&) {
      OpenDevice(desc);  // no thread to be had: open it here
      WaitForDevice();
    }
  }
}

// Opening happens before _deviceMutex is taken, so a SetPaused call on the main thread does not
// wait for slow drivers.
void Audio::OpenDevice(AudioDesc desc) {
  Warnings warnings;
  std::string driver;
  std::unique_ptr<AudioDevice> device = AudioDevice::Open(*this, desc, warnings, driver);
  std::lock_guard lock(_deviceMutex);
  _openWarnings = std::move(warnings.lines);
  if (device) {
    _driver = std::move(driver);
    _device = std::move(device);
    // Frame-time advance stops before the device starts pulling, so no
    // stretch of sound is both skipped and played.
    _devicePulls.store(true, std::memory_order_release);
    // Applies a pause that was asked for while the device was still opening.
    _device->SetPaused(_paused);
  }
  // Set last, on failure as well, so that OnEndOfFrame can join without a long wait.
  _opened.store(true, std::memory_order_release);
}

// The join is what makes _openWarnings readable here without a lock. Later calls find no thread
// and an empty list, so nothing is logged twice.
void Audio::WaitForDevice() {
  if (_opener.joinable()) _opener.join();
  for (const std::string& line : _openWarnings) _log.Write(LogLevel::Warning, line);
  _openWarnings.clear();
}

// _driver may still be being written by the worker, so it is read only after the acquire in
// hasDevice sees the worker's release store.
const std::string& Audio::driver() const {
  static const std::string kNone;
  return hasDevice() ? _driver : kNone;
}

// The worker uses this object, and destroying a joinable std::thread ends the process, so the join
// comes first.
Audio::~Audio() {
  WaitForDevice();
  _device.reset();  // stops the callback before the mixer goes
}

// A null clip is ignored and a clip with a known name replaces the old entry. The name is copied
// before the pointer is moved away.
void Audio::AddClip(std::shared_ptr<const AudioClip> clip) {
  if (!clip) return;
  std::string name = clip->name;
  std::lock_guard lock(_mutex);
  _clips[name] = std::move(clip);
}

void Audio::SetClipsToCome(std::function<void()> bring) {
  std::lock_guard lock(_mutex);
  _clipsToCome = std::move(bring);
}

void Audio::BringIfMissing(std::string_view name) const {
  std::function<void()> bring;
  {
    std::lock_guard lock(_mutex);
    if (!_clipsToCome || _clips.count(std::string(name)) > 0) return;
    // Taking the function out under the lock makes it run once, even if two lookups miss together.
    bring = std::exchange(_clipsToCome, nullptr);
  }
  // Called with _mutex free: the function is expected to call AddClip, which locks the same
  // non-recursive mutex.
  bring();
}

Result<std::shared_ptr<const AudioClip>> Audio::FindClip(std::string_view name) const {
  BringIfMissing(name);
  std::lock_guard lock(_mutex);
  if (auto it = _clips.find(std::string(name)); it != _clips.end()) return it->second;
  // The map has no order, so names are sorted to keep the error text the same from run to run.
  std::vector<std::string> known;
  for (auto& [k, v] : _clips) known.push_back(k);
  std::sort(known.begin(), known.end());
  std::string list;
  for (auto& k : known) list += (list.empty() ? "" : ", ") + k;
  return MakeError(fmt::format("no audio clip named '{}' (known: {})", name, list.empty() ? "none" : list));
}

bool Audio::HasClip(std::string_view name) const {
  BringIfMissing(name);
  std::lock_guard lock(_mutex);
  return _clips.count(std::string(name)) > 0;
}

VoiceId Audio::Play(std::shared_ptr<const AudioClip> clip, const PlayDesc& desc) {
  std::lock_guard lock(_mutex);
  VoiceId id = _mixer.Play(std::move(clip), desc);
  if (!id) _log.Once(LogLevel::Warning, "audio.voices", "audio: every voice is busy with a loop; a sound was dropped");
  return id;
}

void Audio::Stop(VoiceId id) {
  std::lock_guard lock(_mutex);
  _mixer.Stop(id);
}

void Audio::StopGroup(uint64_t group) {
  std::lock_guard lock(_mutex);
  _mixer.StopGroup(group);
}

void Audio::StopAll() {
  std::lock_guard lock(_mutex);
  _mixer.StopAll();
}

void Audio::SetVolume(VoiceId id, float volume) {
  std::lock_guard lock(_mutex);
  _mixer.SetVolume(id, volume);
}

void Audio::SetPitch(VoiceId id, float pitch) {
  std::lock_guard lock(_mutex);
  _mixer.SetPitch(id, pitch);
}

void Audio::SetLoop(VoiceId id, bool loop) {
  std::lock_guard lock(_mutex);
  _mixer.SetLoop(id, loop);
}

void Audio::SetPan(VoiceId id, float pan) {
  std::lock_guard lock(_mutex);
  _mixer.SetPan(id, pan);
}

void Audio::SetBusVolume(int bus, float volume) {
  std::lock_guard lock(_mutex);
  _mixer.SetBusVolume(bus, volume);
}

float Audio::busVolume(int bus) const {
  std::lock_guard lock(_mutex);
  return _mixer.busVolume(bus);
}

void Audio::SetListener(const Listener& listener) {
  std::lock_guard lock(_mutex);
  _listener = listener;
}

Listener Audio::listener() const {
  std::lock_guard lock(_mutex);
  return _listener;
}

// An inaudible sound returns an empty id and takes no voice. Volume is multiplied, so 0.5 at a
// gain of 0.4 plays at 0.2, while the caller's pan is replaced. listener() releases _mutex before
// Play locks it again.
VoiceId Audio::PlayAt(std::shared_ptr<const AudioClip> clip, Vec3 position, PlayDesc desc, const SpatialDesc& spatial) {
  SpatialGain g = Spatialize(listener(), position, spatial);
  if (g.volume <= 0.f) return {};
  desc.volume *= g.volume;
  desc.pan = g.pan;
  return Play(std::move(clip), desc);
}

bool Audio::IsPlaying(VoiceId id) const {
  std::lock_guard lock(_mutex);
  return _mixer.IsPlaying(id);
}

void Audio::SetMasterVolume(float volume) {
  std::lock_guard lock(_mutex);
  _mixer.SetMasterVolume(volume);
}

int Audio::activeVoices() const {
  std::lock_guard lock(_mutex);
  return _mixer.activeVoices();
}

int Audio::CountPlaying(const std::shared_ptr<const AudioClip>& clip) const {
  std::lock_guard lock(_mutex);
  return _mixer.CountPlaying(clip.get());
}

int64_t Audio::clippedSamples() const {
  std::lock_guard lock(_mutex);
  return _mixer.clippedSamples();
}

// The flag is kept even without a device: AdvanceTime stops on it, and OpenDevice passes it to a
// device that opens later.
void Audio::SetPaused(bool paused) {
  std::lock_guard lock(_deviceMutex);
  _paused = paused;
  if (_device) _device->SetPaused(paused);
}

void Audio::Render(float* out, int frames) {
  std::lock_guard lock(_mutex);
  _mixer.Mix(out, frames);
}

void Audio::MixFromDevice(float* out, int frames) {
  std::lock_guard lock(_mutex);
  _mixer.Mix(out, frames);
}

void Audio::OnEndOfFrame(World& world) {
  // Joins only once the worker has reported, so a slow driver does not stall the frame.
  if (_opener.joinable() && _opened.load(std::memory_order_acquire)) WaitForDevice();  // done: only its warnings to pass on
  AdvanceTime(world.time().unscaledDeltaTime);
}

// The test written as !(seconds > 0) turns away NaN as well as zero and negative time. At 48000
// Hz, calls of 0.0103 s are worth 494.4 frames each and advance 494, 494, then 495.
void Audio::AdvanceTime(double seconds) {
  if (_output == AudioOutput::Manual || hasDevice() || _paused || !(seconds > 0)) return;
  // Whole frames only; the remainder carries to the next call, so long runs
  // do not drift.
  _pendingFrames += seconds * _mixer.sampleRate();
  double whole = std::floor(_pendingFrames);
  _pendingFrames -= whole;
  std::lock_guard lock(_mutex);
  // The cap keeps the conversion to int in range after a huge time step.
  auto frames = static_cast<int>(std::min(whole, 1e9));
  if (!_capture.isOpen()) {
    _mixer.Advance(frames);
    return;
  }
  // CaptureTo sizes the buffer before opening the file, so block is 1024 frames here; a block of 0
  // would never end the loop. 2500 frames go out as 1024, 1024 and 452.
  const int block = static_cast<int>(_captureBlock.size()) / _mixer.channels();
  while (frames > 0) {
    int n = std::min(frames, block);
    _mixer.Mix(_captureBlock.data(), n);
    frames -= n;
    // Only the first failure is kept and logged. Mixing goes on after it, so voices still end on
    // time.
    if (Status s = _capture.Write(_captureBlock.data(), n); !s && _captureError.empty()) {
      _captureError = s.error();
      _log.Error("audio: {}", s.error());
    }
  }
}

// Needs None because that is the mode in which AdvanceTime alone drives the mixer; Auto in a
// headless World has become None by now.
Status Audio::CaptureTo(const std::string& path) {
  if (_output != AudioOutput::None)
    return MakeError(fmt::format("audio capture to '{}' needs a run without an audio device (headless)", path));
  std::lock_guard lock(_mutex);
  _captureError.clear();
  _captureBlock.assign(static_cast<size_t>(1024 * _mixer.channels()), 0.f);
  return _capture.Open(path, _mixer.sampleRate(), _mixer.channels());
}

// The file is closed in either case, and an earlier write error takes precedence over the result
// of closing.
Status Audio::FinishCapture() {
  std::lock_guard lock(_mutex);
  Status s = _capture.Close();
  if (!_captureError.empty()) return MakeError(_captureError);
  return s;
}

// With a service already installed, desc is ignored.
Audio& InstallAudio(World& world, const AudioDesc& desc) {
  if (Audio* existing = world.FindService<Audio>()) return *existing;
  Audio& audio = world.AddService(std::make_unique<Audio>(world.log(), desc, world.headless()));
  world.AddSystem(audio);
  return audio;
}

void RegisterAudioTypes(TypeRegistry& registry) {
  registry.Add<AudioSource>();
  registry.Add<AudioListener>();
}

}  // namespace wyrm
