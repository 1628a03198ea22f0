// A small synthesiser: the game's sounds are made in code at load from
// noise, filters, oscillators and envelopes. Every recipe is deterministic
// (its own seed), peaks at `level` and returns a clip ready for the mixer.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/clip.h"

namespace wyrm::synth {

inline constexpr int kRate = 48000;

/// White noise in -1..1 from a seed (not the World's random: clips are
/// content and must not depend on play).
class Noise {
 public:
  explicit Noise(uint32_t seed) : _s(seed ? seed : 0x9e3779b9u) {}
  float Next();
  /// Uniform in [0, 1).
  float Unit();

 private:
  uint32_t _s;
};

/// Two-pole filter (the usual biquad forms).
class Biquad {
 public:
  static Biquad LowPass(float hz, float q = 0.7071f, int rate = kRate);
  static Biquad HighPass(float hz, float q = 0.7071f, int rate = kRate);
  static Biquad BandPass(float hz, float q = 1.f, int rate = kRate);
  float Process(float x);
  /// Recomputes coefficients for a sweep, keeping the state.
  void SetBandPass(float hz, float q, int rate = kRate);

 private:
  float _b0 = 1, _b1 = 0, _b2 = 0, _a1 = 0, _a2 = 0;
  float _x1 = 0, _x2 = 0, _y1 = 0, _y2 = 0;
};

/// Scales samples so the largest magnitude is `level` (silence stays silent).
void Normalize(std::vector<float>& samples, float level);

/// A breath loop: noise band-limited to lowHz..highHz, with an optional
/// flutter (amplitude wobble) and tone. The loop is seamless.
struct HissDesc {
  std::string name = "hiss";
  float seconds = 1.f;
  float lowHz = 300.f;
  float highHz = 3000.f;
  float flutterHz = 0.f;    ///< wobble rate; rounded to whole cycles per loop
  float flutterDepth = 0.f; ///< 0..1
  float crackle = 0.f;      ///< 0..1: random pops on top (fire)
  float toneHz = 0.f;       ///< a sine under the noise (beams, magic); rounded like flutter
  float toneLevel = 0.f;    ///< 0..1 of the mix
  float level = 0.7f;
  uint32_t seed = 1;
};
AudioClip Hiss(const HissDesc& d);

/// Rising and falling band of noise (a flight, a swing).
AudioClip Whoosh(std::string name = "whoosh", float seconds = 0.6f, uint32_t seed = 2);
/// A sharp snap with a short rattle (wood breaking, ice cracking).
AudioClip Crack(std::string name = "crack", float seconds = 0.3f, uint32_t seed = 3);
/// A burst of glassy high tinkles (ice or stone shattering).
AudioClip Shatter(std::string name = "shatter", float seconds = 0.9f, uint32_t seed = 4);
/// A low thump with a rumbling tail (a barrel exploding).
AudioClip Boom(std::string name = "boom", float seconds = 1.6f, uint32_t seed = 5);
/// Three bell partials in a bright chord (a chest opening).
AudioClip Chime(std::string name = "chime", float seconds = 1.2f);
/// A very short two-note blip (a coin, a counter step).
AudioClip CoinTick(std::string name = "coin", float seconds = 0.12f);

/// The standard set, named "hiss", "whoosh", "crack", "shatter", "boom",
/// "chime", "coin".
std::vector<std::shared_ptr<const AudioClip>> StandardClips();

}  // namespace wyrm::synth
