/*
 * Mixes tiny synthetic clips into a buffer and compares the samples with sums worked out by hand.
 * Play hands back a VoiceId, Mix moves the voices on while writing their sum, and the id is then
 * used to ask about or change that voice. Most mixers run at 1000 Hz like the clips, so at pitch 1
 * one output frame uses one clip sample and lengths can be read as frame counts. The cases cover
 * resampling, levels, looping, stealing when voices run out, and advancing without output.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/audio/mixer.h"
#include "tests/support/alloc_counter.h"

namespace wyrm {
namespace {

// With every sample equal, the output level is just the sum of value times volume, and a single
// sample is enough to check it.
std::shared_ptr<const AudioClip> Constant(float value, size_t n, int rate = 1000) {
  auto c = std::make_shared<AudioClip>();
  c->name = "const";
  c->sampleRate = rate;
  c->samples.assign(n, value);
  return c;
}

std::shared_ptr<const AudioClip> Ramp(std::vector<float> s, int rate = 1000) {
  auto c = std::make_shared<AudioClip>();
  c->sampleRate = rate;
  c->samples = std::move(s);
  return c;
}

// Returns interleaved samples, so the buffer holds frames times channels; despite the name it also
// serves the stereo tests.
std::vector<float> MixMono(Mixer& m, int frames) {
  std::vector<float> out(static_cast<size_t>(frames * m.channels()), 123.f);  // Mix must overwrite
  m.Mix(out.data(), frames);
  return out;
}

// Counts samples, which equals frames only for a mono mixer. The small threshold keeps rounding
// residue from counting as sound.
int CountSounding(const std::vector<float>& s) {
  int n = 0;
  for (float x : s) n += std::abs(x) > 1e-6f ? 1 : 0;
  return n;
}

// The clip has 1000 samples, so the expected count is 1000 / pitch, for example 1000 / 1.25 = 800.
// One frame of slack allows for the interpolated end.
TEST(MixerTest, PitchResamplesSoTheDurationScalesInversely) {
  struct Case {
    float pitch;
    int sounding;  // output frames with sound for a 1000-sample clip
  };
  const std::vector<Case> cases = {{1.f, 1000}, {2.f, 500}, {0.5f, 2000}, {4.f, 250}, {1.25f, 800}};
  for (const Case& c : cases) {
    Mixer m(1000, 1, 8);
    VoiceId v = m.Play(Constant(0.5f, 1000), {1.f, c.pitch});
    // Longer than the slowest case, 2000 frames, so every voice has ended by the check below.
    auto out = MixMono(m, 3000);
    EXPECT_NEAR(CountSounding(out), c.sounding, 1) << "pitch " << c.pitch;
    EXPECT_FALSE(m.IsPlaying(v)) << "pitch " << c.pitch;
  }
}

TEST(MixerTest, ClipAtAnotherRateIsResampledToTheOutput) {
  Mixer m(48000, 1, 4);
  // At 24 kHz into 48 kHz each output frame moves half a clip sample, so 2400 samples last 4800
  // frames.
  m.Play(Constant(0.5f, 2400, 24000), {});  // 0.1 s at 24 kHz
  auto out = MixMono(m, 9600);
  EXPECT_NEAR(CountSounding(out), 4800, 1);
}

TEST(MixerTest, LinearInterpolationBetweenSamplesAtHalfPitch) {
  Mixer m(1000, 1, 4);
  // The read position goes 0, 0.5, 1, 1.5, 2. At 1.5 the last sample, 0.8, is blended with silence
  // beyond the end, giving 0.4 instead of an abrupt stop.
  m.Play(Ramp({0.f, 0.8f}), {1.f, 0.5f});
  auto out = MixMono(m, 6);
  const std::vector<float> expected = {0.f, 0.4f, 0.8f, 0.4f, 0.f, 0.f};  // fades to silence after the end
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(out[i], expected[i], 1e-6f) << i;
}

// Volume is brought into 0 to 1 for each voice, while the limit of -1 to 1 applies to the sum.
// That is why 0.5 at volume 3 stays 0.5, and two voices of 0.8 give 1 and not 1.6.
TEST(MixerTest, VolumeScalesAndVoicesSumAndTheOutputIsLimited) {
  struct Case {
    const char* name;
    std::vector<std::pair<float, float>> voices;  // value, volume
    float master;
    float expected;
  };
  const std::vector<Case> cases = {
      {"full", {{0.5f, 1.f}}, 1.f, 0.5f},
      {"quarter volume", {{0.5f, 0.25f}}, 1.f, 0.125f},
      {"master halves", {{0.5f, 1.f}}, 0.5f, 0.25f},
      {"two voices sum", {{0.25f, 1.f}, {-0.1f, 1.f}}, 1.f, 0.15f},
      {"loud sum is limited", {{0.8f, 1.f}, {0.8f, 1.f}}, 1.f, 1.f},
      {"negative limited", {{-0.8f, 1.f}, {-0.8f, 1.f}}, 1.f, -1.f},
      {"volume above 1 is clamped", {{0.5f, 3.f}}, 1.f, 0.5f},
      {"negative volume is silence", {{0.5f, -1.f}}, 1.f, 0.f},
      {"not-a-number volume is silence", {{0.5f, std::nanf("")}}, 1.f, 0.f},
  };
  for (const Case& c : cases) {
    Mixer m(1000, 1, 8);
    m.SetMasterVolume(c.master);
    for (auto [value, volume] : c.voices) m.Play(Constant(value, 100), {volume});
    auto out = MixMono(m, 10);
    for (float x : out) EXPECT_FLOAT_EQ(x, c.expected) << c.name;
  }
}

TEST(MixerTest, StopSilencesFromTheNextBlock) {
  Mixer m(1000, 1, 8);
  VoiceId a = m.Play(Constant(0.5f, 1000), {});
  VoiceId b = m.Play(Constant(0.25f, 1000), {1.f, 1.f, false, 7});
  m.Play(Constant(0.125f, 1000), {1.f, 1.f, false, 7});
  // 0.5 + 0.25 + 0.125. These values are exact in binary, so plain equality works here.
  EXPECT_EQ(MixMono(m, 4)[0], 0.875f);
  m.Stop(a);
  EXPECT_FALSE(m.IsPlaying(a));
  EXPECT_EQ(MixMono(m, 4)[0], 0.375f);
  // Ends both voices started with group 7, including the one whose id was not kept.
  m.StopGroup(7);
  EXPECT_FALSE(m.IsPlaying(b));
  EXPECT_EQ(CountSounding(MixMono(m, 100)), 0);
  EXPECT_EQ(m.activeVoices(), 0);
  m.Stop(a);  // stopping twice is harmless
}

TEST(MixerTest, LoopsWrapUntilTheLoopIsTurnedOff) {
  Mixer m(1000, 1, 4);
  VoiceId v = m.Play(Ramp({0.1f, 0.2f, 0.3f}), {1.f, 1.f, true});
  auto out = MixMono(m, 7);
  const std::vector<float> expected = {0.1f, 0.2f, 0.3f, 0.1f, 0.2f, 0.3f, 0.1f};
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_FLOAT_EQ(out[i], expected[i]) << i;
  EXPECT_TRUE(m.IsPlaying(v));
  // Seven frames over three samples leave the position at sample 1, which is 0.001 s at 1000 Hz.
  // Time is the place within the clip, not the total played.
  EXPECT_NEAR(m.Time(v), 0.001, 1e-9);
  // The current pass still finishes: samples 1 and 2 play, and then the voice ends instead of
  // wrapping.
  m.SetLoop(v, false);
  out = MixMono(m, 5);
  EXPECT_FLOAT_EQ(out[0], 0.2f);
  EXPECT_FLOAT_EQ(out[1], 0.3f);
  EXPECT_FLOAT_EQ(out[2], 0.f);
  EXPECT_FALSE(m.IsPlaying(v));
}

TEST(MixerTest, PitchChangeWhilePlayingTakesEffectAtOnce) {
  Mixer m(1000, 1, 4);
  VoiceId v = m.Play(Constant(0.5f, 1000), {});
  MixMono(m, 500);
  m.SetPitch(v, 2.f);
  // Half of the clip is left, and 500 samples at pitch 2 last 250 frames.
  EXPECT_NEAR(CountSounding(MixMono(m, 1000)), 250, 1);
  // Out-of-range and not-a-number pitches are kept playable.
  VoiceId w = m.Play(Constant(0.5f, 1000), {1.f, std::nanf("")});
  EXPECT_NEAR(CountSounding(MixMono(m, 2000)), 1000, 1) << "not-a-number pitch plays at 1";
  // A negative pitch doesn't play backwards; it is raised to the minimum, so ten samples last 10 /
  // kMinPitch frames.
  w = m.Play(Constant(0.5f, 10), {1.f, -3.f});
  EXPECT_NEAR(CountSounding(MixMono(m, 1000)), 10 / Mixer::kMinPitch, 2) << "pitch is held at the minimum";
  EXPECT_FALSE(m.IsPlaying(w));
}

// The buffer holds left and right in turn, so each clip sample shows up twice in a row.
TEST(MixerTest, StereoGetsTheMonoClipOnBothChannels) {
  Mixer m(1000, 2, 4);
  m.Play(Ramp({0.1f, 0.2f}), {});
  auto out = MixMono(m, 3);
  const std::vector<float> expected = {0.1f, 0.1f, 0.2f, 0.2f, 0.f, 0.f};
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_FLOAT_EQ(out[i], expected[i]) << i;
}

// The victim is the quietest one-shot, and the oldest among equally quiet ones. With volumes 0.9,
// 0.3, 0.3 and a newcomer at 0.5, index 1 goes. A newcomer as loud as the quietest still gets in;
// a quieter one gets an empty id and nothing is cut.
TEST(MixerTest, WhenVoicesRunOutTheQuietestOneShotIsStolenAndTheOldestOfEquals) {
  struct Case {
    const char* what;
    std::vector<float> busy;  // volumes of the one-shots filling the mixer, oldest first
    float incoming;
    int stolen;  // index into busy, -1: the newcomer is dropped
  };
  const Case cases[] = {
      {"equal volumes: the oldest goes", {0.5f, 0.5f, 0.5f}, 0.5f, 0},
      {"the quietest goes, however new", {0.9f, 0.8f, 0.2f}, 0.5f, 2},
      {"equally quiet: the older of them", {0.9f, 0.3f, 0.3f}, 0.5f, 1},
      {"a newcomer quieter than all is dropped", {0.6f, 0.7f, 0.8f}, 0.1f, -1},
  };
  for (const Case& c : cases) {
    // Sized to the busy list, so the mixer is exactly full when the extra voice arrives.
    Mixer m(1000, 1, static_cast<int>(c.busy.size()));
    std::vector<VoiceId> ids;
    for (float v : c.busy) ids.push_back(m.Play(Constant(0.1f, 100), {v}));
    VoiceId extra = m.Play(Constant(0.1f, 100), {c.incoming});
    EXPECT_EQ(static_cast<bool>(extra), c.stolen >= 0) << c.what;
    for (size_t i = 0; i < ids.size(); ++i)
      EXPECT_EQ(m.IsPlaying(ids[i]), static_cast<int>(i) != c.stolen) << c.what << ", voice " << i;
    if (c.stolen >= 0) {
      // If the id were reused, the holder of the stolen voice could stop or change the newcomer by
      // mistake.
      EXPECT_NE(extra, ids[static_cast<size_t>(c.stolen)]) << c.what << ": the reused slot has a new generation";
    }
  }

  Mixer loops(1000, 1, 2);
  VoiceId held = loops.Play(Constant(0.1f, 100), {0.1f, 1.f, true});
  loops.Play(Constant(0.1f, 100), {1.f, 1.f, true});
  EXPECT_FALSE(loops.Play(Constant(0.1f, 100), {})) << "loops are never cut, even quiet ones";
  EXPECT_TRUE(loops.IsPlaying(held));
}

// The clips and the buffer are made before counting starts, as they do allocate. Forty-eight plays
// into 32 voices make stealing happen too, since the volume rises with i and later sounds beat
// earlier ones. The short clips last 50 frames and so end together inside each 100-frame block.
TEST(MixerTest, PlayingAndMixingAllocateNothingEvenWhenEveryVoiceEndsAtOnce) {
  Mixer m(1000, 2, 32);
  auto shortClip = Constant(0.01f, 50), longClip = Constant(0.01f, 5000);
  std::vector<float> out(2 * 100);
  const size_t allocations = test::CountAllocations([&] {
    for (int round = 0; round < 3; ++round) {
      for (int i = 0; i < 48; ++i) m.Play(i % 2 ? shortClip : longClip, {0.2f + 0.01f * static_cast<float>(i)});
      m.Mix(out.data(), 100);  // every short one ends in this block
    }
  });
  EXPECT_EQ(allocations, 0u);
}

TEST(MixerTest, ThirtyDeathsAtOnceKeepTheNearestWithinTheCap) {
  // Thirty one-shots at falling loudness into twelve voices: the twelve
  // loudest play, the sum stays within range.
  Mixer m(1000, 2, 12);
  std::vector<VoiceId> ids;
  // Volumes fall from 1 in steps of 0.03, so once twelve voices are taken each newcomer is quieter
  // than all of them and is dropped.
  for (int i = 0; i < 30; ++i) ids.push_back(m.Play(Constant(0.2f, 100), {1.f - 0.03f * static_cast<float>(i)}));
  EXPECT_EQ(m.activeVoices(), 12);
  for (int i = 0; i < 30; ++i) EXPECT_EQ(m.IsPlaying(ids[static_cast<size_t>(i)]), i < 12) << i;
  // The twelve volumes add up to 12 - 0.03 × 66 = 10.02, so the raw sum is 0.2 × 10.02, about 2.0,
  // and must be limited.
  auto out = MixMono(m, 10);
  for (float x : out) EXPECT_LE(std::abs(x), 1.f);
  EXPECT_GT(m.clippedSamples(), 0) << "twelve voices at 0.2 do sum past full scale, and it is counted";
}

TEST(MixerTest, PanAndBusesScaleTheChannels) {
  // Pan 0.5 turns three quarters of the way to the right: cos 67.5° is 0.3827, times √2 is 0.5412
  // for the left. The right side would come to about 1.31 and is held at 1. A pan of 7 counts as
  // fully right, and one that is not a number as centred.
  struct Case {
    float pan;
    float left, right;
  };
  // Equal power with the centre at full level on both sides.
  const Case cases[] = {{0.f, 0.5f, 0.5f}, {-1.f, 0.5f, 0.f}, {1.f, 0.f, 0.5f}, {0.5f, 0.5f * 0.5412f, 0.5f},
                        {std::nanf(""), 0.5f, 0.5f}, {7.f, 0.f, 0.5f}};
  for (const Case& c : cases) {
    Mixer m(1000, 2, 2);
    PlayDesc d;
    d.pan = c.pan;
    m.Play(Constant(0.5f, 10), d);
    auto out = MixMono(m, 1);
    EXPECT_NEAR(out[0], c.left, 1e-3f) << "pan " << c.pan;
    EXPECT_NEAR(out[1], c.right, 1e-3f) << "pan " << c.pan;
  }
  Mixer m(1000, 1, 4);
  PlayDesc music;
  // The other voice keeps the default bus, so bus 1 scales only this one: 0.25 + 0.5 × 0.5 = 0.5
  // once the bus is at half.
  music.bus = 1;
  m.Play(Constant(0.25f, 10), {});
  m.Play(Constant(0.5f, 10), music);
  m.SetBusVolume(1, 0.f);
  EXPECT_FLOAT_EQ(MixMono(m, 1)[0], 0.25f) << "a silenced bus keeps the others";
  m.SetBusVolume(1, 0.5f);
  EXPECT_FLOAT_EQ(MixMono(m, 1)[0], 0.5f);
  EXPECT_EQ(m.activeVoices(), 2) << "a bus at 0 keeps its voices running";
}

// At pitch 2 the 100 samples last 50 frames. Both mixers are checked at frame 49 and again at
// frame 50, so Advance must keep the same position and end on the same frame as Mix.
TEST(MixerTest, AdvanceEndsVoicesLikeMixing) {
  Mixer mixed(1000, 1, 4), advanced(1000, 1, 4);
  VoiceId a = mixed.Play(Constant(0.5f, 100), {1.f, 2.f});
  VoiceId b = advanced.Play(Constant(0.5f, 100), {1.f, 2.f});
  MixMono(mixed, 49);
  advanced.Advance(49);
  EXPECT_TRUE(mixed.IsPlaying(a));
  EXPECT_TRUE(advanced.IsPlaying(b));
  EXPECT_DOUBLE_EQ(mixed.Time(a), advanced.Time(b));
  MixMono(mixed, 1);
  advanced.Advance(1);
  EXPECT_FALSE(mixed.IsPlaying(a));
  EXPECT_FALSE(advanced.IsPlaying(b));
}

// A missing clip, one with no samples and one with a rate of 0 are each refused with an empty id,
// and none of them takes up a voice.
TEST(MixerTest, EmptyOrMissingClipsDoNotPlay) {
  Mixer m(1000, 1, 4);
  EXPECT_FALSE(m.Play(nullptr, {}));
  EXPECT_FALSE(m.Play(Ramp({}), {}));
  auto bad = std::make_shared<AudioClip>();
  bad->samples = {1.f};
  bad->sampleRate = 0;
  EXPECT_FALSE(m.Play(bad, {}));
  EXPECT_EQ(m.activeVoices(), 0);
}

}  // namespace
}  // namespace wyrm
