/*
 * Checks the generated sounds by measuring their samples, without playing them. Three helpers
 * reduce a sample vector to one number each: its peak, its loudness over a range, and how often it
 * changes sign. The tests compare those numbers with a table of expected lengths and levels, with
 * each other, or between the start and end of a clip. Exact comparisons cover repeatability and
 * the effect of the seed, so a generator that kept state between calls would fail here.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "engine/audio/synth.h"

namespace wyrm {
namespace {

// Gives 0 for an empty vector. A NaN never replaces p, because std::max keeps its first argument
// when the comparison is false, so callers must test for finite samples separately.
float Peak(const std::vector<float>& s) {
  float p = 0;
  for (float x : s) p = std::max(p, std::abs(x));
  return p;
}

// Measures the half-open range from..to, with the end clamped to the vector's size. An empty range
// gives 0 instead of dividing by zero.
float Rms(const std::vector<float>& s, size_t from = 0, size_t to = SIZE_MAX) {
  to = std::min(to, s.size());
  double sum = 0;
  for (size_t i = from; i < to; ++i) sum += double(s[i]) * s[i];
  return to > from ? static_cast<float>(std::sqrt(sum / double(to - from))) : 0.f;
}

// Sign changes per second: a rough measure of where a sound's energy sits.
float CrossingsPerSecond(const std::vector<float>& s, int rate) {
  int n = 0;
  // Zero counts as positive, so touching zero from above is no crossing. A pure tone crosses twice
  // a cycle: 100 Hz gives about 200 a second.
  for (size_t i = 1; i < s.size(); ++i) n += (s[i - 1] < 0) != (s[i] < 0) ? 1 : 0;
  return static_cast<float>(n) * rate / static_cast<float>(s.size());
}

TEST(SynthTest, StandardClipsAreNamedShapedAndRepeatable) {
  struct Expect {
    double seconds;
    float level;
  };
  const std::map<std::string, Expect> expected = {
      {"hiss", {1.0, 0.7f}},     {"whoosh", {0.6, 0.8f}}, {"crack", {0.3, 0.9f}}, {"shatter", {0.9, 0.85f}},
      {"boom", {1.6, 0.95f}},    {"chime", {1.2, 0.8f}},  {"coin", {0.12, 0.7f}},
  };
  auto clips = synth::StandardClips();
  auto again = synth::StandardClips();
  ASSERT_EQ(clips.size(), expected.size());
  for (size_t i = 0; i < clips.size(); ++i) {
    const AudioClip& c = *clips[i];
    auto it = expected.find(c.name);
    // An assert, not an expect: the lines below dereference the iterator.
    ASSERT_NE(it, expected.end()) << c.name;
    EXPECT_NEAR(c.duration(), it->second.seconds, 1e-3) << c.name;
    EXPECT_NEAR(Peak(c.samples), it->second.level, 1e-4f) << c.name << " peaks at its level";
    EXPECT_GT(Rms(c.samples), 0.02f) << c.name << " is not near-silent";
    for (float x : c.samples) ASSERT_TRUE(std::isfinite(x)) << c.name;
    EXPECT_EQ(c.samples, again[i]->samples) << c.name << " is the same every time";
  }
}

TEST(SynthTest, OneShotsFadeOutByTheirEnd) {
  for (auto& c : synth::StandardClips()) {
    if (c->name == "hiss") continue;  // a loop, it does not fade
    size_t n = c->samples.size();
    // Compares the last twentieth with the whole clip: of 1000 samples, the tail is 950 to 999.
    EXPECT_LT(Rms(c->samples, n - n / 20), Rms(c->samples) * 0.5f) << c->name;
  }
}

TEST(SynthTest, HissLoopsWithoutASeam) {
  synth::HissDesc d;
  d.flutterHz = 7.3f;
  d.flutterDepth = 0.5f;
  d.toneHz = 331.f;
  d.toneLevel = 0.3f;
  d.crackle = 0.5f;
  AudioClip c = synth::Hiss(d);
  const auto& s = c.samples;
  // The jump from the last sample to the first is no bigger than the steps
  // inside the clip.
  double typical = 0;
  // The average step between neighbours sets the scale. The seam may be up to four times that,
  // since single steps in noise vary around their average.
  for (size_t i = 1; i < s.size(); ++i) typical += std::abs(s[i] - s[i - 1]);
  typical /= double(s.size() - 1);
  EXPECT_LT(std::abs(s.front() - s.back()), 4 * typical);
}

TEST(SynthTest, HissBandFollowsItsFilters) {
  synth::HissDesc low, high;
  // The bands do not overlap: the bottom of the high one is more than six times the top of the low
  // one, which leaves room for the factor of 4 below.
  low.lowHz = 100, low.highHz = 600;
  high.lowHz = 4000, high.highHz = 12000;
  float lowRate = CrossingsPerSecond(synth::Hiss(low).samples, synth::kRate);
  float highRate = CrossingsPerSecond(synth::Hiss(high).samples, synth::kRate);
  EXPECT_GT(highRate, 4 * lowRate);
  EXPECT_LT(CrossingsPerSecond(synth::Boom().samples, synth::kRate), lowRate) << "a boom is lower still";
  // A copy that differs only in its seed, so nothing else can explain different samples.
  synth::HissDesc other = low;
  other.seed = 99;
  EXPECT_NE(synth::Hiss(low).samples, synth::Hiss(other).samples) << "seeds give different breaths";
}

TEST(SynthTest, NormalizeLeavesSilenceAlone) {
  std::vector<float> zeros(10, 0.f);
  synth::Normalize(zeros, 0.8f);
  for (float x : zeros) EXPECT_EQ(x, 0.f);
  // The peak is the largest magnitude, 0.4, so the gain is 0.8 / 0.4 = 2 and signs are kept.
  std::vector<float> s = {0.1f, -0.4f};
  synth::Normalize(s, 0.8f);
  EXPECT_FLOAT_EQ(s[0], 0.2f);
  EXPECT_FLOAT_EQ(s[1], -0.8f);
}

}  // namespace
}  // namespace wyrm
