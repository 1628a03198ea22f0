/*
 * Builds mono clips sample by sample at kRate. A recipe fills a buffer from seeded noise, biquad
 * filters and oscillators shaped by envelopes, then hands it to Make, which sets the peak and
 * wraps the samples in an AudioClip. Noise and Biquad carry state from one sample to the next, so
 * each recipe owns its instances, and adding, removing or reordering calls to them changes the
 * sound for a given seed. Since Make rescales at the end, gains inside a recipe set only the
 * balance between its layers.
 */
#include "engine/audio/synth.h"

#include <algorithm>
#include <cmath>

namespace wyrm::synth {

namespace {
constexpr float kTau = 6.28318530718f;

// The floor of one millisecond, 48 samples, keeps n above zero for recipes that divide by it or
// take a remainder.
size_t Count(float seconds) { return static_cast<size_t>(std::max(seconds, 0.001f) * kRate); }

AudioClip Make(std::string name, std::vector<float> samples, float level) {
  Normalize(samples, level);
  AudioClip c;
  c.name = std::move(name);
  c.sampleRate = kRate;
  c.samples = std::move(samples);
  return c;
}

// Frequency with a whole number of cycles in `n` samples, so a loop of `n`
// samples joins without a step.
float WholeCycles(float hz, size_t n) {
  // For example, 5 Hz over 24000 samples is 2.5 cycles, which rounds to 3 and comes back as 6 Hz.
  // The floor of one cycle keeps a slow rate from rounding to none.
  double cycles = std::max(1.0, std::round(static_cast<double>(hz) * static_cast<double>(n) / kRate));
  return static_cast<float>(cycles * kRate / static_cast<double>(n));
}
}  // namespace

float Noise::Next() { return Unit() * 2.f - 1.f; }

// Zero would map to itself under these shifts, so the state must start nonzero, which the
// constructor ensures.
float Noise::Unit() {
  // xorshift32: tiny, fast and the same everywhere.
  _s ^= _s << 13;
  _s ^= _s >> 17;
  _s ^= _s << 5;
  // The top 24 bits fit a float exactly, so the largest result stays just under 1 instead of
  // rounding up to it.
  return static_cast<float>(_s >> 8) * (1.f / 16777216.f);
}

// Coefficients from the widely used audio-EQ formulas.
Biquad Biquad::LowPass(float hz, float q, int rate) {
  Biquad b;
  // The clamp keeps the cutoff below half the sample rate, at most 23520 Hz for 48000. Dividing
  // each coefficient by a0 here spares Process that division.
  float w = kTau * std::clamp(hz, 10.f, rate * 0.49f) / rate, c = std::cos(w), a = std::sin(w) / (2 * q);
  float a0 = 1 + a;
  b._b0 = (1 - c) / 2 / a0, b._b1 = (1 - c) / a0, b._b2 = (1 - c) / 2 / a0;
  b._a1 = -2 * c / a0, b._a2 = (1 - a) / a0;
  return b;
}

// The three b coefficients sum to zero, so a constant offset is removed; the a coefficients match
// LowPass.
Biquad Biquad::HighPass(float hz, float q, int rate) {
  Biquad b;
  float w = kTau * std::clamp(hz, 10.f, rate * 0.49f) / rate, c = std::cos(w), a = std::sin(w) / (2 * q);
  float a0 = 1 + a;
  b._b0 = (1 + c) / 2 / a0, b._b1 = -(1 + c) / a0, b._b2 = (1 + c) / 2 / a0;
  b._a1 = -2 * c / a0, b._a2 = (1 - a) / a0;
  return b;
}

Biquad Biquad::BandPass(float hz, float q, int rate) {
  Biquad b;
  b.SetBandPass(hz, q, rate);
  return b;
}

// The gain at the centre frequency is 1 whatever q is, so a sweep moves the band without changing
// its peak gain.
void Biquad::SetBandPass(float hz, float q, int rate) {
  float w = kTau * std::clamp(hz, 10.f, rate * 0.49f) / rate, c = std::cos(w), a = std::sin(w) / (2 * q);
  float a0 = 1 + a;
  _b0 = a / a0, _b1 = 0, _b2 = -a / a0;
  _a1 = -2 * c / a0, _a2 = (1 - a) / a0;
}

// The history holds plain past inputs and outputs, not values scaled by coefficients, so it stays
// valid when SetBandPass changes them between samples. One instance must serve one signal only.
float Biquad::Process(float x) {
  float y = _b0 * x + _b1 * _x1 + _b2 * _x2 - _a1 * _y1 - _a2 * _y2;
  _x2 = _x1, _x1 = x, _y2 = _y1, _y1 = y;
  return y;
}

void Normalize(std::vector<float>& s, float level) {
  float peak = 0;
  for (float x : s) peak = std::max(peak, std::abs(x));
  // Near silence is left alone, as dividing by such a peak would give a huge or infinite gain.
  if (peak < 1e-9f) return;
  float k = level / peak;
  for (float& x : s) x *= k;
}

AudioClip Hiss(const HissDesc& d) {
  const size_t n = Count(d.seconds);
  Noise noise(d.seed);
  std::vector<float> raw(n);
  for (float& x : raw) x = noise.Next();
  // Random pops, placed on the loop so they repeat with it.
  if (d.crackle > 0) {
    auto pops = static_cast<size_t>(d.crackle * 40.f * d.seconds);
    for (size_t p = 0; p < pops; ++p) {
      auto at = static_cast<size_t>(noise.Unit() * static_cast<float>(n));
      float amp = (2.f + 4.f * noise.Unit()) * (noise.Unit() < 0.5f ? -1.f : 1.f);
      // Each pop lasts 96 samples, 2 ms, and the remainder carries a pop near the end over into
      // the loop's start.
      for (size_t k = 0; k < 96; ++k) raw[(at + k) % n] += amp * std::exp(-static_cast<float>(k) / 12.f);
    }
  }
  // Filtering the loop twice and keeping the second pass starts the filter
  // in the state the end leaves it in, so the loop has no seam.
  Biquad hp = Biquad::HighPass(d.lowHz), lp = Biquad::LowPass(std::max(d.highHz, d.lowHz + 10.f));
  std::vector<float> out(n);
  for (int pass = 0; pass < 2; ++pass)
    for (size_t i = 0; i < n; ++i) out[i] = lp.Process(hp.Process(raw[i]));
  // Bringing the noise to a peak of 1 first makes toneMix a true ratio between it and the unit
  // sine.
  Normalize(out, 1.f);
  const float flutter = d.flutterHz > 0 ? WholeCycles(d.flutterHz, n) : 0.f;
  const float tone = d.toneHz > 0 ? WholeCycles(d.toneHz, n) : 0.f;
  const float toneMix = std::clamp(d.toneLevel, 0.f, 1.f);
  const float depth = std::clamp(d.flutterDepth, 0.f, 1.f);
  for (size_t i = 0; i < n; ++i) {
    float t = static_cast<float>(i) / kRate;
    float x = out[i] * (1 - toneMix);
    if (tone > 0) x += toneMix * std::sin(kTau * tone * t);
    // The factor swings between 1 and 1 - depth: a depth of 0.4 moves the level between full and
    // 0.6.
    if (flutter > 0) x *= 1 - depth * 0.5f * (1 + std::sin(kTau * flutter * t));
    out[i] = x;
  }
  return Make(d.name, std::move(out), d.level);
}

AudioClip Whoosh(std::string name, float seconds, uint32_t seed) {
  const size_t n = Count(seconds);
  Noise noise(seed);
  Biquad bp = Biquad::BandPass(400, 1.2f);
  std::vector<float> out(n);
  for (size_t i = 0; i < n; ++i) {
    float u = static_cast<float>(i) / static_cast<float>(n);
    float bell = std::sin(3.14159265f * u);  // rises and falls
    // The centre glides from 300 to 1800 Hz and back, in step with the loudness. Updating it every
    // 32 samples saves most of the trigonometry.
    if (i % 32 == 0) bp.SetBandPass(300.f + 1500.f * bell * bell, 1.2f);
    out[i] = bp.Process(noise.Next()) * bell * bell;
  }
  return Make(std::move(name), std::move(out), 0.8f);
}

AudioClip Crack(std::string name, float seconds, uint32_t seed) {
  const size_t n = Count(seconds);
  Noise noise(seed);
  Biquad hp = Biquad::HighPass(1200);
  std::vector<float> out(n);
  // A loud snap and a few quieter splinters after it.
  const float starts[] = {0.f, 0.035f, 0.06f, 0.11f};
  const float amps[] = {1.f, 0.45f, 0.3f, 0.2f};
  for (size_t i = 0; i < n; ++i) {
    float t = static_cast<float>(i) / kRate, env = 0;
    // All four bursts shape one noise stream. By the second start the snap has fallen to
    // exp(-3.15), about 0.04, so the 0.45 splinter stands out.
    for (int k = 0; k < 4; ++k)
      if (t >= starts[k]) env += amps[k] * std::exp(-(t - starts[k]) * 90.f);
    out[i] = hp.Process(noise.Next()) * env;
  }
  return Make(std::move(name), std::move(out), 0.9f);
}

AudioClip Shatter(std::string name, float seconds, uint32_t seed) {
  const size_t n = Count(seconds);
  Noise noise(seed);
  std::vector<float> out(n, 0.f);
  Biquad hp = Biquad::HighPass(2500);
  for (size_t i = 0; i < n; ++i) {
    float t = static_cast<float>(i) / kRate;
    out[i] = hp.Process(noise.Next()) * 0.6f * std::exp(-t * 25.f);
  }
  // Glassy tinkles: short high sines at random times, most of them early.
  for (int k = 0; k < 40; ++k) {
    // The product of two uniform draws averages a quarter, which crowds the starts early: for 0.9
    // seconds the mean is 0.135 and the latest falls before 0.54.
    float start = seconds * 0.6f * noise.Unit() * noise.Unit();
    float hz = 2500.f + 4500.f * noise.Unit();
    float amp = 0.2f + 0.3f * noise.Unit();
    auto s0 = static_cast<size_t>(start * kRate);
    // A tinkle is cut after an eighth of a second, where its envelope is down to exp(-5), under 1
    // percent.
    for (size_t i = s0; i < n && i < s0 + kRate / 8; ++i) {
      float t = static_cast<float>(i - s0) / kRate;
      out[i] += amp * std::sin(kTau * hz * t) * std::exp(-t * 40.f);
    }
  }
  return Make(std::move(name), std::move(out), 0.85f);
}

AudioClip Boom(std::string name, float seconds, uint32_t seed) {
  const size_t n = Count(seconds);
  Noise noise(seed);
  // Two filters in series give a steeper cut above 220 Hz; each needs its own history, so one
  // object cannot do both passes.
  Biquad lp = Biquad::LowPass(220), lp2 = Biquad::LowPass(220);
  std::vector<float> out(n);
  float phase = 0;
  for (size_t i = 0; i < n; ++i) {
    float t = static_cast<float>(i) / kRate;
    float hz = 35.f + 60.f * std::exp(-t * 8.f);  // the thump drops in pitch
    // The phase is summed step by step because the pitch changes; computing it as hz times t would
    // bend the sweep.
    phase += kTau * hz / kRate;
    float thump = std::sin(phase) * std::exp(-t * 5.f);
    float rumble = lp2.Process(lp.Process(noise.Next())) * 6.f * std::exp(-t * 2.5f);
    float attack = std::min(1.f, t / 0.004f);
    out[i] = (thump + rumble) * attack;
  }
  return Make(std::move(name), std::move(out), 0.95f);
}

AudioClip Chime(std::string name, float seconds) {
  const size_t n = Count(seconds);
  std::vector<float> out(n, 0.f);
  // A major triad struck one note after another, each with a bell's
  // inharmonic overtone.
  const float notes[] = {1046.5f, 1318.5f, 1568.f};
  for (int k = 0; k < 3; ++k) {
    // Notes enter 60 ms apart and ring on together. In a very short clip a late note starts past n
    // and is skipped.
    auto s0 = static_cast<size_t>(0.06f * k * kRate);
    for (size_t i = s0; i < n; ++i) {
      float t = static_cast<float>(i - s0) / kRate;
      float env = std::exp(-t * 3.5f) * std::min(1.f, t / 0.002f);
      // The overtone fades at 3.5 + 6 = 9.5 per second against 3.5 for the note, so the strike is
      // bright and the ring mellow.
      out[i] += env * (std::sin(kTau * notes[k] * t) + 0.3f * std::sin(kTau * notes[k] * 2.76f * t) * std::exp(-t * 6.f));
    }
  }
  return Make(std::move(name), std::move(out), 0.8f);
}

AudioClip CoinTick(std::string name, float seconds) {
  const size_t n = Count(seconds);
  std::vector<float> out(n, 0.f);
  const size_t split = n / 3;
  for (size_t i = 0; i < n; ++i) {
    bool second = i >= split;
    // Time restarts at the split, so the second note gets its own attack and decay.
    float t = static_cast<float>(second ? i - split : i) / kRate;
    float hz = second ? 2093.f : 1568.f;
    float env = std::exp(-t * (second ? 35.f : 60.f)) * std::min(1.f, t / 0.001f);
    out[i] = env * (std::sin(kTau * hz * t) > 0 ? 0.6f : -0.6f) * 0.5f + env * 0.5f * std::sin(kTau * hz * t);
  }
  return Make(std::move(name), std::move(out), 0.7f);
}

namespace {
// Triangle starts at 1 and Saw at -1 for phase 0, so a note without an attack ramp begins with a
// step.
float Oscillator(Wave w, float phase) {  // phase in cycles, 0..1
  switch (w) {
    case Wave::Sine: return std::sin(kTau * phase);
    case Wave::Triangle: return 4.f * std::abs(phase - 0.5f) - 1.f;
    case Wave::Square: return phase < 0.5f ? 0.8f : -0.8f;
    case Wave::Saw: return 2.f * phase - 1.f;
  }
  return 0.f;
}
}  // namespace

AudioClip Tone(const ToneDesc& d) {
  const size_t n = Count(d.seconds);
  Noise noise(d.seed);
  std::vector<float> out(n);
  // The floor of 1 Hz keeps the ratio f1 / f0 positive and finite for the power below.
  const float f0 = std::max(d.startHz, 1.f), f1 = std::max(d.endHz, 1.f);
  const float mix = std::clamp(d.noise, 0.f, 1.f);
  Biquad band = Biquad::BandPass(f0, 2.f);
  double phase = 0;
  for (size_t i = 0; i < n; ++i) {
    float u = n > 1 ? static_cast<float>(i) / static_cast<float>(n - 1) : 0.f;
    float t = static_cast<float>(i) / kRate;
    // Equal times cover equal musical intervals: from 220 to 880 Hz, the halfway point is 440, not
    // 550.
    float hz = f0 * std::pow(f1 / f0, u);
    if (d.vibratoHz > 0) hz *= 1.f + d.vibratoDepth * std::sin(kTau * d.vibratoHz * t);
    phase += hz / kRate;
    // Wrapping keeps the phase in the 0..1 range that Oscillator expects.
    phase -= std::floor(phase);
    if (mix > 0 && i % 32 == 0) band.SetBandPass(hz, 2.f);
    float x = Oscillator(d.wave, static_cast<float>(phase)) * (1 - mix);
    if (mix > 0) x += band.Process(noise.Next()) * 3.f * mix;
    float env = d.attack > 0 ? std::min(1.f, t / d.attack) : 1.f;
    if (d.decay > 0 && t > d.attack) env *= std::exp(-(t - d.attack) * d.decay);
    // A short fade at the very end so a cut-off tail does not click.
    env *= std::min(1.f, static_cast<float>(n - i) / 96.f);
    out[i] = x * env;
  }
  return Make(d.name, std::move(out), d.level);
}

AudioClip MusicLoop(const MusicDesc& d) {
  const float beat = 60.f / std::clamp(d.bpm, 30.f, 300.f);
  const int bars = std::max(d.bars, 1);
  // Whole samples per eighth note, so the loop's length is exact and the
  // end meets the start on a note boundary.
  const auto eighth = static_cast<size_t>(beat * 0.5f * kRate);
  // Eight eighths make a bar. At 100 bpm an eighth is 14400 samples, so four bars are 460800
  // samples, or 9.6 seconds.
  const size_t n = eighth * 8 * static_cast<size_t>(bars);
  std::vector<float> out(n, 0.f);
  // An empty scale becomes the root alone, so degreeHz never divides by zero. The conditional
  // yields a temporary, which this reference keeps alive until the function returns.
  const std::vector<int>& scale = d.scale.empty() ? std::vector<int>{0} : d.scale;
  auto degreeHz = [&](int degree, int octave) {
    int size = static_cast<int>(scale.size());
    // Rounds down for negative degrees too. In a seven-note scale, degree -1 gives octave -1 and
    // index 6, the top note one octave lower; degree 7 gives octave +1 and index 0.
    int oct = octave + (degree >= 0 ? degree / size : -((-degree + size - 1) / size));
    int idx = ((degree % size) + size) % size;
    return d.rootHz * std::pow(2.f, static_cast<float>(scale[static_cast<size_t>(idx)]) / 12.f + static_cast<float>(oct));
  };
  auto note = [&](size_t start, size_t len, float hz, Wave w, float amp, float decay) {
    for (size_t i = 0; i < len && start + i < n; ++i) {
      float t = static_cast<float>(i) / kRate;
      float phase = hz * t;
      phase -= std::floor(phase);
      // A 5 ms rise and a fade over the last 120 samples bring each note close to zero at both
      // ends, so neighbours and the loop point join without a click.
      float env = std::min(1.f, t / 0.005f) * std::exp(-t * decay) * std::min(1.f, static_cast<float>(len - i) / 120.f);
      out[start + i] += amp * env * Oscillator(w, phase);
    }
  };
  Noise pick(d.seed);
  const int arp[] = {0, 2, 4, 7};  // chord tones as scale steps (with the octave)
  for (int bar = 0; bar < bars; ++bar) {
    // The progression repeats when there are more bars than chords.
    int root = d.chords.empty() ? 0 : d.chords[static_cast<size_t>(bar) % d.chords.size()];
    size_t barStart = eighth * 8 * static_cast<size_t>(bar);
    for (int b = 0; b < 4; ++b)
      note(barStart + eighth * 2 * static_cast<size_t>(b), eighth * 2, degreeHz(root, -1), Wave::Sine, 0.5f, 3.f);
    for (int e = 0; e < 8; ++e) {
      // One draw per eighth picks among the four entries, so the seed fixes the whole melody.
      int step = arp[static_cast<size_t>(pick.Unit() * 4.f) % 4];
      note(barStart + eighth * static_cast<size_t>(e), eighth, degreeHz(root + step, 0), d.lead, 0.25f, 6.f);
    }
  }
  return Make(d.name, std::move(out), d.level);
}

// Each call synthesises the whole set again, so keep the result. The clips are const and shared,
// which lets many voices play one buffer.
std::vector<std::shared_ptr<const AudioClip>> StandardClips() {
  std::vector<std::shared_ptr<const AudioClip>> v;
  v.push_back(std::make_shared<const AudioClip>(Hiss({})));
  v.push_back(std::make_shared<const AudioClip>(Whoosh()));
  v.push_back(std::make_shared<const AudioClip>(Crack()));
  v.push_back(std::make_shared<const AudioClip>(Shatter()));
  v.push_back(std::make_shared<const AudioClip>(Boom()));
  v.push_back(std::make_shared<const AudioClip>(Chime()));
  v.push_back(std::make_shared<const AudioClip>(CoinTick()));
  return v;
}

}  // namespace wyrm::synth
