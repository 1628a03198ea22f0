#include <SDL.h>
#include <gtest/gtest.h>

#include "engine/audio/audio.h"

namespace wyrm {
namespace {

// The ctest environment sets SDL_AUDIODRIVER=dummy; the dummy driver pulls
// samples on SDL's thread exactly as a sound card would.
TEST(AudioDeviceTest, OpensADeviceAndFallsBackToTheDummyDriver) {
  struct Case {
    const char* name;
    AudioOutput output;
    std::string driver;
  };
  const std::vector<Case> cases = {
      {"dummy on request", AudioOutput::Dummy, ""},
      {"a driver that does not exist falls back", AudioOutput::Device, "no-such-driver"},
  };
  for (const Case& c : cases) {
    Log log;
    log.SetEcho(false);
    log.SetCapture(true);
    AudioDesc d;
    d.output = c.output;
    d.driver = c.driver;
    d.standardClips = false;
    {
      Audio audio(log, d, false);
      audio.WaitForDevice();
      ASSERT_TRUE(audio.hasDevice()) << c.name;
      EXPECT_EQ(audio.driver(), "dummy") << c.name;
      auto clip = std::make_shared<AudioClip>();
      clip->samples.assign(480000, 0.1f);
      VoiceId v = audio.Play(clip, {1.f, 1.f, true});
      EXPECT_TRUE(audio.IsPlaying(v));
      audio.SetPitch(v, 1.5f);  // safe against the device thread
      audio.Stop(v);
      EXPECT_FALSE(audio.IsPlaying(v));
    }
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u) << c.name << ": closing releases SDL audio";
    if (!c.driver.empty()) {
      EXPECT_GE(log.CountCaptured("no-such-driver"), 1) << c.name;
    }
  }
}

// The device opens on a worker: everything the game does meanwhile is safe,
// a pause asked for before it opens holds, and closing at once waits for
// the worker instead of leaving it writing into a dead service.
TEST(AudioDeviceTest, CallsWhileTheDeviceOpensAreSafe) {
  Log log;
  log.SetEcho(false);
  AudioDesc d;
  d.output = AudioOutput::Dummy;
  d.standardClips = false;
  auto clip = std::make_shared<AudioClip>();
  clip->samples.assign(4800, 0.1f);
  {
    Audio audio(log, d, false);  // closed while (or before) its device opens
  }
  EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
  Audio audio(log, d, false);
  audio.SetPaused(true);
  VoiceId v = audio.Play(clip, {1.f, 1.f, true});
  audio.AdvanceTime(0.5);  // before the device pulls, frame time moves the voices (or, paused, not)
  audio.WaitForDevice();
  ASSERT_TRUE(audio.hasDevice());
  EXPECT_TRUE(audio.paused());
  EXPECT_TRUE(audio.IsPlaying(v));
  audio.SetPaused(false);
  audio.Stop(v);
  EXPECT_FALSE(audio.IsPlaying(v));
}

}  // namespace
}  // namespace wyrm
