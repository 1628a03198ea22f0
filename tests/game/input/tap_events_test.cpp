/*
 * Checks the order, frame and number of tap events by recording them as text. The fixture loads
 * the game scene, and a listener behaviour subscribed to the tap events appends the frame number
 * and event name to a list held by the fixture. Each test queues presses and releases, steps
 * frames so the input manager raises the events, then compares the list or the handler counts.
 * Queued input has no effect until a frame runs, so expected frame numbers are worked out before
 * stepping.
 */
#include <gtest/gtest.h>

#include "game/flow/level_manager.h"
#include "game/input/input_manager.h"
#include "tests/game/flow/game_fixture.h"

namespace wyrm::test {
namespace {

using game::InputManager;
using game::TapEvents;

// Writes what it hears, with the frame number.
class Ear : public Behaviour {
  WYRM_BEHAVIOUR(Ear, Behaviour)
 public:
  // Must be set before any event reaches this object, since Note writes through it unchecked.
  std::vector<std::string>* out = nullptr;
  void Note(const char* what) { out->push_back(std::to_string(world().time().frameCount) + " " + what); }
  void Clicked() { Note("Clicked"); }
  void Hold() { Note("Hold"); }
  void Up() { Note("Up"); }
  void Initial() { Note("Initial"); }
  // Grows the handler list while that list is being called; every call adds one more Clicked
  // handler.
  void AddsAnother() {
    Note("AddsAnother");
    InputManager::Events(world()).Clicked.Add(this, &Ear::Clicked);
  }
};

struct Taps : Game {
  std::vector<std::string> heard;
  bool loaded = false;
  // A constructor can't end a test with a fatal assertion, so the outcome is kept in loaded, which
  // each test asserts before using the manager.
  Taps() {
    Load(1);
    loaded = InputManager::instance(world()) != nullptr;
  }
  TapEvents& events() { return InputManager::Events(world()); }
  // With all false the ear hears nothing until the test subscribes the handlers it needs.
  Ear* Listen(bool all = true) {
    Ear* e = world().CreateObject("Ear").AddComponent<Ear>();
    e->out = &heard;
    if (all) {
      events().Clicked.Add(e, &Ear::Clicked);
      events().ClickHold.Add(e, &Ear::Hold);
      events().ClickedUp.Add(e, &Ear::Up);
      events().InitialClick.Add(e, &Ear::Initial);
    }
    return e;
  }
  // Counts from the last frame run: at frame 10, an offset of 1 gives "11", the next frame to be
  // stepped.
  std::string Frame(int offset) { return std::to_string(world().time().frameCount + offset); }
};

TEST(TapEvents, AOneFramePressIsClickAndHoldThenReleaseInALaterFrame) {
  Taps t;
  ASSERT_TRUE(t.loaded);
  t.Listen();
  const std::string down = t.Frame(1), up = t.Frame(2);
  t.Press();
  t.Release();  // in the same frame: the release waits for the next one
  t.tw.Frames(3);
  EXPECT_EQ(t.heard, (std::vector<std::string>{down + " Initial", down + " Clicked", down + " Hold", up + " Up"}));
}

// The hold is read from the button's held state every frame, not from its
// press: N frames held give N holds, one per frame, and none after the up.
TEST(TapEvents, EveryHeldFrameGivesOneHold) {
  Taps t;
  ASSERT_TRUE(t.loaded);
  t.Listen();
  for (int held : {1, 2, 7, 30}) {
    SCOPED_TRACE(held);
    t.heard.clear();
    // With frame 10 just run and two frames held, first is 11: holds come at 11 and 12, and the up
    // at 13.
    const int64_t first = t.world().time().frameCount + 1;
    t.Press();
    t.tw.Frames(held);
    t.Release();
    t.tw.Frames(3);
    std::vector<std::string> holds;
    for (const std::string& h : t.heard)
      if (h.ends_with(" Hold")) holds.push_back(h);
    std::vector<std::string> want;
    for (int64_t f = first; f < first + held; ++f) want.push_back(std::to_string(f) + " Hold");
    EXPECT_EQ(holds, want);
    EXPECT_EQ(t.heard.back(), std::to_string(first + held) + " Up");
  }
}

TEST(TapEvents, TheFirstPressRelaysInitialClickOnceBeforeTheOtherClickHandlers) {
  Taps t;
  ASSERT_TRUE(t.loaded);
  t.Listen();
  for (int press = 0; press < 2; ++press) {
    t.Press();
    t.tw.Frames(1);
    t.Release();
    t.tw.Frames(1);
  }
  int initial = 0, clicked = 0;
  for (auto& h : t.heard) {
    initial += h.ends_with("Initial");
    clicked += h.ends_with("Clicked");
  }
  EXPECT_EQ(initial, 1);
  EXPECT_EQ(clicked, 2);
  ASSERT_FALSE(t.heard.empty());
  EXPECT_TRUE(t.heard[0].ends_with("Initial"));
  // The relay is gone: unsubscribing again does nothing.
  const size_t handlers = t.events().Clicked.size();
  InputManager::instance(t.world())->Unsubscribe();
  EXPECT_EQ(t.events().Clicked.size(), handlers);
}

TEST(TapEvents, AHandlerAddedDuringAPressRunsFromTheNextPress) {
  Taps t;
  ASSERT_TRUE(t.loaded);
  Ear* e = t.Listen(false);
  t.events().Clicked.Add(e, &Ear::AddsAnother);
  t.Press();
  t.tw.Frames(1);
  EXPECT_EQ(t.heard.size(), 1u);
  t.Release();
  t.tw.Frames(1);
  t.Press();
  t.tw.Frames(1);
  // One entry from the first press and two from the second: AddsAnother, then the Clicked added by
  // the first. The handler added during the second press has not run yet.
  ASSERT_EQ(t.heard.size(), 3u);
  EXPECT_TRUE(t.heard[1].ends_with("AddsAnother"));
  EXPECT_TRUE(t.heard[2].ends_with("Clicked"));
}

TEST(TapEvents, LockingWhileHeldSuppressesTheRestOfTheHoldAndTheRelease) {
  Taps t;
  ASSERT_TRUE(t.loaded);
  t.Listen();
  t.Press();
  t.tw.Frames(2);
  // Four entries by now: Initial, Clicked and two Holds.
  const size_t before = t.heard.size();
  InputManager::instance(t.world())->isUserInputLocked = true;
  t.tw.Frames(2);
  t.Release();
  t.tw.Frames(2);
  EXPECT_EQ(t.heard.size(), before);
}

TEST(TapEvents, AHandlerOfADestroyedObjectIsNeverCalled) {
  Taps t;
  ASSERT_TRUE(t.loaded);
  Ear* e = t.Listen();
  const size_t holds = t.events().ClickHold.size();
  t.world().Destroy(e->gameObject());
  t.Press();
  t.tw.Frames(2);
  EXPECT_TRUE(t.heard.empty());
  // The count taken earlier included this ear's handler, so exactly one goes and the others stay.
  EXPECT_EQ(t.events().ClickHold.size(), holds - 1);
}

// The events outlive the scene; the reload removes the old scene's handlers
// and the new manager subscribes a fresh relay.
TEST(TapEvents, AfterAReloadTheNewManagerRelaysTheFirstPressAgain) {
  Taps t;
  ASSERT_TRUE(t.loaded);
  Ear* e = t.Listen(false);
  // Keeps the ear and its InitialClick handler through the reload, so one listener hears both
  // managers' relays.
  t.world().DontDestroyOnLoad(e->gameObject());
  t.events().InitialClick.Add(e, &Ear::Initial);
  t.Press();
  t.tw.Frames(1);
  t.Release();
  t.tw.Frames(1);
  const size_t clickedBefore = t.events().Clicked.size();  // the UI's handler, no relay
  game::LevelManager::instance(t.world())->ReLoadScene();
  ASSERT_TRUE(t.FramesUntilLoaded());
  EXPECT_EQ(t.events().Clicked.size(), clickedBefore + 1) << "new relay; the old UI handler replaced by the new one";
  t.Press();
  t.tw.Frames(1);
  int initial = 0;
  for (auto& h : t.heard) initial += h.ends_with("Initial");
  // One from before the reload and one from after it.
  EXPECT_EQ(initial, 2);
}

}  // namespace
}  // namespace wyrm::test
