// The small utilities: the spin, the random pitch, the frame-rate limiter
// against a clock the test moves, and the frame-rate counter's label.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "engine/audio/audio.h"
#include "engine/audio/audio_source.h"
#include "engine/core/clock.h"
#include "engine/scene/game_object.h"
#include "engine/scene/world.h"
#include "engine/ui/gui.h"
#include "game/flow/loading_auto_rotate.h"
#include "game/core/auto_rotate.h"
#include "game/utilities/fps_counter.h"
#include "game/utilities/frame_rate_manager.h"
#include "game/utilities/pitch_shift.h"
#include "game/utilities/register_utilities.h"
#include "game/utilities/screen_notice.h"
#include "tests/support/test_world.h"

namespace wyrm::game {
namespace {

// Frames of 1/64 s are exact in binary: 64 of them are one second.
constexpr float kFrame = 1.f / 64.f;

// Registers what the test worlds may create. The two AutoRotate classes share a short name, so the
// second is added under its namespace, and scenes must name it that way.
void Types(TypeRegistry& r) {
  RegisterUtilitiesTypes(r);
  RegisterAudioTypes(r);
  r.Add<Brambleworks::AutoRotate>();
}

// The rotation that leads from `a` to `b`, as an angle in degrees. It is normalized first because
// rounding over many frames can leave it slightly off unit length, which would distort the angle.
float AngleBetween(Quat a, Quat b) { return glm::degrees(glm::angle(glm::normalize(glm::inverse(a) * b))); }

// --- AutoRotate, the game's and the start-up screens' ---

template <class Spin>
void ExpectSpin(Space space, float timeScale, Quat start, Quat expected, const char* what) {
  test::TestWorld tw(Types);
  GameObject& o = tw->CreateObject("Coin");
  o.transform().SetLocalRotation(start);
  Spin& spin = *o.AddComponent<Spin>();
  spin.rotation = Vec3(0, 90, 0);
  spin.space = space;
  tw->time().timeScale = timeScale;
  // 64 frames of 1/64 s make one real second, so the turn is 90 degrees times the time scale: 45
  // at 0.5 and none at 0. The small tolerance below covers the rounding of 64 separate turns.
  tw.Frames(64, kFrame);
  EXPECT_LT(AngleBetween(o.transform().rotation(), expected), 0.05f)
      << what;
}

TEST(AutoRotateTest, TurnsAQuarterTurnPerScaledSecondAboutTheChosenAxes) {
  const Quat tilted = EulerToQuat(Vec3(0, 0, 90));  // its own y axis lies along the world's x
  const Quat quarter = EulerToQuat(Vec3(0, 90, 0));
  struct Case {
    const char* what;
    Space space;
    float timeScale;
    Quat start;
    // A turn about the object's own axes multiplies on the right of the start rotation, and one
    // about the world's on the left. The tilted start is what tells them apart; upright, both give
    // the same result.
    Quat expected;
  } cases[] = {
      {"own axes, upright", Space::Self, 1, Quat(1, 0, 0, 0), quarter},
      {"own axes, tilted", Space::Self, 1, tilted, tilted * quarter},
      {"world axes, tilted", Space::World, 1, tilted, quarter * tilted},
      {"half time: an eighth", Space::Self, 0.5f, Quat(1, 0, 0, 0), EulerToQuat(Vec3(0, 45, 0))},
      {"time scale 0: still", Space::Self, 0, tilted, tilted},
  };
  for (const Case& c : cases) {
    ExpectSpin<AutoRotate>(c.space, c.timeScale, c.start, c.expected, c.what);
    ExpectSpin<Brambleworks::AutoRotate>(c.space, c.timeScale, c.start, c.expected, c.what);
  }
}

TEST(AutoRotateTest, ScenesNameBothKinds) {
  test::TestWorld tw(Types);
  EXPECT_NE(tw.types.Find("AutoRotate"), nullptr);
  EXPECT_NE(tw.types.Find("Brambleworks::AutoRotate"), nullptr);
}

// --- PitchShift ---

struct PitchRun {
  // Owns the world and its components, so the pointers in `sources` are valid only as long as the
  // run itself.
  test::TestWorld tw;
  std::vector<AudioSource*> sources;
  explicit PitchRun(uint64_t seed) : tw(Types, test::FixturesDir(), seed) {
    AudioDesc audio;
    audio.output = AudioOutput::None;
    InstallAudio(*tw, audio);
    for (int i = 0; i < 8; ++i) {
      GameObject& o = tw->CreateObject("Crack " + std::to_string(i));
      AudioSource& s = *o.AddComponent<AudioSource>();
      s.SetClip("crack");
      // With play-on-awake off, a source found playing can have been started only by its
      // PitchShift.
      s.SetPlayOnAwake(false);
      o.AddComponent<PitchShift>();
      sources.push_back(&s);
    }
    tw.Frames(1);
  }
};

TEST(PitchShiftTest, PlaysItsSoundAtARandomPitchBetweenPointNineAndOnePointOne) {
  PitchRun run(3);
  // Both start outside the pitch range on the far side, so the first source replaces both.
  float lowest = 2, highest = 0;
  for (AudioSource* s : run.sources) {
    EXPECT_TRUE(s->isPlaying()) << s->gameObject().name();
    EXPECT_GE(s->pitch(), PitchShift::kMinPitch);
    EXPECT_LE(s->pitch(), PitchShift::kMaxPitch);
    lowest = std::min(lowest, s->pitch());
    highest = std::max(highest, s->pitch());
  }
  EXPECT_GT(highest - lowest, 0.02f) << "eight sounds, eight pitches";
  // A second world with the same seed must give the same pitches exactly, source by source.
  PitchRun again(3);
  for (size_t i = 0; i < run.sources.size(); ++i)
    EXPECT_EQ(run.sources[i]->pitch(), again.sources[i]->pitch()) << "the World's random numbers, so runs repeat";
}

TEST(PitchShiftTest, WithoutAnAudioSourceItSaysSoAndDoesNothing) {
  test::TestWorld tw(Types);
  tw->CreateObject("Mute").AddComponent<PitchShift>();
  tw.Frames(1);
  EXPECT_EQ(tw->log().CountCaptured("has no AudioSource"), 1);
}

// --- FrameRateManager against a ManualClock ---

class LimiterTest : public testing::Test {
 protected:
  // The test and the world share one clock, so moving it here is the time the limiter sees.
  // `clock` must stay declared before `tw`, as members are initialized in that order and the world
  // is built with it.
  LimiterTest() : clock(std::make_shared<ManualClock>()), tw(Types, test::FixturesDir(), 1, clock) {
    // The limiter ignores the clock unless pacing is on, so without this no test here would see a
    // wait.
    tw->time().realTimePacing = true;
    limiter = tw->CreateObject("FrameRateManager").AddComponent<FrameRateManager>();
  }
  /// One frame whose own work takes `work` seconds of real time.
  void Frame(double work = 0) {
    // The clock moves before the step, so the limiter finds the frame's work already done and
    // waits only for the rest.
    clock->Advance(work);
    tw->Step(1.f / 60.f);
  }
  /// Frames until one waits (at most `limit`); how many did not wait.
  int FramesWithoutWait(int limit) {
    // The frame that waits has run by the time this returns, though it is not in the count, so
    // `lastWaitSeconds` then describes that frame. A result equal to `limit` means that none
    // waited.
    for (int i = 0; i < limit; ++i) {
      Frame();
      if (limiter->lastWaitSeconds > 0) return i;
    }
    return limit;
  }

  std::shared_ptr<ManualClock> clock;
  test::TestWorld tw;
  FrameRateManager* limiter = nullptr;
};

constexpr double kBudget = 1.0 / 60.0;

TEST_F(LimiterTest, AtCreationTurnsVsyncOffAndTheEnginesCapUp) {
  EXPECT_EQ(tw->time().vSyncCount, 0);
  EXPECT_EQ(tw->time().targetFrameRate, 9999);
  EXPECT_EQ(tw->routines().count(), 1u) << "WaitForNextFrame runs, started by its name";
}

TEST_F(LimiterTest, EveryFrameLastsItsBudgetSleepingAllButTheLastTenMilliseconds) {
  // One frame to get the schedule going, left out of the measurements.
  Frame(0.002);
  for (int i = 0; i < 20; ++i) {
    const double start = clock->peek();
    clock->ResetCounts();
    Frame(0.002);
    EXPECT_NEAR(clock->peek() - start, kBudget, 0.0003) << "frame " << i;
    EXPECT_EQ(clock->sleeps, 1);
    // 16.667 - 2 ms of work - 10 ms of spin leaves 4.667: 4 whole milliseconds asleep.
    EXPECT_DOUBLE_EQ(clock->sleptSeconds, 0.004);
    // Whatever the sleep leaves is spun away: 16.667 - 2 - 4 = 10.667 ms. That is more than the 10
    // ms kept back, because the sleep is cut down to whole milliseconds.
    EXPECT_NEAR(limiter->lastSpinSeconds, kBudget - 0.002 - 0.004, 0.0003);
  }
}

TEST_F(LimiterTest, AfterOneSlowFrameTheNextThirtyOrSoDoNotWaitWhileTheScheduleCatchesUp) {
  for (int i = 0; i < 5; ++i) Frame(0.001);
  Frame(0.5);
  EXPECT_EQ(limiter->lastWaitSeconds, 0) << "the slow frame itself";
  // Half a second is 30 budgets of 1/60 s. Each frame without work makes up one of them, so about
  // 30 pass before the limiter waits again; the bounds allow one either way.
  const int free = FramesWithoutWait(100);
  EXPECT_GE(free, 29);
  EXPECT_LE(free, 31);
  // The frame that ended the count may have waited for only part of a budget, so the full wait is
  // checked on the one after it.
  Frame();
  EXPECT_NEAR(limiter->lastWaitSeconds, kBudget, 0.0005) << "then back to whole budgets";
}

TEST_F(LimiterTest, ABreakInRealTimeRestartsTheScheduleSoTheNextFrameWaitsNormally) {
  struct Case {
    const char* what;
    double gap;
    bool markBreak;
    int freeFrames;  ///< frames after the gap that do not wait
  } cases[] = {
      {"a 10 s pause, resumed", 10, true, 0},
      {"a 0.5 s blocking load", 0.5, true, 0},
  };
  for (const Case& c : cases) {
    for (int i = 0; i < 3; ++i) Frame(0.001);
    clock->Advance(c.gap);
    if (c.markBreak) tw->MarkRealTimeBreak();
    // Without the mark the 10 s gap would be 600 budgets to catch up. The limit of 1000 lies above
    // that, so a failure would show the real number of free frames.
    EXPECT_EQ(FramesWithoutWait(1000), c.freeFrames) << c.what;
    EXPECT_NEAR(limiter->lastWaitSeconds, kBudget, 0.0005) << c.what;
  }
}

TEST_F(LimiterTest, ASceneLoadCountsAsABreak) {
  const uint32_t before = tw->time().realTimeBreaks;
  ASSERT_TRUE(tw->scenes().LoadSceneFile("scene/limiter.json").ok());
  EXPECT_GT(tw->time().realTimeBreaks, before);
  auto* loaded = tw->FindObjectOfType<FrameRateManager>();
  ASSERT_NE(loaded, nullptr);
  // The helpers read `limiter`, so it has to point to the component of the loaded scene before the
  // next Frame().
  limiter = loaded;
  Frame();
  EXPECT_NEAR(limiter->lastWaitSeconds, 1.0 / 30, 0.0005) << "the scene's own target";
}

TEST_F(LimiterTest, WithoutRealTimePacingItNeverHoldsTheFrame) {
  tw->time().realTimePacing = false;
  // Clears what was counted while the fixture was set up, so the zeros below speak for these ten
  // frames only.
  clock->ResetCounts();
  for (int i = 0; i < 10; ++i) Frame();
  EXPECT_EQ(clock->sleeps, 0);
  EXPECT_EQ(clock->reads, 0) << "headless runs do not even look at the clock";
}

TEST_F(LimiterTest, ATargetOfZeroIsReportedAndDoesNotHang) {
  // A rate of zero has no finite frame length, so the limiter has to report it and skip the wait
  // rather than work out a budget from it.
  limiter->TargetFrameRate = 0;
  Frame();
  EXPECT_EQ(limiter->lastWaitSeconds, 0);
  EXPECT_EQ(tw->log().CountCaptured("TargetFrameRate must be a positive number"), 1);
}

// --- FpsCounter ---

std::string Label(test::TestWorld& tw) {
  auto labels = Gui::Of(*tw).labels();
  return labels.empty() ? "(none)" : labels.back().text;
}

TEST(FpsCounterTest, ShowsZeroBeforeTheFirstIntervalEnds) {
  test::TestWorld tw(Types);
  tw->CreateObject("Fps").AddComponent<FpsCounter>();
  tw.Frames(1, kFrame);
  auto labels = Gui::Of(*tw).labels();
  ASSERT_EQ(labels.size(), 1u);
  EXPECT_EQ(labels[0].text, "0.0FPS");
  EXPECT_EQ(labels[0].rect, (Rect2D{5, 255, 400, 100}));
  EXPECT_EQ(labels[0].style.fontSize, 32);
  EXPECT_TRUE(labels[0].style.bold);
  EXPECT_EQ(Color32::From(labels[0].style.textColor), (Color32{255, 255, 255, 255})) << "light blue saturates to white";
}

TEST(FpsCounterTest, ShowsTheRealFrameRateWhateverTheTimeScale) {
  struct Case {
    float timeScale;
    // Frames needed are 0.5 / (scale / 64): 32 at scale 1, 64 at 0.5 and 16 at 2. These are all
    // exact in binary, so the label must change on precisely that frame and not one earlier.
    int intervalFrames;  ///< 0.5 s of scaled time at 64 real frames a second
  } cases[] = {{1, 32}, {0.5f, 64}, {2, 16}};
  for (const Case& c : cases) {
    test::TestWorld tw(Types);
    tw->CreateObject("Fps").AddComponent<FpsCounter>();
    tw->time().timeScale = c.timeScale;
    tw.Frames(c.intervalFrames - 1, kFrame);
    EXPECT_EQ(Label(tw), "0.0FPS") << "scale " << c.timeScale;
    tw.Frames(1, kFrame);
    EXPECT_EQ(Label(tw), "64.0FPS") << "scale " << c.timeScale;
  }
}

TEST(FpsCounterTest, AtTimeScaleZeroItHoldsItsLastReading) {
  test::TestWorld tw(Types);
  tw->CreateObject("Fps").AddComponent<FpsCounter>();
  tw.Frames(32, kFrame);
  ASSERT_EQ(Label(tw), "64.0FPS");
  tw->time().timeScale = 0;
  // At scale 0 no scaled time passes, so the next interval never ends and the label has to keep
  // the reading from before the stop.
  tw.Frames(100, kFrame);
  EXPECT_EQ(Label(tw), "64.0FPS");
}

// --- ScreenNotice ---

TEST(ScreenNoticeTest, KeepsItsLineOnScreenEveryFrameAndShowsNothingWhenEmpty) {
  test::TestWorld tw(Types);
  ScreenNotice& notice = *tw->CreateObject("Notice").AddComponent<ScreenNotice>();
  notice.text = "Progress will not be saved";
  // Several frames, because the count must stay at two: labels that piled up from frame to frame,
  // or were drawn only once, would fail on the second.
  for (int frame = 0; frame < 3; ++frame) {
    tw.Frames(1, kFrame);
    auto labels = Gui::Of(*tw).labels();
    ASSERT_EQ(labels.size(), 2u) << "frame " << frame << ": the line and its shadow";
    EXPECT_EQ(labels[1].text, notice.text);
    EXPECT_EQ(labels[1].rect, ScreenNotice::kRect);
    EXPECT_EQ(labels[0].text, notice.text) << "the shadow is drawn first, under it";
  }
  // An empty text has to remove the shadow too, so the list must be empty and not one label
  // shorter.
  notice.text.clear();
  tw.Frames(1, kFrame);
  EXPECT_TRUE(Gui::Of(*tw).labels().empty());
}

}  // namespace
}  // namespace wyrm::game
