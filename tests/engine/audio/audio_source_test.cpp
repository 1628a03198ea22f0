/*
 * Drives AudioSource components in a test world and checks how long they sound, what silences them
 * and what is logged when a clip can't be found. The Fixture installs the audio service and a
 * short tone, and its Source helper makes a speaker the way a loaded scene would. With no output
 * device, running frames moves the voices on; with manual output the test pulls samples itself
 * through Render and reads the mixed level. Other tests build sources from scene data or use
 * worlds set up differently.
 */
#include <gtest/gtest.h>

#include "engine/audio/audio.h"
#include "engine/audio/audio_source.h"
#include "tests/support/test_world.h"

namespace wyrm {
namespace {

// A world with its audio service and one known clip, "tone". The missing-clip test expects that
// name alone in the list of known clips, so adding another clip here changes its message.
struct Fixture {
  // Must be declared before the audio reference, because members are initialized in order and the
  // service is installed into this world.
  test::TestWorld tw{[](TypeRegistry& r) { RegisterAudioTypes(r); }};
  Audio& audio;
  Fixture(AudioOutput output = AudioOutput::None)
      : audio(InstallAudio(*tw, AudioDesc{output, {}, 48000, 1, 16, 1024, false})) {
    auto c = std::make_shared<AudioClip>();
    c->name = "tone";
    c->samples.assign(4800, 0.5f);  // 0.1 s
    audio.AddClip(c);
  }
  // A source made inactive, set up, then activated (as a scene load does).
  AudioSource* Source(std::string clip, bool playOnAwake = true, bool loop = false, float pitch = 1) {
    GameObject& o = tw->CreateObject("Speaker");
    // Play-on-awake acts when the object is activated, so the clip name, loop and pitch have to be
    // set before SetActive(true) below.
    o.SetActive(false);
    auto* s = o.AddComponent<AudioSource>();
    s->SetClip(std::move(clip));
    s->SetPlayOnAwake(playOnAwake);
    s->SetLoop(loop);
    s->SetPitch(pitch);
    o.SetActive(true);
    return s;
  }
};

// The tone lasts 0.1 s, or ten frames of 0.01 s. Each case looks one frame before and one frame
// after the expected end: 9 and 11 at normal pitch, 4 and 6 at double pitch, 19 and 21 at half
// pitch. The margin keeps rounding at the exact end from mattering.
TEST(AudioSourceTest, PlayOnAwakeAndTheClipEndsOnTime) {
  struct Case {
    const char* name;
    bool loop;
    float pitch;
    int framesStillPlaying;  // 1/100 s frames
    // Counted from the start of the sound, not from the first check; -1 means it isn't expected to
    // stop.
    int framesStopped;
  };
  const std::vector<Case> cases = {
      {"one-shot", false, 1.f, 9, 11},
      {"pitch 2 halves it", false, 2.f, 4, 6},
      {"pitch 0.5 doubles it", false, 0.5f, 19, 21},
      {"loop keeps playing", true, 1.f, 50, -1},
  };
  for (const Case& c : cases) {
    Fixture f;
    AudioSource* s = f.Source("tone", true, c.loop, c.pitch);
    EXPECT_TRUE(s->isPlaying()) << c.name;
    f.tw.Frames(c.framesStillPlaying, 0.01f);
    EXPECT_TRUE(s->isPlaying()) << c.name;
    if (c.framesStopped > 0) {
      f.tw.Frames(c.framesStopped - c.framesStillPlaying, 0.01f);
      EXPECT_FALSE(s->isPlaying()) << c.name;
    }
  }
}

TEST(AudioSourceTest, StopDisableAndDestroySilenceTheSource) {
  Fixture f(AudioOutput::Manual);
  AudioSource* s = f.Source("tone", false, true);
  EXPECT_FALSE(s->isPlaying()) << "playOnAwake off";
  s->Play();
  // Plays beside the clip rather than replacing it: 0.5 from the clip plus 0.5 times 0.5 from the
  // one-shot gives 0.75.
  s->PlayOneShot("tone", 0.5f);
  std::vector<float> buf(16);
  f.audio.Render(buf.data(), 16);
  EXPECT_FLOAT_EQ(buf[0], 0.75f) << "clip and one-shot sound together";
  s->Stop();
  f.audio.Render(buf.data(), 16);
  EXPECT_FLOAT_EQ(buf[0], 0.f) << "Stop silences the one-shot too";
  EXPECT_FALSE(s->isPlaying());

  s->Play();
  s->gameObject().SetActive(false);
  EXPECT_EQ(f.audio.activeVoices(), 0) << "disabling stops";
  s->gameObject().SetActive(true);
  // Needed because play-on-awake is off for this source, so enabling the object again starts
  // nothing.
  s->Play();
  s->SetVolume(0.5f);
  f.audio.Render(buf.data(), 16);
  EXPECT_FLOAT_EQ(buf[0], 0.25f) << "volume changes the playing sound";
  f.tw->Destroy(s->gameObject());
  // One frame runs after Destroy before the voices are counted.
  f.tw.Frames(1);
  EXPECT_EQ(f.audio.activeVoices(), 0) << "destroying stops";
}

// The paused half second is five times the clip's length, so a voice that still moved would have
// ended. After resuming, the clip needs its ten frames.
TEST(AudioSourceTest, PausedAudioHoldsVoicesWhereTheyAre) {
  Fixture f;
  AudioSource* s = f.Source("tone");
  f.audio.SetPaused(true);
  f.tw.Frames(50, 0.01f);
  EXPECT_TRUE(s->isPlaying());
  f.audio.SetPaused(false);
  f.tw.Frames(11, 0.01f);
  EXPECT_FALSE(s->isPlaying());
}

// Waking, Play and PlayOneShot each ask for the misspelled clip, yet a single message is expected.
// Otherwise a source that plays often would flood the log.
TEST(AudioSourceTest, MissingClipsAreReportedOnceNamingClipAndObject) {
  Fixture f;
  AudioSource* s = f.Source("tnoe");
  EXPECT_FALSE(s->isPlaying());
  s->Play();
  s->PlayOneShot("tnoe");
  EXPECT_EQ(f.tw->log().CountCaptured("AudioSource on 'Speaker': no audio clip named 'tnoe' (known: tone)"), 1);
  AudioSource* unset = f.Source("");
  EXPECT_FALSE(unset->isPlaying());
  EXPECT_GE(f.tw->log().CountCaptured("no clip set"), 1);
  EXPECT_EQ(f.audio.activeVoices(), 0);

  // A world without the audio service: Play must do nothing but log the reason.
  test::TestWorld bare;
  GameObject& o = bare->CreateObject("Lonely");
  auto* s2 = o.AddComponent<AudioSource>();
  s2->Play();
  EXPECT_FALSE(s2->isPlaying());
  EXPECT_EQ(bare->log().CountCaptured("the World has no Audio service"), 1);
}

// A source that wakes while its clip is still being made plays it: the
// library brings the clips to come (once) instead of reporting it missing.
TEST(AudioSourceTest, AClipStillToComeIsBroughtWhenASourceNamesIt) {
  Fixture f;
  int brought = 0;
  // The callback adds its clip to the library and counts its calls. Both are captured by reference
  // and live until the test ends.
  f.audio.SetClipsToCome([&] {
    ++brought;
    auto c = std::make_shared<AudioClip>();
    c->name = "later";
    c->samples.assign(4800, 0.25f);
    f.audio.AddClip(c);
  });
  EXPECT_TRUE(f.Source("tone")->isPlaying()) << "a clip already there needs nothing brought";
  EXPECT_EQ(brought, 0);
  AudioSource* s = f.Source("later");
  EXPECT_TRUE(s->isPlaying());
  EXPECT_EQ(brought, 1);
  // The clips were already brought by the lookup of "later", so an unknown name is now simply
  // absent and doesn't run the callback again.
  EXPECT_FALSE(f.audio.HasClip("never"));
  EXPECT_EQ(brought, 1) << "brought once";
  EXPECT_FALSE(f.audio.FindClip("never"));
}

TEST(AudioSourceTest, DesignerFieldsAndMethodsComeFromTheSceneFile) {
  Fixture f;
  auto scene = f.tw->templates().ParseScene(R"({"objects":[{"name":"Chest","behaviours":[
      {"type":"AudioSource","fields":{"clip":"tone","volume":0.3,"pitch":1.5,"loop":true,"playOnAwake":false}}]}]})",
                                           "chest.json");
  ASSERT_TRUE(scene.ok()) << scene.error();
  auto built = f.tw->Build(scene->roots, nullptr, 1);
  ASSERT_TRUE(built.ok()) << built.error();
  auto* s = (*built)[0]->GetComponent<AudioSource>();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->clip(), "tone");
  EXPECT_FLOAT_EQ(s->volume(), 0.3f);
  EXPECT_FLOAT_EQ(s->pitch(), 1.5f);
  EXPECT_TRUE(s->loop());
  EXPECT_FALSE(s->isPlaying());
  // Goes through the reflected method table, by name and with an empty argument, instead of
  // calling Play directly.
  const MethodInfo* play = s->Type().FindMethod("Play");
  ASSERT_NE(play, nullptr);
  play->invoke(*s, {});
  EXPECT_TRUE(s->isPlaying());
  ASSERT_NE(s->Type().FindMethod("PlayOneShot"), nullptr);
  EXPECT_EQ(s->Type().FindMethod("PlayOneShot")->arg, MethodArg::Kind::String);
}

TEST(AudioSourceTest, HeadlessWorldsHaveNoDeviceButStandardClips) {
  test::TestWorld tw;
  Audio& audio = InstallAudio(*tw);
  // Installing twice must hand back the same service, so callers needn't check whether it is
  // already there.
  EXPECT_EQ(&InstallAudio(*tw), &audio);
  EXPECT_FALSE(audio.hasDevice());
  for (const char* name : {"hiss", "whoosh", "crack", "shatter", "boom", "chime", "coin"})
    EXPECT_TRUE(audio.HasClip(name)) << name;
}

}  // namespace
}  // namespace wyrm
