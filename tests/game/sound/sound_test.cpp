// The game's sounds through the audio layer: a held breath loops until the
// release and ducks the music, each death kind plays its own sound once, and
// the pitch draws do not depend on whether there is any sound at all; the
// props are heard once for each thing that happens to them.
#include <gtest/gtest.h>

#include <thread>

#include "engine/audio/audio.h"
#include "game/core/sounds.h"
#include "tests/game/enemies/soldier_fixture.h"
#include "tests/game/props/props_world.h"
#include "tests/game/sound/play_watch.h"
#include "tests/game/skills/dragon_rig.h"

namespace wyrm::game {
namespace {

constexpr float kFrame = 1.f / 64.f;

using test::SilentAudio;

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

// Made on worker threads ahead of the World, the clips are the ones made at
// install, each in its own slot, with the engine's standard set added for a
// game Audio that leaves it out.
TEST(GameSound, ClipsMadeAheadOnWorkersAreTheClipsMadeAtInstall) {
  SoundSynthesis ahead;
  ahead.Start();
  test::TestWorld a, b;
  AudioDesc lean;
  lean.output = AudioOutput::Manual;
  lean.standardClips = false;
  Audio& leanAudio = InstallAudio(*a, lean);
  SilentAudio(*b);
  Sounds& made = Sounds::Install(*a, &ahead);
  Sounds& own = Sounds::Install(*b);
  auto same = [](const std::shared_ptr<const AudioClip>& x, const std::shared_ptr<const AudioClip>& y) {
    return x && y && x->name == y->name && x->samples == y->samples;
  };
  for (int i = 0; i < static_cast<int>(Sfx::Count); ++i)
    EXPECT_TRUE(same(made.clip(static_cast<Sfx>(i)), own.clip(static_cast<Sfx>(i)))) << i;
  for (int i = 0; i < kSkillCount; ++i)
    EXPECT_TRUE(same(made.breathClip(static_cast<Skills>(i)), own.breathClip(static_cast<Skills>(i)))) << i;
  for (int i = 0; i < static_cast<int>(Theme::Count); ++i)
    EXPECT_TRUE(same(made.musicClip(static_cast<Theme>(i)), own.musicClip(static_cast<Theme>(i)))) << i;
  EXPECT_EQ(made.clip(Sfx::Click)->name, "click");
  EXPECT_EQ(made.musicClip(Theme::Volcano)->name, "music_volcano");
  for (const char* standard : {"hiss", "whoosh", "crack", "shatter", "boom", "chime", "coin"})
    EXPECT_TRUE(leanAudio.HasClip(standard)) << standard;
}

// Clips still being made are never lost: a play before its clip is made
// waits for that clip alone, a clip asked for by name brings them all, and a
// synthesis that finishes on its workers hands everything over at the end
// of a frame without anyone asking. Either way the clips are the ones made
// at install.
TEST(GameSound, SoundsPlayedBeforeTheirClipsAreMadeAreHeardWithTheirClips) {
  test::TestWorld ref;
  SilentAudio(*ref);
  Sounds& own = Sounds::Install(*ref);
  auto same = [](const std::shared_ptr<const AudioClip>& x, const std::shared_ptr<const AudioClip>& y) {
    return x && y && x->name == y->name && x->samples == y->samples;
  };
  for (bool workers : {false, true}) {
    SCOPED_TRACE(workers ? "made on workers" : "made when asked for");
    SoundSynthesis coming;
    test::TestWorld tw;
    AudioDesc lean;
    lean.output = AudioOutput::Manual;
    lean.standardClips = false;
    Audio& audio = InstallAudio(*tw, lean);
    Sounds& s = Sounds::Install(*tw, &coming);
    EXPECT_TRUE(s.clipsComing());
    if (workers) {
      coming.Start();
      while (!coming.done()) std::this_thread::yield();
      tw.Frames(1);
      EXPECT_FALSE(s.clipsComing()) << "taken at the end of the frame it was done";
    }
    VoiceId boom = s.Play(Sfx::Boom, 1.f, false);
    EXPECT_TRUE(s.IsPlaying(boom));
    EXPECT_EQ(audio.CountPlaying(s.clip(Sfx::Boom)), 1);
    EXPECT_TRUE(same(s.clip(Sfx::Boom), own.clip(Sfx::Boom)));
    if (!workers) {
      EXPECT_FALSE(coming.done()) << "one play makes its own clip, not all of them";
    }
    s.PlayMusic(Theme::Snow);
    EXPECT_EQ(audio.CountPlaying(s.musicClip(Theme::Snow)), 1);
    EXPECT_TRUE(s.IsPlaying(s.StartBreath(Skills::Acid)));
    auto hiss = audio.FindClip("hiss");  // a scene's sources name their clips
    ASSERT_TRUE(hiss) << hiss.error();
    EXPECT_FALSE(s.clipsComing());
    EXPECT_TRUE(coming.done());
    for (int i = 0; i < static_cast<int>(Sfx::Count); ++i) {
      EXPECT_TRUE(same(s.clip(static_cast<Sfx>(i)), own.clip(static_cast<Sfx>(i)))) << i;
      EXPECT_TRUE(audio.HasClip(own.clip(static_cast<Sfx>(i))->name)) << i;
    }
    for (int i = 0; i < kSkillCount; ++i)
      EXPECT_TRUE(same(s.breathClip(static_cast<Skills>(i)), own.breathClip(static_cast<Skills>(i)))) << i;
    for (int i = 0; i < static_cast<int>(Theme::Count); ++i)
      EXPECT_TRUE(same(s.musicClip(static_cast<Theme>(i)), own.musicClip(static_cast<Theme>(i)))) << i;
  }
  // A window closed while its clips are being made does not wait for the rest.
  SoundSynthesis cut;
  cut.Start();
}

TEST(GameSound, EachPropIsHeardOncePerReaction) {
  // What a skill does to a prop, and what is heard over the next 5 s while
  // the ray keeps resting on it (a hit every physics step).
  struct Case {
    const char* what;
    Skills skill;
    std::vector<std::pair<Sfx, int>> heard;
  };
  const Case crates[] = {
      {"fire breaks a crate", Skills::Fire, {{Sfx::CrateCrack, 1}, {Sfx::IceShatter, 0}}},
      {"ice encases it, then the shell shatters", Skills::Ice, {{Sfx::IceShatter, 1}, {Sfx::CrateCrack, 0}}},
      {"stone cracks it", Skills::StoneGaze, {{Sfx::CrateCrack, 1}, {Sfx::IceShatter, 0}}},
  };
  for (const Case& c : crates) {
    SCOPED_TRACE(c.what);
    test::PropsWorld w;
    SilentAudio(*w.world);
    test::PlayWatch plays(Sounds::Install(*w.world));
    for (Sfx s : {Sfx::CrateCrack, Sfx::IceShatter}) plays.Watch(s);
    Crate& crate = w.MakeCrate(Vec3(0, 0, 8));
    w.Frames(2);
    for (int step = 0; step < 250; ++step) {
      if (crate.gameObject().activeInHierarchy()) crate.DestroyCrate(false, Vec3(0), c.skill);
      plays.Sample();
      w.Frames(1, 0.02f);
      plays.Sample();
    }
    for (auto [sfx, n] : c.heard) EXPECT_EQ(plays.starts(sfx), n) << static_cast<int>(sfx);
  }
  const Case barrels[] = {
      {"fire lights the fuse and the barrel booms", Skills::Fire, {{Sfx::Fuse, 1}, {Sfx::Boom, 1}, {Sfx::IceShatter, 0}}},
      {"ice makes it harmless and shatters", Skills::Ice, {{Sfx::IceShatter, 1}, {Sfx::Fuse, 0}, {Sfx::Boom, 0}}},
      {"stone cracks", Skills::StoneGaze, {{Sfx::CrateCrack, 1}, {Sfx::Fuse, 0}, {Sfx::Boom, 0}}},
  };
  for (const Case& c : barrels) {
    SCOPED_TRACE(c.what);
    test::PropsWorld w;
    SilentAudio(*w.world);
    Sounds& sounds = Sounds::Install(*w.world);
    test::PlayWatch plays(sounds);
    for (Sfx s : {Sfx::Fuse, Sfx::Boom, Sfx::IceShatter, Sfx::CrateCrack}) plays.Watch(s);
    TNT& barrel = w.Barrel(Vec3(0, 0, 8));
    w.Frames(2);
    barrel.Explode(c.skill);
    plays.Sample();
    barrel.Explode(c.skill);  // a late ray finds it spent
    plays.Run(*w.world, 0.15f);
    if (c.skill == Skills::Fire) {
      EXPECT_EQ(sounds.audio()->CountPlaying(sounds.clip(Sfx::Fuse)), 1) << "the fuse hisses during the swell";
    }
    plays.Run(*w.world, 4.5f);
    EXPECT_EQ(sounds.audio()->CountPlaying(sounds.clip(Sfx::Fuse)), 0) << "the blast ends the fuse";
    for (auto [sfx, n] : c.heard) EXPECT_EQ(plays.starts(sfx), n) << static_cast<int>(sfx);
  }
  {
    SCOPED_TRACE("a cage bursts and its captive chirps");
    test::PropsWorld w;
    SilentAudio(*w.world);
    test::PlayWatch plays(Sounds::Install(*w.world));
    for (Sfx s : {Sfx::CageBurst, Sfx::Chirp}) plays.Watch(s);
    Cage& cage = w.MakeCage();
    w.Frames(2);
    cage.RescueDragon(true, RaycastHit{}, Vec3(0));
    plays.Sample();
    EXPECT_EQ(plays.starts(Sfx::CageBurst), 1);
    EXPECT_EQ(plays.starts(Sfx::Chirp), 0) << "the chirp comes just after";
    cage.RescueDragon(true, RaycastHit{}, Vec3(0));
    plays.Run(*w.world, 3.f);
    EXPECT_EQ(plays.starts(Sfx::CageBurst), 1);
    EXPECT_EQ(plays.starts(Sfx::Chirp), 1);
  }
}

}  // namespace
}  // namespace wyrm::game
