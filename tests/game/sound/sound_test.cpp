// The game's sounds through the audio layer: a held breath loops until the
// release and ducks the music, each death kind plays its own sound once, and
// the pitch draws do not depend on whether there is any sound at all.
#include <gtest/gtest.h>

#include "engine/audio/audio.h"
#include "game/core/sounds.h"
#include "tests/game/enemies/soldier_fixture.h"
#include "tests/game/skills/dragon_rig.h"

namespace wyrm::game {
namespace {

constexpr float kFrame = 1.f / 64.f;

Audio& SilentAudio(World& w) {
  AudioDesc d;
  d.output = AudioOutput::None;  // the headless path: voices advance with frame time
  return InstallAudio(w, d);
}

int Breaths(const Sounds& s) {
  int n = 0;
  for (int i = 0; i < kSkillCount; ++i) n += s.audio()->CountPlaying(s.breathClip(static_cast<Skills>(i)));
  return n;
}

struct BreathWorld {
  explicit BreathWorld(bool withAudio) : tw({}, test::AssetsDir()) {
    if (withAudio) SilentAudio(*tw);
    sounds = &Sounds::Install(*tw);
    rig = std::make_unique<test::DragonRig>(tw);
    tw.Frames(1, kFrame);
    rig->player->EnableSkillUse();
    tw.Frames(65, kFrame);
  }
  void Hold(bool on) {
    rig->finger->held = on;
    rig->finger->release = !on;
  }
  test::TestWorld tw;
  Sounds* sounds = nullptr;
  std::unique_ptr<test::DragonRig> rig;
};

TEST(GameSound, AHeldBreathLoopsUntilReleaseFollowsTheSkillAndDucksTheMusic) {
  BreathWorld b(true);
  Sounds& s = *b.sounds;
  s.PlayMusic(Theme::Snow);
  ASSERT_TRUE(s.IsPlaying(s.musicVoice()));
  b.rig->player->SetSelectedSkillFromButton(Skills::Ice);
  b.Hold(true);
  b.tw.Frames(192, kFrame);  // 3 s: longer than the 2 s loop
  EXPECT_EQ(s.audio()->CountPlaying(s.breathClip(Skills::Ice)), 1) << "one loop, still going, not restarted";
  EXPECT_EQ(Breaths(s), 1);
  EXPECT_FLOAT_EQ(s.musicLevel(), Sounds::kDuckedLevel);

  b.rig->player->SetSelectedSkillFromButton(Skills::Fire);
  b.tw.Frames(2, kFrame);
  EXPECT_EQ(s.audio()->CountPlaying(s.breathClip(Skills::Fire)), 1) << "the new skill's breath";
  EXPECT_EQ(Breaths(s), 1) << "the old one stopped";

  b.Hold(false);
  b.tw.Frames(1, kFrame);
  EXPECT_EQ(Breaths(s), 0) << "the release ends the loop at once";
  b.tw.Frames(128, kFrame);
  EXPECT_FLOAT_EQ(s.musicLevel(), 1.f) << "the music comes back";
  EXPECT_TRUE(s.IsPlaying(s.musicVoice()));

  b.Hold(true);
  b.tw.Frames(2, kFrame);
  EXPECT_EQ(Breaths(s), 1);
  b.rig->player->DisableSkillUse();
  EXPECT_EQ(Breaths(s), 0) << "taking firing away ends the breath too";
}

TEST(GameSound, PitchDrawsAreTheSameWithoutASoundCard) {
  // The draws for varied pitch come from the World's random either way, so
  // a seeded run replays the same whether or not anything is heard.
  uint32_t next[2];
  for (int withAudio = 0; withAudio < 2; ++withAudio) {
    BreathWorld b(withAudio == 1);
    b.Hold(true);
    b.tw.Frames(10, kFrame);
    b.Hold(false);
    b.tw.Frames(2, kFrame);
    b.Hold(true);
    b.tw.Frames(3, kFrame);
    Sounds::Of(*b.tw).Play(Sfx::Whoosh);
    next[withAudio] = static_cast<uint32_t>(b.tw->random().Range(0, 1 << 30));
  }
  EXPECT_EQ(next[0], next[1]);
}

TEST(GameSound, EachDeathKindPlaysItsOwnSoundOnceAndAHitThatLeavesLifeIsAHurt) {
  for (int k = 0; k < kSkillCount; ++k) {
    const auto skill = static_cast<Skills>(k);
    SCOPED_TRACE(SkillName(skill));
    test::SoldierWorld w;
    SilentAudio(*w.world);
    Sounds& s = Sounds::Install(*w.world);
    Waypoint& stop = w.Stop();
    Enemy& e = w.Soldier("knight", {0, 0, 10}, &stop);
    e.hitPoints = 2;
    w.Frames(1, 0.02f);
    w.Seconds(0.6f, 0.02f);
    e.TakeDamage(skill, false, Vec3(0, 1, 0));
    EXPECT_EQ(s.audio()->CountPlaying(s.clip(Sfx::Hurt)), 1);
    EXPECT_EQ(s.audio()->CountPlaying(s.clip(DeathSound(skill))), 0);
    w.Seconds(0.6f, 0.02f);
    e.TakeDamage(skill, false, Vec3(0, 1, 0));
    ASSERT_FALSE(e.alive);
    for (int other = 0; other < kSkillCount; ++other)
      EXPECT_EQ(s.audio()->CountPlaying(s.clip(DeathSound(static_cast<Skills>(other)))), other == k ? 1 : 0)
          << SkillName(static_cast<Skills>(other));
    w.Seconds(0.6f, 0.02f);
    e.TakeDamage(Skills::Fire, true, Vec3(1, 0, 0));  // a blast throws the body again
    EXPECT_EQ(s.audio()->CountPlaying(s.clip(DeathSound(Skills::Fire))), k == 0 ? 1 : 0) << "a body dies once";
  }
}

TEST(GameSound, SoundEffectsAndMusicSwitchOffByBus) {
  test::TestWorld tw;
  Audio& a = SilentAudio(*tw);
  Sounds& s = Sounds::Install(*tw);
  s.SetSfxEnabled(false);
  EXPECT_EQ(a.busVolume(kSfxBus), 0.f);
  EXPECT_EQ(a.busVolume(kMusicBus), 1.f);
  s.SetMusicEnabled(false);
  s.SetSfxEnabled(true);
  EXPECT_EQ(a.busVolume(kSfxBus), 1.f);
  EXPECT_EQ(a.busVolume(kMusicBus), 0.f);
  EXPECT_EQ(ThemeOfSky("materials/sky_volcano_2.json"), Theme::Volcano);
  EXPECT_EQ(ThemeOfSky(""), Theme::Meadow);
}

}  // namespace
}  // namespace wyrm::game
