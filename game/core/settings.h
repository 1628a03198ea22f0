// Settings: the player's own choices (sound effects, music, how fast a drag
// turns the aim), kept in the preference store under keys of their own and
// applied the moment they change, and again when the game starts.
#pragma once

#include <array>

#include "engine/core/result.h"
#include "engine/scene/fwd.h"

namespace wyrm::game {

class Settings {
 public:
  static constexpr const char* kKeySfx = "SoundEffects";  ///< 1 on, 0 off
  static constexpr const char* kKeyMusic = "Music";       ///< 1 on, 0 off
  /// Percent of the standard drag-to-turn rate.
  static constexpr const char* kKeyAimSensitivity = "AimSensitivity";
  static constexpr std::array<const char*, 3> kKeys = {kKeySfx, kKeyMusic, kKeyAimSensitivity};

  /// The aim scale's range: a drag turns from 0.4 to 2.5 times as far.
  static constexpr float kMinAim = 0.4f;
  static constexpr float kMaxAim = 2.5f;

  /// Reads the stored choices (defaults for absent keys; a stored scale
  /// outside the range is held to it, with a warning) and applies them.
  /// Once per World; later calls return the same settings.
  static Settings& Install(World& world);
  /// The installed settings, installed now if they are not yet.
  static Settings& Of(World& world);

  bool sfx() const { return _sfx; }
  bool music() const { return _music; }
  /// Multiplies the look controller's pointer axes.
  float aimSensitivity() const { return _aim; }

  /// Each applies at once, then stores; a failed write is returned (and
  /// logged) while the choice still holds for this run.
  Status SetSfx(bool on);
  Status SetMusic(bool on);
  Status SetAimSensitivity(float scale);
  /// Applies a scale without storing it (while a finger drags the slider).
  void PreviewAimSensitivity(float scale);

  /// The scale at a slider position 0..1 and back: even steps of ratio, so
  /// the middle is the standard rate.
  static float AimAt(float t);
  static float AimPosition(float scale);

 private:
  Status Keep(const char* key, int value);
  void ApplySound();

  World* _world = nullptr;
  bool _sfx = true;
  bool _music = true;
  float _aim = 1.f;
};

}  // namespace wyrm::game
