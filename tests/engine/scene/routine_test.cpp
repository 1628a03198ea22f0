/*
 * Checks coroutine routines owned by a behaviour: when each kind of wait resumes, in what order,
 * and what ends a routine early. Most tests build a world with one Runner, start routines on it
 * and step frames, while the routine bodies report through variables of the test. A coroutine made
 * from a capturing lambda reaches its captures through the lambda object, so the lambda and those
 * variables must live for as long as the routine can resume. The last test uses a world of its own
 * to show that repeated starts stay off the heap.
 */
#include <gtest/gtest.h>

#include "tests/engine/scene/test_types.h"
#include "tests/support/alloc_counter.h"
#include "tests/support/test_world.h"

namespace wyrm::test {
namespace {

// Marks its destruction, so a test sees a routine's frame being torn down.
struct Alive {
  bool* flag;
  explicit Alive(bool* f) : flag(f) { *flag = true; }
  // As a local of a coroutine this runs when the body ends or when the suspended frame is
  // destroyed; in an endless body only the second can happen.
  ~Alive() { *flag = false; }
};

// Logs its own callbacks with the frame number, so routine lines pushed to the same log show their
// place among them.
class Runner : public Behaviour {
  WYRM_BEHAVIOUR(Runner, Behaviour)
 public:
  std::vector<std::string> log;
  int64_t Frame() const { return world().time().frameCount; }
  void Update() override { log.push_back("update@" + std::to_string(Frame())); }
  void LateUpdate() override { log.push_back("late@" + std::to_string(Frame())); }
};

// The world owns the Runner. Once its object is destroyed and the frame has ended, `runner` and
// log() must not be used.
struct Fixture {
  TestWorld tw;
  Runner* runner;
  Fixture() { runner = tw->CreateObject("r").AddComponent<Runner>(); }
  std::vector<std::string>& log() { return runner->log; }
};

TEST(Routines, StartRunsAtOnceToTheFirstWait) {
  Fixture f;
  int step = 0;
  auto body = [&]() -> Routine {
    step = 1;
    co_await NextFrame();
    step = 2;
  };
  f.runner->StartRoutine(body());
  // No frame has run yet, so the first step must have been made inside StartRoutine.
  EXPECT_EQ(step, 1);
  f.tw.Frames(1);
  EXPECT_EQ(step, 2);
}

struct WaitCase {
  const char* name;
  // Takes its variables as parameters, because the lambdas below capture nothing: the coroutine's
  // frame keeps the references itself.
  std::function<Routine(int64_t&, World&)> make;
  int64_t expectedFrame;  // frame in which the routine resumed
};

// Started before frame 1 (frame count 0); 1/60 s frames.
std::vector<WaitCase> WaitCases() {
  return {
      {"next frame", [](int64_t& at, World& w) -> Routine { co_await NextFrame(); at = w.time().frameCount; }, 1},
      {"zero seconds", [](int64_t& at, World& w) -> Routine { co_await WaitSeconds(0); at = w.time().frameCount; }, 1},
      {"one second", [](int64_t& at, World& w) -> Routine { co_await WaitSeconds(1); at = w.time().frameCount; }, 60},
      {"half second", [](int64_t& at, World& w) -> Routine { co_await WaitSeconds(0.5f); at = w.time().frameCount; }, 30},
      {"end of frame", [](int64_t& at, World& w) -> Routine { co_await EndOfFrame(); at = w.time().frameCount; }, 1},
      {"fixed step", [](int64_t& at, World& w) -> Routine { co_await NextFixedStep(); at = w.time().frameCount; }, 2},
      {"condition", [](int64_t& at, World& w) -> Routine { co_await WaitUntil([] { return true; }); at = w.time().frameCount; }, 1},
  };
}

TEST(Routines, WaitKindsResumeInTheirFrames) {
  for (auto& c : WaitCases()) {
    Fixture f;
    int64_t at = -1;
    f.runner->StartRoutine(c.make(at, *f.tw));
    // `at` stays -1 until the routine resumes. The cap of 70 lies above the longest wait of 60, so
    // a routine that never comes back fails the check and does not hang.
    for (int i = 0; i < 70 && at < 0; ++i) f.tw.Frames(1);
    EXPECT_EQ(at, c.expectedFrame) << c.name;
  }
}

TEST(Routines, AtTimeScaleZeroOnlyEndOfFrameComesAndTheRestGoOnAfter) {
  // 30 frames with game time stopped, then running again: every wait but the
  // end of the frame is 30 frames later than it would have been.
  for (auto& c : WaitCases()) {
    Fixture f;
    int64_t at = -1;
    f.tw->time().timeScale = 0;
    f.runner->StartRoutine(c.make(at, *f.tw));
    f.tw.Frames(30);
    // The end of the frame does not depend on game time, so this one case is done in frame 1 while
    // the others still hold -1.
    const bool drawing = std::string(c.name) == "end of frame";
    EXPECT_EQ(at, drawing ? 1 : -1) << c.name;
    f.tw->time().timeScale = 1;
    for (int i = 0; i < 70 && at < 0; ++i) f.tw.Frames(1);
    // Frames are counted while time stands still: the one-second wait resumes in frame 30 + 60 =
    // 90.
    EXPECT_EQ(at, drawing ? 1 : 30 + c.expectedFrame) << c.name;
  }
}

TEST(Routines, EndOfFrameResumesAfterLateUpdate) {
  Fixture f;
  auto body = [&]() -> Routine {
    co_await NextFrame();
    f.log().push_back("routine@" + std::to_string(f.runner->Frame()));
    co_await EndOfFrame();
    f.log().push_back("eof@" + std::to_string(f.runner->Frame()));
  };
  f.runner->StartRoutine(body());
  f.tw.Frames(1);
  // A routine waiting for the next frame goes on between Update and LateUpdate of that frame.
  EXPECT_EQ(f.log(), (std::vector<std::string>{"update@1", "routine@1", "late@1", "eof@1"}));
}

TEST(Routines, WaitUntilConditionAndOtherRoutine) {
  Fixture f;
  bool gate = false;
  int done = 0;
  auto inner = [&]() -> Routine {
    co_await WaitUntil([&] { return gate; });
    ++done;
  };
  RoutineHandle h = f.runner->StartRoutine(inner());
  // The handle comes in as a parameter, so the coroutine's frame has its own copy.
  auto outer = [&](RoutineHandle waitFor) -> Routine {
    co_await WaitRoutine(waitFor);
    done += 10;
  };
  f.runner->StartRoutine(outer(h));
  f.tw.Frames(5);
  EXPECT_EQ(done, 0);
  gate = true;
  f.tw.Frames(1);
  // The waiter comes after the routine it waits for, so it goes on in the same pass.
  EXPECT_EQ(done, 11);
}

TEST(Routines, SubRoutineIsAwaitedInline) {
  Fixture f;
  std::vector<int> order;
  auto child = [&]() -> Routine {
    order.push_back(1);
    co_await NextFrame();
    order.push_back(2);
  };
  auto parent = [&]() -> Routine {
    order.push_back(0);
    co_await child();
    order.push_back(3);
  };
  f.runner->StartRoutine(parent());
  // The child has run to its own first wait before any frame, with the parent held at its co_await
  // until the child ends.
  EXPECT_EQ(order, (std::vector<int>{0, 1}));
  f.tw.Frames(3);
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3}));
}

TEST(Routines, DeactivatingOrDestroyingTheOwnerEndsThem) {
  for (bool destroy : {false, true}) {
    Fixture f;
    bool alive = false;
    int resumed = 0;
    auto body = [&]() -> Routine {
      Alive a(&alive);
      // The loop has no exit, so `alive` can turn false only when the frame is destroyed from
      // outside.
      for (;;) {
        co_await NextFrame();
        ++resumed;
      }
    };
    f.runner->StartRoutine(body());
    f.tw.Frames(2);
    EXPECT_EQ(resumed, 2);
    if (destroy)
      f.tw->Destroy(f.runner->gameObject());
    else
      f.runner->gameObject().SetActive(false);
    f.tw.Frames(3);
    EXPECT_EQ(resumed, 2) << (destroy ? "destroy" : "deactivate");
    EXPECT_FALSE(alive) << "the routine's frame is torn down";
  }
}

TEST(Routines, StopOneStopAllAndInvoke) {
  Fixture f;
  int a = 0, b = 0, invoked = 0;
  auto loop = [](int& n) -> Routine {
    for (;;) {
      co_await NextFrame();
      ++n;
    }
  };
  RoutineHandle ha = f.runner->StartRoutine(loop(a));
  f.runner->StartRoutine(loop(b));
  f.runner->Invoke([&] { ++invoked; }, 0.5f);
  f.tw.Frames(1);
  f.runner->StopRoutine(ha);
  f.tw.Frames(1);
  // Both counters reach 1 in the first frame; after `ha` is stopped the second frame moves only b.
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 2);
  f.runner->StopAllRoutines();
  // 40 frames are about 0.67 s, well past the 0.5 s of the pending Invoke.
  f.tw.Frames(40);
  EXPECT_EQ(b, 2);
  EXPECT_EQ(invoked, 0) << "StopAllRoutines also ends pending Invokes";
  // Stopping everything does not bar later calls: a new Invoke on the same behaviour still fires.
  f.runner->Invoke([&] { ++invoked; }, 0.5f);
  f.tw.Seconds(0.6f);
  EXPECT_EQ(invoked, 1);
}

TEST(Routines, AnInactiveObjectStartsNone) {
  Fixture f;
  f.runner->gameObject().SetActive(false);
  int ran = 0;
  auto body = [&]() -> Routine {
    ++ran;
    co_return;
  };
  EXPECT_FALSE(f.runner->StartRoutine(body()));
  // Calling body() just creates the coroutine. Its first statement would run in StartRoutine,
  // which refuses here and returns an empty handle.
  EXPECT_EQ(ran, 0);
}

TEST(Routines, SelfDestroyInsideARoutineIsSafe) {
  Fixture f;
  int after = 0;
  auto body = [&]() -> Routine {
    co_await NextFrame();
    f.tw->Destroy(f.runner->gameObject());
    // The routine runs on to this wait after destroying its own owner, and is then not resumed.
    co_await NextFrame();
    ++after;
  };
  f.runner->StartRoutine(body());
  f.tw.Frames(4);
  EXPECT_EQ(after, 0);
}

}  // namespace
}  // namespace wyrm::test

namespace wyrm::test {
namespace {

// Has no callbacks of its own, unlike Runner, whose growing log would add to the allocation count.
class Quiet : public Behaviour {
  WYRM_BEHAVIOUR(Quiet, Behaviour)
};

// Routines start mid-level (a landing, a death): their frames, the waits'
// predicates and the logged lines are kept off the heap once warm.
TEST(Routines, StartingOneAgainAllocatesNothing) {
  TestWorld tw;
  tw->log().SetEcho(false);
  tw->log().SetCapture(false);  // kept lines are the test's, not the game's
  Quiet* q = tw->CreateObject("q").AddComponent<Quiet>();
  int finished = 0;
  bool flag = false;
  // Captures past std::function's inline room: the owner, a counter, a flag.
  auto body = [](Quiet* self, int* done, bool* go) -> Routine {
    co_await WaitSeconds(0.02f);
    co_await WaitUntil([self, done, go] { return *go && self->isActiveAndEnabled() && *done >= 0; });
    self->log().Info("routine {} ends at frame {}", *done, self->world().time().frameCount);
    ++*done;
  };
  auto round = [&] {
    flag = false;
    for (int i = 0; i < 4; ++i) q->StartRoutine(body(q, &finished, &flag));
    // Opens the gate about three frames in, after the 0.02 s waits, so the routines go through
    // both kinds of wait. Ten frames (0.167 s) are enough to finish.
    q->Invoke([q, &finished, &flag] { flag = q != nullptr && finished >= 0; }, 0.05f);
    tw.Frames(10);
  };
  // The first round may allocate; the second, which does the same work, must not.
  round();
  EXPECT_EQ(finished, 4);
  TraceNextAllocation();
  EXPECT_EQ(CountAllocations(round), 0u) << TracedAllocation();
  StopAllocationTrace();
  EXPECT_EQ(finished, 8);
}

}  // namespace
}  // namespace wyrm::test
