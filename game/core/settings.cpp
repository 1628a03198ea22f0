/*
 * Loads the player's choices into a World service, then carries each change to where it acts and
 * to the store. The two sound switches are pushed into Sounds, while the aim scale is only held
 * here for others to read. It is a float in memory and a whole percent in the store.
 */
#include "game/core/settings.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "engine/platform/preferences.h"
#include "engine/scene/world.h"
#include "game/core/sounds.h"

namespace wyrm::game {

namespace {
// Rounds to the nearest percent: 1.256 gives 126, where a plain cast would give 125.
int Percent(float scale) { return static_cast<int>(std::lround(scale * 100.f)); }
float HeldToRange(float scale) { return std::clamp(scale, Settings::kMinAim, Settings::kMaxAim); }
}  // namespace

Settings& Settings::Install(World& world) {
  if (Settings* s = world.FindService<Settings>()) return *s;
  Settings& s = world.AddService(std::make_unique<Settings>());
  s._world = &world;
  if (const Preferences* prefs = world.FindService<Preferences>()) {
    s._sfx = prefs->GetInt(kKeySfx, 1) != 0;
    s._music = prefs->GetInt(kKeyMusic, 1) != 0;
    const int percent = prefs->GetInt(kKeyAimSensitivity, 100);
    s._aim = HeldToRange(static_cast<float>(percent) / 100.f);
    // Compared as whole percents, so float error raises no warning: 300 is held to 2.5, comes back
    // as 250 and warns.
    if (Percent(s._aim) != percent)
      world.log().Warn("Settings: stored {} = {} is outside {}..{}; using {}", kKeyAimSensitivity, percent,
                       Percent(kMinAim), Percent(kMaxAim), Percent(s._aim));
  }
  s.ApplySound();
  return s;
}

Settings& Settings::Of(World& world) {
  if (Settings* s = world.FindService<Settings>()) return *s;
  return Install(world);
}

// Sounds must be installed first; until then Of returns the silent fallback and the switches are
// set on that.
void Settings::ApplySound() {
  Sounds& sounds = Sounds::Of(*_world);
  sounds.SetSfxEnabled(_sfx);
  sounds.SetMusicEnabled(_music);
}

Status Settings::Keep(const char* key, int value) {
  Preferences* prefs = _world->FindService<Preferences>();
  if (!prefs) return MakeError(std::string("no preference store: ") + key + " is not kept after this run");
  Status s = prefs->SetInt(key, value);
  if (!s) _world->log().Error("Settings: {} not saved: {}", key, s.error());
  return s;
}

Status Settings::SetSfx(bool on) {
  _sfx = on;
  ApplySound();
  return Keep(kKeySfx, on ? 1 : 0);
}

Status Settings::SetMusic(bool on) {
  _music = on;
  ApplySound();
  return Keep(kKeyMusic, on ? 1 : 0);
}

void Settings::PreviewAimSensitivity(float scale) {
  if (std::isfinite(scale)) _aim = HeldToRange(scale);
}

Status Settings::SetAimSensitivity(float scale) {
  if (!std::isfinite(scale)) return MakeError("an aim sensitivity must be a number");
  PreviewAimSensitivity(scale);
  return Keep(kKeyAimSensitivity, Percent(_aim));
}

// Geometric, not linear: 0 gives 0.4, 0.5 gives 0.4 * sqrt(6.25) = 1, and 1 gives 2.5. NaN, which
// clamp would let through, counts as the middle.
float Settings::AimAt(float t) {
  const float u = std::clamp(std::isnan(t) ? 0.5f : t, 0.f, 1.f);
  return kMinAim * std::pow(kMaxAim / kMinAim, u);
}

float Settings::AimPosition(float scale) {
  const float s = HeldToRange(std::isfinite(scale) ? scale : 1.f);
  return std::log(s / kMinAim) / std::log(kMaxAim / kMinAim);
}

}  // namespace wyrm::game
