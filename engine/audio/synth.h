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

/// A pitched blip or sweep with an optional band of noise under it: clicks,
/// chirps, zaps, grunts, twangs, a rising fill.
enum class Wave { Sine, Triangle, Square, Saw };
struct ToneDesc {
  std::string name = "tone";
  float seconds = 0.2f;
  float startHz = 440.f;
  float endHz = 440.f;       ///< swept exponentially from startHz
  Wave wave = Wave::Sine;
  float attack = 0.003f;     ///< seconds to full level
  float decay = 8.f;         ///< exponential fall per second after the attack (0: none)
  float vibratoHz = 0.f;     ///< pitch wobble
  float vibratoDepth = 0.f;  ///< fraction of the pitch
  float noise = 0.f;         ///< 0..1 of the mix: noise band-passed at the tone's pitch
  float level = 0.7f;
  uint32_t seed = 6;
};
AudioClip Tone(const ToneDesc& d);

/// A short seamless music loop: a bass on each beat's root and an
/// arpeggiated melody over a four-chord progression in one scale.
struct MusicDesc {
  std::string name = "music";
  float rootHz = 220.f;
  float bpm = 100.f;
  int bars = 4;                       ///< one chord per bar
  std::vector<int> scale{0, 2, 4, 5, 7, 9, 11};  ///< semitones
  std::vector<int> chords{0, 5, 3, 4};           ///< scale degrees, one per bar
  Wave lead = Wave::Triangle;
  float level = 0.5f;
  uint32_t seed = 7;                  ///< picks the melody's order of chord notes
};
AudioClip MusicLoop(const MusicDesc& d);

/// The standard set, named "hiss", "whoosh", "crack", "shatter", "boom",
/// "chime", "coin".
std::vector<std::shared_ptr<const AudioClip>> StandardClips();

}  // namespace wyrm::synth
