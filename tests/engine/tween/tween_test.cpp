/*
 * Checks the easing curves by value, and then tweens as the World's frames drive them. The fixture
 * gives each test its own World, that World's Tweens and one object to animate. A test starts
 * tweens, runs frames of 1/60 s and looks at the resulting values, at how often callbacks ran and
 * at whether the count of live tweens falls back to zero. Later tests kill and start tweens from
 * inside callbacks, and measure allocations after a first round has grown the pools.
 */
#include <gtest/gtest.h>

#include "engine/tween/tween.h"
#include "tests/support/alloc_counter.h"
#include "tests/support/test_world.h"

namespace wyrm::test {
namespace {

TEST(Easing, EveryCurveStartsAtZeroAndEndsAtOne) {
  struct Case {
    Ease ease;
    float mid;  // value at t = 0.5
  };
  // The middle value separates curves that agree at both ends: OutQuad gives 1 - 0.5 * 0.5 = 0.75,
  // and OutQuart 1 - 0.0625, where 0.0625 is 0.5 to the fourth power.
  const Case cases[] = {
      {Ease::Linear, 0.5f}, {Ease::OutQuad, 0.75f}, {Ease::InQuad, 0.25f}, {Ease::InSine, 1 - std::cos(kPi / 4)},
      {Ease::OutSine, std::sin(kPi / 4)}, {Ease::InOutSine, 0.5f}, {Ease::OutQuart, 1 - 0.0625f}, {Ease::Flash, 0.5f},
  };
  for (auto& c : cases) {
    EXPECT_NEAR(Evaluate(c.ease, 0), 0, 1e-6) << int(c.ease);
    EXPECT_NEAR(Evaluate(c.ease, 1), 1, 1e-6) << int(c.ease);
    EXPECT_NEAR(Evaluate(c.ease, 0.5f), c.mid, 1e-5) << int(c.ease);
    EXPECT_NEAR(Evaluate(c.ease, -1), 0, 1e-6) << "clamped";
    EXPECT_NEAR(Evaluate(c.ease, 2), 1, 1e-6) << "clamped";
  }
}

struct Fixture {
  // Must stay the first member: the two below are initialised from it, and members are initialised
  // in the order they are declared.
  TestWorld tw;
  Tweens& tweens = Tweens::Of(*tw);
  GameObject& o = tw->CreateObject("o");
};

TEST(Tweens, MoveReachesTheTargetAtTheDurationAndCompletesOnce) {
  Fixture f;
  int updates = 0, completes = 0;
  f.tweens.Move(f.o.transform(), {10, 0, 0}, 1.f).SetEase(Ease::Linear).OnUpdate([&] { ++updates; }).OnComplete([&] {
    ++completes;
  });
  f.tw.Frames(30);
  // Thirty of sixty frames have run, so a linear move to 10 stands at 5.
  EXPECT_NEAR(f.o.transform().position().x, 5, 0.01);
  f.tw.Frames(40);
  EXPECT_EQ(f.o.transform().position(), Vec3(10, 0, 0));
  EXPECT_EQ(completes, 1);
  // One call for each frame of the one second, the last included; the ten frames after the end add
  // none.
  EXPECT_EQ(updates, 60);
  EXPECT_EQ(f.tweens.count(), 0u);
}

TEST(Tweens, DelayHoldsTheStartValueUntilItRuns) {
  Fixture f;
  // Axis 1 is y. The delay takes the first 30 frames and the move the next 30.
  f.tweens.MoveAxis(f.o.transform(), 1, 4.f, 0.5f).SetDelay(0.5f).SetEase(Ease::Linear);
  f.tw.Frames(20);
  f.o.transform().SetPosition({0, 2, 0});  // moved before the tween starts: it starts from here
  f.tw.Frames(25);
  // After 45 frames the move is half done, and halfway from 2 to 4 is 3. A start value taken when
  // the tween was made would give 2.
  EXPECT_NEAR(f.o.transform().position().y, 3, 0.1);
  f.tw.Frames(20);
  EXPECT_EQ(f.o.transform().position().y, 4);
}

TEST(Tweens, FieldTweensStepAlikeWhateverTheyCarry) {
  // The update takes a shortcut for plain field tweens: one with an update
  // callback or an owner goes the long way, and both must give the same
  // values; a missing field or no duration must not trip the shortcut.
  Fixture f;
  float plain = 0, watched = 0, owned = 0, instant = 0;
  int completes = 0;
  f.tweens.Field(nullptr, &plain, 2.f, 0.5f).SetDelay(0.1f).SetEase(Ease::InOutSine);
  f.tweens.Field(nullptr, &watched, 2.f, 0.5f).SetDelay(0.1f).SetEase(Ease::InOutSine).OnUpdate([] {});
  f.tweens.Field(&f.o, &owned, 2.f, 0.5f).SetDelay(0.1f).SetEase(Ease::InOutSine);
  // There is no field to write to, but the tween must still run its time and complete.
  f.tweens.Field(nullptr, nullptr, 1.f, 0.2f).OnComplete([&] { ++completes; });
  f.tweens.Field(nullptr, &instant, 3.f, 0.f);
  for (int frame = 0; frame < 50; ++frame) {
    f.tw.Frames(1);
    // Compared exactly and on every frame, the delay included: both ways must do the same
    // arithmetic, not just arrive at the same end.
    ASSERT_EQ(plain, watched) << "frame " << frame;
    ASSERT_EQ(plain, owned) << "frame " << frame;
  }
  EXPECT_EQ(plain, 2.f);
  EXPECT_EQ(instant, 3.f);
  EXPECT_EQ(completes, 1) << "a tween with no field still ends on time";
  EXPECT_EQ(f.tweens.count(), 0u);
}

TEST(Tweens, KillWithAndWithoutCompleting) {
  Fixture f;
  int completes = 0;
  TweenHandle a = f.tweens.Scale(f.o.transform(), {3, 3, 3}, 1.f).OnComplete([&] { ++completes; });
  f.tw.Frames(10);
  f.tweens.Kill(a);
  // The scale reached so far is what must remain; a plain kill neither restores the start nor
  // jumps to the end.
  Vec3 s = f.o.transform().localScale();
  f.tw.Frames(60);
  EXPECT_EQ(f.o.transform().localScale(), s);
  EXPECT_EQ(completes, 0);
  EXPECT_FALSE(f.tweens.IsActive(a));
  TweenHandle b = f.tweens.Scale(f.o.transform(), {2, 2, 2}, 1.f).OnComplete([&] { ++completes; });
  // Killed before any frame has run, so the final scale and the completion can only come from this
  // call.
  f.tweens.Kill(b, true);
  EXPECT_EQ(f.o.transform().localScale(), Vec3(2));
  EXPECT_EQ(completes, 1);
}

TEST(Tweens, ADestroyedTargetEndsSilentlyAndInactiveTargetsKeepRunning) {
  Fixture f;
  int completes = 0;
  f.tweens.Move(f.o.transform(), {1, 0, 0}, 0.5f).OnComplete([&] { ++completes; });
  f.tw.Frames(5);
  f.tw->Destroy(f.o);
  // The move had run 5 of its 30 frames, so a tween that outlived its target would have completed
  // well within these 60.
  f.tw.Frames(60);
  EXPECT_EQ(completes, 0);
  EXPECT_EQ(f.tweens.count(), 0u);

  GameObject& g = f.tw->CreateObject("g");
  g.SetActive(false);
  f.tweens.Move(g.transform(), {0, 0, 7}, 0.5f);
  f.tw.Frames(40);
  EXPECT_EQ(g.transform().position(), Vec3(0, 0, 7));
}

TEST(Tweens, FloatsColoursRotationsAndKillAll) {
  Fixture f;
  float v = 0;
  Color c(0);
  std::vector<float> seen;
  // No owner object is given, so only its own end or a kill can stop it.
  f.tweens.Value(nullptr, -1.f, 1.f, 1.f, [&](float x) { seen.push_back(x); }).SetEase(Ease::Linear);
  f.tweens.Float(&f.o, [&] { return v; }, [&](float x) { v = x; }, 100.f, 0.5f);
  f.tweens.ColorTo(&f.o, [&] { return c; }, [&](Color x) { c = x; }, Color(0, 1, 0, 1), 0.5f);
  f.tweens.RotateEuler(f.o.transform(), {0, 90, 0}, 0.5f);
  f.tw.Frames(40);
  EXPECT_EQ(v, 100.f);
  EXPECT_EQ(c, Color(0, 1, 0, 1));
  // A quarter turn about y takes forward from +z to +x.
  EXPECT_NEAR(glm::distance(f.o.transform().forward(), Vec3(1, 0, 0)), 0, 1e-5);
  ASSERT_FALSE(seen.empty());
  // The first call comes after one frame of progress, -1 + 2/60, and not with the start value
  // itself.
  EXPECT_NEAR(seen.front(), -1 + 2.f / 60, 1e-4);
  f.tweens.KillAll();
  EXPECT_EQ(f.tweens.count(), 0u);
  f.tw.Frames(40);
  // Only 40 of its 60 frames had run when everything was killed.
  EXPECT_LT(seen.back(), 1.f) << "killed before the end, never completed";
}

TEST(Tweens, LookAtTurnsTowardsThePoint) {
  Fixture f;
  // The point lies straight behind, so this is a half turn, where no direction of turning is the
  // shorter one.
  f.tweens.LookAt(f.o.transform(), {0, 0, -10}, 0.3f);
  f.tw.Frames(30);
  EXPECT_NEAR(glm::distance(f.o.transform().forward(), Vec3(0, 0, -1)), 0, 1e-4);
}

TEST(Tweens, ACompletionMayStartTheNextStep) {
  Fixture f;
  int steps = 0;
  f.tweens.Move(f.o.transform(), {1, 0, 0}, 0.2f).OnComplete([&] {
    ++steps;
    // Started while the first tween is completing. Each takes 12 frames, so 40 are enough for
    // both.
    f.tweens.Move(f.o.transform(), {1, 1, 0}, 0.2f).OnComplete([&] { ++steps; });
  });
  f.tw.Frames(40);
  EXPECT_EQ(steps, 2);
  EXPECT_EQ(f.o.transform().position(), Vec3(1, 1, 0));
}

// Callbacks that kill and start tweens while the update runs (more than the
// pending room, so those arrays grow mid-update) leave the other tweens whole.
TEST(Tweens, CallbacksKillingAndStartingTweensMidUpdateLeaveTheRestWhole) {
  Fixture f;
  std::vector<GameObject*> movers;
  for (int i = 0; i < 8; ++i) movers.push_back(&f.tw->CreateObject("m"));
  std::vector<float> fields(8, 0.f);
  std::vector<TweenHandle> fieldTweens;
  for (int i = 0; i < 8; ++i) {
    f.tweens.Move(movers[size_t(i)]->transform(), Vec3(float(i), 1, 0), 0.5f);
    fieldTweens.push_back(f.tweens.Field(nullptr, &fields[size_t(i)], 2.f, 0.5f));
  }
  int started = 0, startedDone = 0, frames = 0;
  f.tweens.Value(nullptr, 0.f, 1.f, 0.5f, [&](float) {
    // Acts on the third call only, in the middle of an update with all the other tweens still
    // running.
    if (++frames != 3) return;
    f.tweens.Kill(fieldTweens[0]);        // before this tween in the list
    f.tweens.Kill(fieldTweens[7], true);  // after it, jumping to its end
    for (int i = 0; i < 200; ++i, ++started)
      f.tweens.Move(f.o.transform(), {5, 0, 0}, 0.2f).OnComplete([&] { ++startedDone; });
  });
  f.tw.Frames(3);
  // Field 0 was killed during the third frame; whatever value it had then must still be there at
  // the end.
  const float frozen = fields[0];
  EXPECT_EQ(fields[7], 2.f);
  f.tw.Frames(60);
  EXPECT_EQ(fields[0], frozen) << "a killed tween wrote again";
  for (size_t i = 1; i < 8; ++i) EXPECT_EQ(fields[i], 2.f) << i;
  for (int i = 0; i < 8; ++i) EXPECT_EQ(movers[size_t(i)]->transform().position(), Vec3(float(i), 1, 0)) << i;
  // All 200 tweens started inside the callback must complete, none lost while the storage grew.
  EXPECT_EQ(startedDone, started);
  EXPECT_EQ(f.o.transform().position(), Vec3(5, 0, 0));
  EXPECT_EQ(f.tweens.count(), 0u);
}

// Completing a tween by hand runs its setter and completion, which may start
// many tweens (growing the arrays those callbacks were kept in).
TEST(Tweens, KillWithCompleteMayStartTweensFromItsCallbacks) {
  Fixture f;
  float last = -1;
  int done = 0;
  TweenHandle h = f.tweens
                      .Value(nullptr, 0.f, 1.f, 1.f,
                             [&](float v) {
                               last = v;
                               for (int i = 0; i < 300; ++i) f.tweens.Move(f.o.transform(), {1, 0, 0}, 0.1f);
                             })
                      .OnComplete([&] {
                        ++done;
                        for (int i = 0; i < 300; ++i) f.tweens.Scale(f.o.transform(), {2, 2, 2}, 0.1f);
                      });
  // No frame has run yet, so the setter and the completion both run inside this call.
  f.tweens.Kill(h, true);
  EXPECT_EQ(last, 1.f);
  EXPECT_EQ(done, 1);
  EXPECT_FALSE(f.tweens.IsActive(h));
  // The setter runs once and adds 300, the completion adds 300 more, and the killed tween is no
  // longer counted. A second setter call would make it 900.
  EXPECT_EQ(f.tweens.count(), 600u);
  // The new tweens last 6 frames, so 10 see them all through.
  f.tw.Frames(10);
  EXPECT_EQ(f.o.transform().position(), Vec3(1, 0, 0));
  EXPECT_EQ(f.o.transform().localScale(), Vec3(2, 2, 2));
  EXPECT_EQ(f.tweens.count(), 0u);
}

}  // namespace
}  // namespace wyrm::test

namespace wyrm::test {
namespace {

TEST(Tweens, PooledStorageAllocatesNothingOnceWarm) {
  Fixture f;
  int done = 0;
  // Each tween lasts 3 frames and the round runs 10, so all 64 have ended and their room is free
  // again before the next round.
  auto round = [&] {
    for (int i = 0; i < 64; ++i)
      f.tweens.Move(f.o.transform(), Vec3(float(i), 0, 0), 0.05f).OnComplete([&done] { ++done; });
    f.tw.Frames(10);
  };
  round();  // warm-up: the pools grow here
  size_t n = CountAllocations(round);
  EXPECT_EQ(n, 0u);
  // Both rounds completed every tween, 2 * 64, so the count of zero was not reached by skipping
  // work.
  EXPECT_EQ(done, 128);
}

// Game callbacks capture a Ref and more (past std::function's inline room):
// they too are kept without the heap.
TEST(Tweens, CallbacksCapturingARefAndMoreAllocateNothing) {
  Fixture f;
  Ref<GameObject> self(&f.o);
  int done = 0;
  float last = -1;
  auto round = [&] {
    for (int i = 0; i < 16; ++i) {
      // The capture holds a Ref, a reference and an int together, which is the size this test is
      // about.
      f.tweens.Move(f.o.transform(), Vec3(float(i), 0, 0), 0.05f).OnComplete([self, &done, i] {
        if (self.get()) done += i >= 0 ? 1 : 0;
      });
      f.tweens.Value(&f.o, 0.f, 1.f, 0.05f, [self, &last, i](float v) {
        // The index only adds to the capture: i - i is 0, so last gets v itself, just as i >= 0
        // above makes each completion add one.
        if (self.get()) last = v + static_cast<float>(i - i);
      });
    }
    f.tw.Frames(10);
  };
  round();
  EXPECT_EQ(CountAllocations(round), 0u);
  // Sixteen completions in each of the two rounds; a Ref that had lost its object would leave this
  // lower.
  EXPECT_EQ(done, 32);
  EXPECT_EQ(last, 1.f);
}

}  // namespace
}  // namespace wyrm::test
