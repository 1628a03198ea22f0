#include <gtest/gtest.h>

#include "engine/scene/event.h"
#include "tests/support/alloc_counter.h"
#include "tests/engine/scene/test_types.h"
#include "tests/support/test_world.h"

namespace wyrm::test {
namespace {

class Listener : public Behaviour {
  WYRM_BEHAVIOUR(Listener, Behaviour)
 public:
  std::vector<std::string>* out = nullptr;
  Event<>* event = nullptr;
  void A() { out->push_back(gameObject().name() + ".A"); }
  void B() { out->push_back(gameObject().name() + ".B"); }
  void AddsB() {
    out->push_back(gameObject().name() + ".AddsB");
    event->Add(this, &Listener::B);
  }
  void RemovesA() {
    out->push_back(gameObject().name() + ".RemovesA");
    event->Remove(this, &Listener::A);
  }
};

struct Fixture {
  TestWorld tw;
  Event<> event;
  std::vector<std::string> out;
  Listener* Make(const char* name) {
    auto* l = tw->CreateObject(name).AddComponent<Listener>();
    l->out = &out;
    l->event = &event;
    return l;
  }
};

TEST(Events, HandlersRunInOrderWithDuplicates) {
  Fixture f;
  Listener* x = f.Make("x");
  Listener* y = f.Make("y");
  f.event.Add(x, &Listener::A);
  f.event.Add(y, &Listener::A);
  f.event.Add(x, &Listener::A);
  f.event.Raise();
  EXPECT_EQ(f.out, (std::vector<std::string>{"x.A", "y.A", "x.A"}));
  EXPECT_EQ(f.event.size(), 3u);
}

TEST(Events, RemoveTakesTheMostRecentEqualHandler) {
  Fixture f;
  Listener* x = f.Make("x");
  f.event.Add(x, &Listener::A);
  f.event.Add(x, &Listener::B);
  f.event.Add(x, &Listener::A);
  f.event.Remove(x, &Listener::A);
  f.event.Raise();
  EXPECT_EQ(f.out, (std::vector<std::string>{"x.A", "x.B"}));
  // Removing what is not there does nothing.
  f.event.Remove(f.Make("z"), &Listener::A);
  EXPECT_EQ(f.event.size(), 2u);
}

TEST(Events, ARaiseRunsTheListAsItWasWhenItBegan) {
  Fixture f;
  Listener* x = f.Make("x");
  f.event.Add(x, &Listener::AddsB);
  f.event.Add(x, &Listener::RemovesA);
  f.event.Add(x, &Listener::A);
  f.event.Raise();
  // B added during the raise is not called in it; A removed during it still is.
  EXPECT_EQ(f.out, (std::vector<std::string>{"x.AddsB", "x.RemovesA", "x.A"}));
  f.out.clear();
  f.event.Raise();
  EXPECT_EQ(f.out, (std::vector<std::string>{"x.AddsB", "x.RemovesA", "x.B"}));
}

TEST(Events, ADestroyedOwnersHandlerIsNeverCalled) {
  Fixture f;
  Listener* x = f.Make("x");
  Listener* y = f.Make("y");
  f.event.Add(x, &Listener::A);
  f.event.Add(y, &Listener::A);
  f.tw->Destroy(x->gameObject());
  f.event.Raise();  // same frame: x counts as absent already
  f.tw.Frames(1);   // x's memory is freed now
  f.event.Raise();
  EXPECT_EQ(f.out, (std::vector<std::string>{"y.A", "y.A"}));
  EXPECT_EQ(f.event.size(), 1u);
}

TEST(Events, RaisingAllocatesNothingWhileHandlersStay) {
  Fixture f;
  Listener* x = f.Make("x");
  f.out.reserve(64);
  f.event.Add(x, &Listener::A);
  f.event.Add(x, &Listener::A);
  size_t n = CountAllocations([&] {
    for (int i = 0; i < 10; ++i) {
      f.event.Raise();
      f.out.clear();
    }
  });
  EXPECT_EQ(n, 0u);
}

// Behaviours subscribe as they are enabled mid-level: once the list has
// been that long, adding and removing member handlers leaves the heap alone.
TEST(Events, AddingAndRemovingMemberHandlersAllocatesNothingOnceWarm) {
  Fixture f;
  Listener* x = f.Make("x");
  Listener* y = f.Make("y");
  f.out.reserve(64);
  auto round = [&] {
    f.event.Add(x, &Listener::A);
    f.event.Add(y, &Listener::B);
    f.event.Raise();
    f.event.Remove(x, &Listener::A);
    f.event.Raise();
    f.event.Remove(y, &Listener::B);
    f.out.clear();
  };
  round();
  EXPECT_EQ(CountAllocations(round), 0u);
  round();
  EXPECT_TRUE(f.out.empty());
  f.event.Add(x, &Listener::A);
  f.event.Raise();
  EXPECT_EQ(f.out, (std::vector<std::string>{"x.A"})) << "the in-place list still calls what it holds";
}

// A relay takes itself off in the first raise of every level; after the
// first time, the copy that raise needs reuses a list and the heap stays.
TEST(Events, AHandlerRemovedDuringARaiseAllocatesOnlyTheFirstTime) {
  Fixture f;
  Listener* x = f.Make("x");
  Listener* y = f.Make("y");
  f.out.reserve(64);
  auto level = [&] {
    f.event.Add(x, &Listener::RemovesA);
    f.event.Add(x, &Listener::A);
    f.event.Add(y, &Listener::B);
    f.event.Raise();  // removes x.A while the raise holds the list
    f.event.Raise();
    f.event.Remove(x, &Listener::RemovesA);
    f.event.Remove(y, &Listener::B);
  };
  level();
  f.out.clear();
  EXPECT_EQ(CountAllocations(level), 0u);
  EXPECT_EQ(f.out, (std::vector<std::string>{"x.RemovesA", "x.A", "y.B", "x.RemovesA", "y.B"}))
      << "the raise still runs the list as it began; the next one without A";
  EXPECT_EQ(f.event.size(), 0u);
}

TEST(Events, FreeHandlersByKey) {
  Event<int> e;
  int sum = 0;
  int keyA, keyB;
  e.Add(&keyA, [&](int v) { sum += v; });
  e.Add(&keyB, [&](int v) { sum += 10 * v; });
  e.Raise(2);
  e.Remove(&keyA);
  e.Raise(1);
  EXPECT_EQ(sum, 2 + 20 + 10);
}

}  // namespace
}  // namespace wyrm::test
