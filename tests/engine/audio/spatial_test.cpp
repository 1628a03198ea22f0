// Spatial sound and the WAV capture of a headless run.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include <unistd.h>

#include "engine/audio/audio.h"
#include "engine/audio/spatial.h"
#include "engine/audio/wav_writer.h"
#include "engine/core/log.h"

namespace wyrm {
namespace {

TEST(SpatialTest, DistanceAttenuatesAndSideSetsThePan) {
  // The ears sit at the origin with +x to their right, so the sign of x decides the sign of the
  // pan.
  Listener ears{Vec3(0), Vec3(1, 0, 0)};
  SpatialDesc d;  // full to 8, silent from 120
  struct Case {
    Vec3 at;
    float volume, pan;
  };
  // Past the near distance two factors multiply: near over distance, and a straight fade that
  // reaches zero at the far distance. At 16 that is 8/16 times (120 - 16)/(120 - 8), about 0.464.
  const Case cases[] = {
      {Vec3(0, 0, 5), 1.f, 0.f},                    // near, ahead
      {Vec3(0, 0, 16), 0.5f * (104.f / 112.f), 0.f}, // twice the near distance
      {Vec3(0, 0, 200), 0.f, 0.f},                  // beyond hearing
      {Vec3(6, 0, 0), 1.f, 0.8f},                   // at the right: the pan width
      {Vec3(-6, 0, 0), 1.f, -0.8f},
      {Vec3(0), 1.f, 0.f},                          // at the ears
      {Vec3(std::nanf("")), 1.f, 0.f},              // bad data is heard, centred
  };
  for (const Case& c : cases) {
    SpatialGain g = Spatialize(ears, c.at, d);
    EXPECT_NEAR(g.volume, c.volume, 1e-4f) << c.at.x << "," << c.at.z;
    EXPECT_NEAR(g.pan, c.pan, 1e-4f) << c.at.x << "," << c.at.z;
  }
}

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives an empty
// vector, which the size checks in the tests then catch.
std::vector<unsigned char> ReadAll(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), {}};
}

// Reads the i-th 16-bit little-endian sample after the 44-byte header. The index counts
// interleaved samples, not frames: in stereo 0 is the first left and 1 the first right. There is
// no bounds check, so assert the size first.
int16_t Sample(const std::vector<unsigned char>& b, size_t i) {
  return static_cast<int16_t>(b[44 + 2 * i] | (b[45 + 2 * i] << 8));
}

TEST(WavCaptureTest, AHeadlessRunWritesWhatItMixedAndReportsPeakAndClipping) {
  auto path = std::filesystem::temp_directory_path() / ("wyrm_capture_" + std::to_string(::getpid()) + ".wav");
  Log log;
  AudioDesc desc;
  desc.output = AudioOutput::None;
  // At 1000 frames a second, 2.5 s is exactly 2500 frames, and the 3000-sample clip outlasts the
  // capture.
  desc.sampleRate = 1000;
  desc.channels = 2;
  desc.standardClips = false;
  Audio audio(log, desc, true);
  ASSERT_TRUE(audio.CaptureTo(path.string()));
  auto clip = std::make_shared<AudioClip>();
  clip->sampleRate = 1000;
  clip->samples.assign(3000, 0.5f);
  PlayDesc right;
  // Full right puts 0.5 into the right channel alone, while the centred voice puts 0.5 into both.
  // Left is then 0.5 and right exactly 1.0, which is full scale but not yet clipping.
  right.pan = 1.f;
  audio.Play(clip, right);
  audio.Play(clip, {});
  audio.AdvanceTime(2.5);  // more than a block: the capture goes in pieces
  // Finish before reading the file back: the size and header checks below need the complete file.
  ASSERT_TRUE(audio.FinishCapture());
  EXPECT_EQ(audio.capture().frames(), 2500);
  EXPECT_FLOAT_EQ(audio.capture().peak(), 1.f) << "the right channel sums to full scale";
  EXPECT_EQ(audio.capture().clipped(), 0);

  auto b = ReadAll(path);
  // The header, then 2500 frames of 2 channels at 2 bytes each: 10044 bytes.
  ASSERT_EQ(b.size(), 44u + 2500u * 2u * 2u);
  EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "RIFF");
  EXPECT_EQ(std::string(b.begin() + 36, b.begin() + 40), "data");
  EXPECT_EQ(b[22], 2) << "stereo";
  // 0.5 * 32767 is 16383.5, which rounds up to 16384.
  EXPECT_EQ(Sample(b, 0), 16384) << "left: the centred voice only";
  EXPECT_EQ(Sample(b, 1), 32767) << "right: both";
  std::filesystem::remove(path);

  WavWriter bad;
  Status s = bad.Open("/nonexistent-dir/x.wav", 48000, 2);
  ASSERT_FALSE(s);
  EXPECT_NE(s.error().find("/nonexistent-dir/x.wav"), std::string::npos);
  EXPECT_FALSE(bad.Write(nullptr, 0)) << "writing to a file that did not open is an error";

  Audio withDevice(log, [] { AudioDesc d; d.output = AudioOutput::Manual; d.standardClips = false; return d; }(), true);
  EXPECT_FALSE(withDevice.CaptureTo(path.string())) << "only a run that advances by frame time captures";
}

TEST(WavCaptureTest, SamplesAboveFullScaleAreCountedAsClipped) {
  auto path = std::filesystem::temp_directory_path() / ("wyrm_clip_" + std::to_string(::getpid()) + ".wav");
  WavWriter w;
  ASSERT_TRUE(w.Open(path.string(), 1000, 1));
  // One sample in range, one too high, one too low and one not a number. Only the middle two count
  // as clipped, and the peak is the largest magnitude before clamping, so 2 and not 1.
  const float s[] = {0.25f, 1.5f, -2.f, std::nanf("")};
  ASSERT_TRUE(w.Write(s, 4));
  EXPECT_EQ(w.clipped(), 2);
  EXPECT_FLOAT_EQ(w.peak(), 2.f);
  ASSERT_TRUE(w.Close());
  auto b = ReadAll(path);
  ASSERT_EQ(b.size(), 44u + 8u);
  EXPECT_EQ(Sample(b, 1), 32767);
  // The negative limit is -32767, not -32768: the scale is the same on both sides of zero.
  EXPECT_EQ(Sample(b, 2), -32767);
  EXPECT_EQ(Sample(b, 3), 0) << "not-a-number is written as silence";
  std::filesystem::remove(path);
}

}  // namespace
}  // namespace wyrm
