// Sounds: the game's synthesised sound set and how the game plays it. The
// clips are made once per World at install and resolved to slots, so a
// play is an array index, never a name lookup. Pitch variation draws from
// the World's random whether or not a sound card is there, so a seeded run
// replays the same with or without sound.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string_view>
#include <thread>
#include <vector>

#include "engine/audio/audio.h"
#include "engine/core/inline_function.h"
#include "engine/scene/system.h"
#include "game/core/enums.h"

namespace wyrm::game {

enum class Sfx {
  Whoosh, CrateCrack, Fuse, Boom, IceShatter, CageBurst, Chirp, Chime, Click, RewardFill, Coin, EggCrack,
  Hurt, SwordBlow, ArrowRelease, ArrowImpact,
  // One death per killing skill, in the order of Skills.
  DeathFire, DeathAcid, DeathIce, DeathElectric, DeathTeeth, DeathStone, DeathMagic, DeathLaser, DeathSonic,
  Count
};

/// The music themes, one loop each (a level's sky names its theme).
enum class Theme { Meadow, Desert, Snow, Swamp, Volcano, Count };
/// The theme named in a sky material path ("materials/sky_snow_2.json" is
/// Snow); Meadow when none is named.
Theme ThemeOfSky(std::string_view skyPath);

/// Mixer buses of the game.
inline constexpr int kSfxBus = 0;
inline constexpr int kMusicBus = 1;

/// The death sound of a killing skill.
Sfx DeathSound(Skills killedBy);

/// The game's clips and the engine's standard ones, to be synthesised. Made
/// idle: Start puts worker threads on them (a window starts them once its
/// first frame is shown, so they never slow its opening), and a clip asked
/// for before its worker got to it is made on the asking thread, so a sound
/// is never lost or played without its samples. Each clip comes from its own
/// seed: made side by side, in any order, they are the same as made one by
/// one.
class SoundSynthesis {
 public:
  SoundSynthesis();
  /// Clips not begun are not made; waits for the ones being made.
  ~SoundSynthesis();
  SoundSynthesis(const SoundSynthesis&) = delete;
  SoundSynthesis& operator=(const SoundSynthesis&) = delete;

  /// Makes the clips on up to four worker threads (once; no thread to be
  /// had leaves them to be made when asked for).
  void Start();
  /// Every clip is made.
  bool done() const { return _made.load(std::memory_order_acquire) == _jobs.size(); }

 private:
  friend class Sounds;
  enum State : uint8_t { kWaiting, kMaking, kMade };
  using Job = InlineFunction<void(), 32>;
  size_t Add(Job job);
  bool Claim(size_t job);
  void Make(size_t job);
  /// Makes every clip no one has begun, until none is left or it stops.
  void Work();
  /// The job is made: here when no worker has begun it, else waited for.
  void Need(size_t job);
  /// Every job is made, this thread lending a hand.
  void NeedAll();

  std::array<std::shared_ptr<const AudioClip>, static_cast<size_t>(Sfx::Count)> _sfx;
  std::array<std::shared_ptr<const AudioClip>, 9> _breath;
  std::array<std::shared_ptr<const AudioClip>, static_cast<size_t>(Theme::Count)> _music;
  std::vector<std::shared_ptr<const AudioClip>> _standard;  // the engine's standard set
  // Which job makes each clip.
  std::array<size_t, static_cast<size_t>(Sfx::Count)> _sfxJob{};
  std::array<size_t, 9> _breathJob{};
  std::array<size_t, static_cast<size_t>(Theme::Count)> _musicJob{};
  std::vector<Job> _jobs;
  std::unique_ptr<std::atomic<uint8_t>[]> _state;
  std::atomic<size_t> _made{0};
  std::atomic<bool> _stop{false};
  bool _started = false;
  std::vector<std::thread> _threads;
};

class Sounds final : public System {
 public:
  /// Adds the service: gives the World's Audio the synthesised clips (once
  /// per World) and ducks the music each frame. Without Audio it plays
  /// nothing.
  /// `coming`: null makes every clip here, before returning. Otherwise the
  /// clips come from it (it must outlive the World): taken at the end of the
  /// frame it is done, and before that each play, and each clip the Audio
  /// is asked for by name, waits for its own clip only.
  static Sounds& Install(World& world, SoundSynthesis* coming = nullptr);
  ~Sounds() override;
  /// The installed service, or a silent one (it still draws its pitches).
  static Sounds& Of(World& world);

  void OnEndOfFrame(World& world) override;

  /// A one-shot at the listener, pitch-varied by 0.9..1.1 when `vary`.
  VoiceId Play(Sfx s, float volume = 1.f, bool vary = true);
  /// A one-shot heard from `where` (pan and distance from the camera).
  VoiceId PlayAt(Sfx s, Vec3 where, float volume = 1.f, bool vary = true);
  /// Starts the skill's breath loop (pitch-varied); Stop() ends it.
  VoiceId StartBreath(Skills skill);
  void Stop(VoiceId voice);
  bool IsPlaying(VoiceId voice) const;

  /// Loops the theme's music (the one playing carries on if it is the same).
  void PlayMusic(Theme theme);
  void StopMusic();
  /// Music drops while a breath is held and comes back after; `dt` in real
  /// seconds, called once a frame.
  void UpdateDucking(double dt);

  void SetSfxEnabled(bool on);
  void SetMusicEnabled(bool on);
  bool sfxEnabled() const { return _sfxOn; }
  bool musicEnabled() const { return _musicOn; }
  /// The pause panel silences the music while it is up; the player's
  /// music setting is kept.
  void SetMusicHeld(bool held);
  bool musicHeld() const { return _musicHeld; }

  /// The clip of a sound, waiting for it if it is still being made; null
  /// without Audio.
  const std::shared_ptr<const AudioClip>& clip(Sfx s) const;
  const std::shared_ptr<const AudioClip>& breathClip(Skills s) const;
  const std::shared_ptr<const AudioClip>& musicClip(Theme t) const;
  /// Clips are still being made (the World's Audio does not hold them all yet).
  bool clipsComing() const { return _coming != nullptr; }
  VoiceId musicVoice() const { return _musicVoice; }
  float musicLevel() const { return _duck; }
  Audio* audio() const { return _audio; }

  /// How far the music drops under a breath.
  static constexpr float kDuckedLevel = 0.35f;
  static constexpr float kMusicVolume = 0.45f;

 private:
  float Pitch(bool vary);
  void ApplyBuses();
  /// Waits for every clip and hands them all to the Audio.
  void TakeClips();
  template <size_t N>
  const std::shared_ptr<const AudioClip>& Await(std::array<std::shared_ptr<const AudioClip>, N>& mine,
                                                const std::array<std::shared_ptr<const AudioClip>, N>& made,
                                                const std::array<size_t, N>& job, size_t i) const;

  World* _world = nullptr;
  Audio* _audio = nullptr;
  SoundSynthesis* _coming = nullptr;  // until every clip is taken
  // Filled as each clip is first asked for, then all at once when taken.
  mutable std::array<std::shared_ptr<const AudioClip>, static_cast<size_t>(Sfx::Count)> _sfx;
  mutable std::array<std::shared_ptr<const AudioClip>, 9> _breath;
  mutable std::array<std::shared_ptr<const AudioClip>, static_cast<size_t>(Theme::Count)> _music;
  std::array<VoiceId, 4> _breaths{};  // held loops, for ducking
  VoiceId _musicVoice;
  Theme _theme = Theme::Meadow;
  float _duck = 1.f;
  bool _sfxOn = true;
  bool _musicOn = true;
  bool _musicHeld = false;
};

}  // namespace wyrm::game
