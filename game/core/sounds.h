// Sounds: the game's synthesised sound set and how the game plays it. The
// clips are made once per World at install and resolved to slots, so a
// play is an array index, never a name lookup. Pitch variation draws from
// the World's random whether or not a sound card is there, so a seeded run
// replays the same with or without sound.
#pragma once

#include <array>
#include <atomic>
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

/// The game's clips and the engine's standard ones, synthesised on worker threads from the moment this is
/// made, so a window can open meanwhile; Sounds::Install takes them, waiting
/// for any still in the making. Each clip comes from its own seed: made side
/// by side they are the same as made one by one.
class SoundSynthesis {
 public:
  SoundSynthesis();
  ~SoundSynthesis();
  SoundSynthesis(const SoundSynthesis&) = delete;
  SoundSynthesis& operator=(const SoundSynthesis&) = delete;

 private:
  friend class Sounds;
  struct Job {
    std::shared_ptr<const AudioClip>* slot;
    InlineFunction<AudioClip(), 64> make;
  };
  void Work();
  void Wait();
  std::array<std::shared_ptr<const AudioClip>, static_cast<size_t>(Sfx::Count)> _sfx;
  std::array<std::shared_ptr<const AudioClip>, 9> _breath;
  std::array<std::shared_ptr<const AudioClip>, static_cast<size_t>(Theme::Count)> _music;
  std::vector<std::shared_ptr<const AudioClip>> _standard;  // the engine's standard set
  std::vector<Job> _jobs;
  std::atomic<bool> _standardTaken{false};
  std::atomic<size_t> _next{0};
  std::vector<std::thread> _threads;
};

class Sounds final : public System {
 public:
  /// Adds the service: synthesises the clips into the World's Audio (once
  /// per World) and ducks the music each frame. Without Audio it plays
  /// nothing.
  /// `started`: clips whose synthesis began earlier (the app starts it
  /// before opening its window); null makes them here.
  static Sounds& Install(World& world, SoundSynthesis* started = nullptr);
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

  /// The clip of a sound (tests, the bench); null without Audio.
  const std::shared_ptr<const AudioClip>& clip(Sfx s) const { return _sfx[static_cast<size_t>(s)]; }
  const std::shared_ptr<const AudioClip>& breathClip(Skills s) const { return _breath[static_cast<size_t>(s)]; }
  const std::shared_ptr<const AudioClip>& musicClip(Theme t) const { return _music[static_cast<size_t>(t)]; }
  VoiceId musicVoice() const { return _musicVoice; }
  float musicLevel() const { return _duck; }
  Audio* audio() const { return _audio; }

  /// How far the music drops under a breath.
  static constexpr float kDuckedLevel = 0.35f;
  static constexpr float kMusicVolume = 0.45f;

 private:
  float Pitch(bool vary);
  void ApplyBuses();

  World* _world = nullptr;
  Audio* _audio = nullptr;
  std::array<std::shared_ptr<const AudioClip>, static_cast<size_t>(Sfx::Count)> _sfx;
  std::array<std::shared_ptr<const AudioClip>, 9> _breath;
  std::array<std::shared_ptr<const AudioClip>, static_cast<size_t>(Theme::Count)> _music;
  std::array<VoiceId, 4> _breaths{};  // held loops, for ducking
  VoiceId _musicVoice;
  Theme _theme = Theme::Meadow;
  float _duck = 1.f;
  bool _sfxOn = true;
  bool _musicOn = true;
  bool _musicHeld = false;
};

}  // namespace wyrm::game
