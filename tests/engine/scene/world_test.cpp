/*
 * Checks what a World promises as a whole: repeatable runs, handles that never reach the wrong
 * object, clocks driven by the loop, and steady memory use. Tests that need a World build their
 * own and advance it with Frames or Step, so no state passes from one test to the next. The
 * determinism tests boil a run down to one StateHash and compare hashes. The memory tests first
 * run the World until its storage has grown, and only then count allocations or heap bytes.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/alloc_counter.h"
#include "tests/engine/scene/test_types.h"
#include "tests/support/test_world.h"

namespace wyrm::test {
namespace {

// The World lives and dies inside the call, so runs share nothing through it and the function can
// be called from several threads at once. The step of 2 is set before the first frame.
uint64_t RunAndHash(uint64_t seed, int frames) {
  TestWorld tw(RegisterTestTypes, FixturesDir(), seed);
  for (int i = 0; i < 20; ++i) {
    GameObject& o = tw->CreateObject("w" + std::to_string(i));
    o.AddComponent<Wanderer>()->step = 2.f;
  }
  tw.Frames(frames);
  return tw->StateHash();
}

TEST(World, SameSeedSameStateDifferentSeedDiffers) {
  EXPECT_EQ(RunAndHash(7, 120), RunAndHash(7, 120));
  // The two unequal checks guard the hash itself: one that ignored the state would pass the equal
  // check alone. One more frame is enough to change it.
  EXPECT_NE(RunAndHash(7, 120), RunAndHash(8, 120));
  EXPECT_NE(RunAndHash(7, 120), RunAndHash(7, 121));
}

TEST(World, WorldsRunInParallelThreads) {
  uint64_t expected = RunAndHash(3, 60);
  std::vector<std::thread> threads;
  // Sized before the threads start, so the vector never moves its elements while they write.
  std::vector<uint64_t> got(4);
  // The index is captured by value because the loop changes it while threads run. Each thread
  // writes only its own element, so no lock is needed.
  for (int i = 0; i < 4; ++i) threads.emplace_back([&, i] { got[static_cast<size_t>(i)] = RunAndHash(3, 60); });
  // All threads must have ended before the results are read, and a std::thread destroyed while
  // still joinable ends the program.
  for (auto& t : threads) t.join();
  for (uint64_t g : got) EXPECT_EQ(g, expected);
}

// Objects and behaviours have slot arrays that start alike, so a behaviour
// handle read as an object handle names whatever object shares its slot.
uint64_t HashWithRecorderRef(int which) {
  TestWorld tw(RegisterTestTypes);
  auto* holder = tw->CreateObject("Holder").AddComponent<Fielded>();
  GameObject& c = tw->CreateObject("C");
  Recorder* first = c.AddComponent<Recorder>();
  Recorder* second = c.AddComponent<Recorder>();
  // Zero names the first Recorder, one the second, and any other number leaves the reference null.
  holder->recorder = which == 0 ? first : which == 1 ? second : nullptr;
  // Both Recorders sit on the same object, so a hash that took in only the object behind the
  // reference would come out alike for 0 and 1.
  EXPECT_EQ(holder->recorder.object(), which < 2 ? &c : nullptr);
  return tw->StateHash();
}

TEST(World, StateHashTellsApartWhichBehaviourARefNames) {
  EXPECT_EQ(HashWithRecorderRef(0), HashWithRecorderRef(0));
  EXPECT_NE(HashWithRecorderRef(0), HashWithRecorderRef(1)) << "two behaviours of one type on one object";
  EXPECT_NE(HashWithRecorderRef(0), HashWithRecorderRef(2));
  EXPECT_NE(HashWithRecorderRef(1), HashWithRecorderRef(2));
}

TEST(World, ObjectAndBehaviourHandlesDoNotMix) {
  // Checked while compiling: a conversion either way would let a behaviour's index be looked up
  // among the objects without any error.
  static_assert(!std::is_convertible_v<ObjectHandle, BehaviourHandle>);
  static_assert(!std::is_convertible_v<BehaviourHandle, ObjectHandle>);
  TestWorld tw(RegisterTestTypes);
  GameObject& a = tw->CreateObject("A");
  GameObject& b = tw->CreateObject("B");
  Recorder* r = b.AddComponent<Recorder>();
  // A was made before B and r is the first behaviour, so r's index equals A's and not B's. Without
  // this overlap the checks below could pass even if the two kinds were mixed up.
  ASSERT_EQ(r->handle().index, b.handle().index - 1) << "the fixture relies on overlapping slot indices";
  Ref<Recorder> ref(r);
  EXPECT_EQ(ref.object(), &b) << "not A, whose object slot the behaviour's index names";
  EXPECT_EQ(ref.behaviour(), r);
  // The reference holds a behaviour handle only. Its object is found through the behaviour, not
  // through a stored object handle.
  EXPECT_FALSE(ref.objectHandle());
  Ref<GameObject> objectRef(a);
  EXPECT_EQ(objectRef.behaviour(), nullptr);
  EXPECT_EQ(objectRef.object(), &a);
}

// A freed object's memory is handed to the next object made: that one must
// start as new, and references to the old one must not reach it.
TEST(World, AnObjectMadeWhereADestroyedOneWasStartsNew) {
  TestWorld tw(RegisterTestTypes);
  GameObject& old = tw->CreateObject("A rather long name for an old object");
  old.SetTag("Enemy");
  old.SetLayer(5);
  old.transform().SetLocalPosition(Vec3(1, 2, 3));
  old.transform().SetLocalScale(Vec3(4));
  tw->CreateObject("Child", &old.transform());
  old.AddComponent<Recorder>();
  old.SetActive(false);
  Ref<GameObject> oldRef(old);
  // Handle and version are copied now, because after the destroying frame the reference may name
  // memory that belongs to another object.
  const ObjectHandle oldHandle = old.handle();
  const uint32_t oldVersion = old.transform().version();
  tw->Destroy(old);
  // The frame lets the destruction finish, so that the slot is free before new objects are made.
  tw.Frames(1);
  ASSERT_EQ(oldRef.get(), nullptr);

  // The old object and its child free two slots, so two objects are made and either of them may
  // get the old one's.
  GameObject* made[2] = {&tw->CreateObject("B"), &tw->CreateObject("C")};
  bool reused = false;
  for (GameObject* o : made) {
    SCOPED_TRACE(o->name());
    reused |= o->handle().index == oldHandle.index;
    EXPECT_EQ(o->tag(), "Untagged");
    EXPECT_TRUE(o->CompareTag("Untagged"));
    EXPECT_EQ(o->layer(), 0);
    EXPECT_TRUE(o->activeSelf());
    EXPECT_TRUE(o->activeInHierarchy());
    EXPECT_FALSE(o->destroyed());
    EXPECT_TRUE(o->behaviours().empty());
    EXPECT_EQ(o->transform().childCount(), 0);
    EXPECT_EQ(o->transform().parent(), nullptr);
    EXPECT_EQ(o->transform().position(), Vec3(0));
    EXPECT_EQ(o->transform().lossyScale(), Vec3(1));
    EXPECT_EQ(o->GetComponent<Recorder>(), nullptr);
    if (o->handle().index == oldHandle.index) {
      // Code that remembers a version to notice changes would otherwise take the new transform for
      // the old one, unchanged.
      EXPECT_NE(o->transform().version(), oldVersion);
    }
  }
  EXPECT_TRUE(reused) << "the fixture relies on a freed index being given out again";
  EXPECT_EQ(oldRef.get(), nullptr) << "the old handle names no new object";
  EXPECT_EQ(tw->ResolveObject(oldHandle), nullptr);
  EXPECT_EQ(tw->Find("Child"), nullptr);
}

TEST(World, RandomRangesHaveTheirBounds) {
  Random r(5);
  bool sawMax = false;
  for (int i = 0; i < 20000; ++i) {
    int v = r.Range(0, 4);
    ASSERT_GE(v, 0);
    ASSERT_LT(v, 4) << "integer ranges exclude max";
    float f = r.Range(1.f, 2.f);
    ASSERT_GE(f, 1.f);
    ASSERT_LE(f, 2.f);
    sawMax |= r.Value() == 1.f;
  }
  // An empty or reversed integer range gives its first argument, so Range(5, 2) is 5.
  EXPECT_EQ(r.Range(3, 3), 3);
  EXPECT_EQ(r.Range(5, 2), 5);
  (void)sawMax;
}

TEST(World, TimeAdvancesFromTheLoopOnly) {
  TestWorld tw;
  tw->time().timeScale = 0.5f;
  // Sixty frames are one second of unscaled time, and a timeScale of 0.5 makes half a second of
  // that.
  tw.Frames(60);
  EXPECT_NEAR(tw->time().time, 0.5, 1e-6);
  EXPECT_NEAR(tw->time().unscaledTime, 1.0, 1e-6);
  EXPECT_EQ(tw->time().frameCount, 60);
  // A long hitch is capped.
  tw->time().timeScale = 1;
  // The clock already stands at 0.5 here, so the cap is checked on the difference.
  double before = tw->time().time;
  tw->Step(5.f);
  EXPECT_NEAR(tw->time().time - before, tw->time().maximumDeltaTime, 1e-6);
}

TEST(World, FocusChangesReachHandlersInsideTheNextFrame) {
  TestWorld tw;
  std::vector<std::string> heard;
  int key = 0;
  tw->focusChanged.Add(&key, [&](bool focused) {
    heard.push_back(std::string(focused ? "back" : "lost") + "@" + std::to_string(tw->time().frameCount));
  });
  tw.Frames(2);
  tw->SetFocused(false);
  EXPECT_TRUE(heard.empty()) << "not outside a frame";
  // The state itself changes at once; only the handlers wait for the frame.
  EXPECT_FALSE(tw->focused());
  tw->SetFocused(false);  // no change
  tw.Frames(1);
  tw->SetFocused(true);
  tw->SetFocused(false);
  tw->SetFocused(true);  // lost and back again between two frames
  tw.Frames(1);
  tw.Frames(1);
  // The second loss was already told in frame 3, yet the three calls before frame 4 are heard as
  // one loss and one return. The fifth frame adds nothing, so no change is left over.
  EXPECT_EQ(heard, (std::vector<std::string>{"lost@3", "lost@4", "back@4"}));
  EXPECT_TRUE(tw->focused());
}

TEST(World, FixedStepsFollowTheAccumulator) {
  class Counter : public Behaviour {
    WYRM_BEHAVIOUR(Counter, Behaviour)
   public:
    int fixed = 0;
    void FixedUpdate() override { ++fixed; }
  };
  TestWorld tw;
  auto* c = tw->CreateObject("c").AddComponent<Counter>();
  tw.Frames(60);  // 1 s at 0.02 s per step
  // A frame brings about 0.0167 s, less than a step of 0.02 s, so some frames run no step and the
  // rest must carry over. Dropping it would give no steps at all instead of 50.
  EXPECT_EQ(c->fixed, 50);
}

TEST(World, PersistentAreaOutlivesSceneLoads) {
  struct Counters {
    int n = 0;
  };
  TestWorld tw(RegisterTestTypes);
  // The list must be loaded first, since the scenes below are asked for by their index.
  ASSERT_TRUE(tw->scenes().LoadBuildList("build.json").ok());
  ASSERT_TRUE(tw->scenes().LoadScene(1).ok());
  tw->Persistent<Counters>().n = 5;
  ASSERT_TRUE(tw->scenes().LoadScene(0).ok());
  EXPECT_EQ(tw->Persistent<Counters>().n, 5);
}

TEST(World, ASteadyFrameOfASmallSceneAllocatesNothing) {
  class Ticker : public Behaviour {
    WYRM_BEHAVIOUR(Ticker, Behaviour)
   public:
    float t = 0;
    // The routine, Update and FixedUpdate together put waits, transform changes and fixed steps
    // into the measured frames.
    void Start() override { StartRoutine(Loop()); }
    void Update() override { transform().Rotate({0, 10 * time().deltaTime, 0}); }
    void FixedUpdate() override { t += time().deltaTime; }
    Routine Loop() {
      for (;;) {
        co_await WaitSeconds(0.1f);
        co_await NextFrame();
      }
    }
  };
  TestWorld tw;
  for (int i = 0; i < 50; ++i) {
    GameObject& o = tw->CreateObject("o");
    o.AddComponent<Ticker>();
    tw->CreateObject("child", &o.transform());
  }
  tw.Frames(30);  // warm up
  // The warm-up lasts half a second, long enough for every routine to pass both of its waits
  // several times before the count starts.
  size_t n = CountAllocations([&] { tw.Frames(60); });
  EXPECT_EQ(n, 0u);
}

TEST(World, ObjectsMadeAndFreedOverAndOverDoNotCreepTheHeapUp) {
  // Each round makes the same 81 objects, one of them a parent of 40, but
  // the parent lands in another freed slot each time.
  TestWorld tw(RegisterTestTypes);
  // The argument is the number of leaves made ahead of the parent. With 5 it makes 5 leaves, the
  // parent, 40 children and then 35 leaves, so the total stays at 81.
  auto round = [&](int before) {
    std::vector<GameObject*> made;
    for (int i = 0; i < before; ++i) made.push_back(&tw->CreateObject("leaf"));
    GameObject& parent = tw->CreateObject("parent");
    for (int i = 0; i < 40; ++i) tw->CreateObject("child", &parent.transform()).AddComponent<Wanderer>();
    for (int i = before; i < 40; ++i) made.push_back(&tw->CreateObject("leaf"));
    for (GameObject* o : made) tw->Destroy(*o);
    // The children are not destroyed one by one; they go with their parent, as the final object
    // count of zero confirms.
    tw->Destroy(parent);
    tw.Frames(1);
  };
  for (int r = 0; r < 3; ++r) round(r);
  // Three rounds let the pools reach their size, so only later growth counts.
  const size_t settled = HeapBytesInUse();
  for (int r = 3; r < 40; ++r) round(r);
  // Subtracted as signed numbers, so a heap that shrank gives a negative result and not a huge
  // one.
  const auto grown = static_cast<long>(HeapBytesInUse()) - static_cast<long>(settled);
  // Over 37 rounds the limit allows about 55 bytes a round, less than one byte for each object
  // made.
  EXPECT_LT(grown, 2048) << "bytes still held after 37 more rounds of the same objects";
  EXPECT_EQ(tw->objectCount(), 0u);
}

TEST(World, TheAllocationCounterSeesTheWholeMallocFamily) {
  // Libraries allocate through the C functions, not operator new.
  void* volatile keep = nullptr;
  EXPECT_EQ(CountAllocations([&] { keep = std::malloc(24); }), 1u);
  // Growing a block counts as one allocation, just like a fresh one.
  EXPECT_EQ(CountAllocations([&] { keep = std::realloc(keep, 4096); }), 1u);
  std::free(keep);
  EXPECT_EQ(CountAllocations([&] { keep = std::calloc(3, 8); }), 1u);
  std::free(keep);
#if !defined(__SANITIZE_THREAD__)
  // The thread sanitizer's runtime calls no hook for aligned_alloc.
  EXPECT_EQ(CountAllocations([&] { keep = std::aligned_alloc(64, 128); }), 1u);
  std::free(keep);
#endif
  // Kept where the optimiser cannot see it go, or it may drop a new/delete pair.
  std::vector<int>* volatile vector = nullptr;
  // One allocation is the vector object itself, the other its buffer for three ints.
  EXPECT_EQ(CountAllocations([&] { vector = new std::vector<int>(3); }), 2u) << "operator new counts too";
  delete vector;
}

}  // namespace
}  // namespace wyrm::test
