/*
 * Drives the input system with scripted, pushed and recorded events and checks what game code
 * reads back. Events wait until a Poll, which advances one frame and settles the buttons, axes and
 * pointer for it, so the tests poll first and read after. Most go through a harness that owns the
 * log, the input and a script. Button histories are written as one letter per frame, which makes
 * the timing of presses and releases visible as a string. The rest covers pointer jumps, screen
 * sizes, settings and replay.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/input/input.h"
#include "engine/input/replay.h"

namespace wyrm {
namespace {

constexpr InputName kFire1{"Fire1"};
constexpr InputName kMouseX{"Mouse X"};
constexpr InputName kMouseY{"Mouse Y"};

// The log is declared before the input because the input is built from it. The script belongs to
// the input once SetSource has taken it; the raw pointer kept here is for scheduling events and
// lasts only as long as that source stays in place.
struct Harness {
  Log log;
  Input input{log};
  InputScript* script = nullptr;
  Harness() {
    log.SetEcho(false);
    // Capture keeps the messages so that a test can count them with CountCaptured.
    log.SetCapture(true);
    auto s = std::make_unique<InputScript>();
    script = s.get();
    input.SetSource(std::move(s));
  }
  // One letter per frame: D = down (and held), H = held, U = up, . = nothing.
  std::string Run(int frames, InputName button = kFire1, float dt = 1.f / 60.f) {
    std::string out;
    for (int i = 0; i < frames; ++i) {
      // Each poll is one frame, so the first letter is frame 0. All three states are read after
      // the same poll and must agree with each other.
      input.Poll(dt);
      bool d = input.GetButtonDown(button), h = input.GetButton(button), u = input.GetButtonUp(button);
      EXPECT_FALSE(d && !h) << "a down frame must count as held (frame " << i << ")";
      EXPECT_FALSE(u && h) << "an up frame must not count as held (frame " << i << ")";
      // Down is tested before held because a down frame is also a held one; the other way round no
      // D would ever appear.
      out += d ? 'D' : h ? 'H' : u ? 'U' : '.';
    }
    return out;
  }
};

TEST(InputButtons, ScriptedPressesGiveDownHeldUpInTheirFrames) {
  struct Case {
    const char* name;
    std::function<void(InputScript&)> script;
    std::string expected;
  };
  // A button changes state at most once a frame, and what does not fit moves to later frames.
  // Press, release and press all at frame 1 become down at 1, up at 2 and down at 3; the release
  // at 4 then follows on time.
  const std::vector<Case> cases = {
      {"press at 2, release at 5",
       [](InputScript& s) { s.Press(At::Frame(2)).Release(At::Frame(5)); }, "..DHHU.."},
      {"press and release in the same frame still hold for one frame",
       [](InputScript& s) { s.Press(At::Frame(1)).Release(At::Frame(1)); }, ".DU....."},
      {"a press, release and press together spread over three frames",
       [](InputScript& s) { s.Press(At::Frame(1)).Release(At::Frame(1)).Press(At::Frame(1)).Release(At::Frame(4)); },
       ".DUDU..."},
      {"primary touch is Fire1",
       [](InputScript& s) { s.Tap(At::Frame(0), At::Frame(3), Vec2(10, 10), Control::Touch); }, "DHHU...."},
      {"mouse and touch overlapping make one press",
       [](InputScript& s) {
         // Fire1 answers to both controls and stays held while either is down. The touch at 2
         // makes no second down, and letting go of the mouse at 3 makes no up; that comes at 5
         // with the last release.
         s.Press(At::Frame(1), Control::MouseLeft).Press(At::Frame(2), Control::Touch);
         s.Release(At::Frame(3), Control::MouseLeft).Release(At::Frame(5), Control::Touch);
       },
       ".DHHHU.."},
      {"a second press of a held control changes nothing",
       [](InputScript& s) { s.Press(At::Frame(1)).Press(At::Frame(2)).Release(At::Frame(3)); }, ".DHU...."},
      {"the right button is not Fire1",
       [](InputScript& s) { s.Press(At::Frame(1), Control::MouseRight).Release(At::Frame(3), Control::MouseRight); },
       "........"},
  };
  for (const Case& c : cases) {
    // A new harness for each case, so the frame count and held controls start afresh.
    Harness h;
    c.script(*h.script);
    EXPECT_EQ(h.Run(8), c.expected) << c.name;
  }
}

TEST(InputButtons, SecondsOnTheTimelineLandInTheFirstFrameStartingAtOrAfterThem) {
  // Frames of 0.1 s start at 0, 0.1, 0.2, ...; 0.25 s lands in the frame
  // starting at 0.3 (frame 3) and 0.6 s in frame 6 despite rounding.
  Harness h;
  h.script->Press(At::Seconds(0.25)).Release(At::Seconds(0.6));
  EXPECT_EQ(h.Run(8, kFire1, 0.1f), "...DHHU.");
}

TEST(InputButtons, KeysAndOtherVirtualButtons) {
  Harness h;
  h.script->Press(At::Frame(1), Control::Escape).Release(At::Frame(2), Control::Escape);
  // This poll is frame 0, before the press at frame 1, so the key still reads as up.
  h.input.Poll(0.016f);
  EXPECT_FALSE(h.input.GetKey(Control::Escape));
  h.input.Poll(0.016f);
  EXPECT_TRUE(h.input.GetKey(Control::Escape));
  EXPECT_TRUE(h.input.GetKeyDown(Control::Escape));
  EXPECT_TRUE(h.input.GetButtonDown("Cancel"));
  h.input.Poll(0.016f);
  EXPECT_TRUE(h.input.GetKeyUp(Control::Escape));
  EXPECT_FALSE(h.input.GetKey(Control::Escape));
  EXPECT_FALSE(h.input.GetKey(static_cast<Control>(200))) << "an out-of-range control reads as up";
}

TEST(InputButtons, UnknownNamesReadAsReleasedAndAreReportedOnce) {
  Harness h;
  // Fire1 is held throughout, so the misspelt names below read as released while the real button
  // is down.
  h.script->Press(At::Frame(0));
  for (int i = 0; i < 5; ++i) {
    h.input.Poll(0.016f);
    EXPECT_FALSE(h.input.GetButton("Fire 1"));
    EXPECT_FALSE(h.input.GetButtonDown("Fire 1"));
    EXPECT_EQ(h.input.GetAxis("MouseX"), 0.f);
  }
  // Ten button queries over five frames leave one message.
  EXPECT_EQ(h.log.CountCaptured("unknown button 'Fire 1'"), 1);
  EXPECT_EQ(h.log.CountCaptured("unknown axis 'MouseX'"), 1);
  EXPECT_EQ(h.log.CountCaptured("known: Fire1"), 1) << "the message lists the buttons that exist";
  EXPECT_TRUE(h.input.GetButton(kFire1));
}

TEST(InputAxes, DragMovesMouseAxesByDeltaTimesSensitivity) {
  Harness h;
  // 4 frames from (100,100) to (140,80): 10 px right and 5 px down per frame.
  h.script->Drag(At::Frame(1), At::Frame(5), Vec2(100, 100), Vec2(140, 80));
  std::vector<Vec2> axes;
  std::string buttons;
  for (int i = 0; i < 7; ++i) {
    h.input.Poll(1.f / 60.f);
    axes.push_back(Vec2(h.input.GetAxis(kMouseX), h.input.GetAxis(kMouseY)));
    buttons += h.input.GetButtonDown(kFire1) ? 'D' : h.input.GetButton(kFire1) ? 'H' : h.input.GetButtonUp(kFire1) ? 'U' : '.';
  }
  EXPECT_EQ(buttons, ".DHHHU.");
  // Each step is 10 pixels right and 5 down, and a pixel is worth 0.1, hence 1 and -0.5. Frame 1
  // only presses at the start point. Frame 5 carries both the last step and the release, so motion
  // is still reported on the up frame.
  const std::vector<Vec2> expected = {{0, 0}, {0, 0}, {1, -0.5f}, {1, -0.5f}, {1, -0.5f}, {1, -0.5f}, {0, 0}};
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_NEAR(axes[i].x, expected[i].x, 1e-5f) << "frame " << i;
    EXPECT_NEAR(axes[i].y, expected[i].y, 1e-5f) << "frame " << i;
  }
  EXPECT_EQ(h.input.pointerPosition(), Vec2(140, 80));
}

TEST(InputPointer, ANewScreenSizeIsAnnouncedOnceInThePollThatAppliesIt) {
  Harness h;
  std::vector<Vec2> seen;
  int owner = 0;
  h.input.screenChanged.Add(&owner, [&](Vec2 s) { seen.push_back(s); });
  h.script->ScreenSize(At::Frame(1), Vec2(720, 1280)).ScreenSize(At::Frame(2), Vec2(720, 1280));
  h.script->ScreenSize(At::Frame(3), Vec2(0, 1280)).ScreenSize(At::Frame(4), Vec2(1280, 720));
  std::vector<size_t> counts;
  for (int i = 0; i < 5; ++i) {
    h.input.Poll(1.f / 60.f);
    // Counting after each poll shows which frame made the announcement, not just how many there
    // were. Frame 2 repeats the size and frame 3 has a width of zero, so the count rises only at 1
    // and 4.
    counts.push_back(seen.size());
  }
  EXPECT_EQ(counts, (std::vector<size_t>{0, 1, 1, 1, 2})) << "the same size again and a bad one say nothing";
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], Vec2(720, 1280));
  EXPECT_EQ(seen[1], Vec2(1280, 720));
  EXPECT_EQ(h.input.screenSize(), Vec2(1280, 720));
}

TEST(InputAxes, JumpsAreNotMotion) {
  Harness h;
  h.script->MoveTo(At::Frame(0), Vec2(500, 500))  // first position ever: from nowhere
      .WarpTo(At::Frame(1), Vec2(10, 10))
      .MoveTo(At::Frame(2), Vec2(13, 14))
      .MoveTo(At::Frame(3), Vec2(std::nanf(""), 0));  // ignored
  std::vector<Vec2> deltas;
  for (int i = 0; i < 4; ++i) {
    h.input.Poll(0.016f);
    deltas.push_back(h.input.pointerDelta());
  }
  EXPECT_EQ(deltas[0], Vec2(0));
  EXPECT_EQ(deltas[1], Vec2(0));
  // Measured from the warp target: (13, 14) minus (10, 10). The warp itself moved the pointer but
  // gave no delta.
  EXPECT_EQ(deltas[2], Vec2(3, 4));
  EXPECT_EQ(deltas[3], Vec2(0));
  // The move with a NaN in it is dropped whole: its valid y of 0 does not reach the position
  // either.
  EXPECT_EQ(h.input.pointerPosition(), Vec2(13, 14));
}

TEST(InputPointer, TopLeftConversionFlipsYAndIsItsOwnInverse) {
  Harness h;
  // Pushed events are queued and take effect at the next poll, so the size is known when the
  // position is converted.
  h.input.Push(InputEvent::Screen(Vec2(800, 600)));
  h.input.Push(InputEvent::Warp(Vec2(30, 100)));
  h.input.Poll(0.016f);
  // y is measured from the other edge: 600 - 100 = 500.
  EXPECT_EQ(h.input.pointerPositionTopLeft(), Vec2(30, 500));
  EXPECT_EQ(FlipPointerY(FlipPointerY(Vec2(30, 100), h.input.screenSize()), h.input.screenSize()), Vec2(30, 100));
}

TEST(InputSettingsTest, ConfigureRefusesDuplicateAndEmptyNamesAndKeepsTheOldSettings) {
  Log log;
  log.SetEcho(false);
  Input input(log);
  InputSettings dup = DefaultInputSettings();
  // The defaults already have a button called Fire1, so this axis clashes with a button, not with
  // another axis.
  dup.axes.push_back({"Fire1", AxisSource::PointerX, 1.f});
  Status s = input.Configure(dup);
  ASSERT_FALSE(s.ok());
  EXPECT_NE(s.error().find("'Fire1' is declared twice"), std::string::npos) << s.error();
  InputSettings empty;
  empty.buttons.push_back({"", {Control::Space}});
  EXPECT_FALSE(input.Configure(empty).ok());
  // After two refusals the defaults still answer: a refused configuration must not be applied in
  // part.
  EXPECT_TRUE(input.HasButton("Fire1"));
  EXPECT_TRUE(input.HasAxis("Mouse Y"));

  InputSettings custom;
  custom.buttons.push_back({"Jump", {Control::Space}});
  custom.axes.push_back({"Look", AxisSource::PointerX, 2.f});
  ASSERT_TRUE(input.Configure(custom).ok());
  // Sets a starting point first, because a first move from no known position counts as no motion.
  // The move goes into a later poll, and its 5 pixels at sensitivity 2 give 10.
  input.Push(InputEvent::Warp(Vec2(0)));
  input.Push(InputEvent::Press(Control::Space));
  input.Poll(0.016f);
  input.Push(InputEvent::Move(Vec2(5, 0)));
  input.Poll(0.016f);
  EXPECT_TRUE(input.GetButton("Jump"));
  EXPECT_FLOAT_EQ(input.GetAxis("Look"), 10.f);
  // An accepted configuration replaces the old one and does not add to it.
  EXPECT_FALSE(input.HasButton("Fire1"));
}

TEST(InputSources, AnExclusiveSourceShutsOutPushedEvents) {
  Log log;
  log.SetEcho(false);
  Input input(log);
  auto rec = std::make_shared<InputRecording>();
  // Two recorded frames, each with its length and its events: nothing in the first, a left click
  // in the second.
  rec->frames = {{0.02f, {}}, {0.02f, {InputEvent::Press(Control::MouseLeft)}}};
  // Still waiting in the queue when the replay takes over, and it must not leak into the first
  // replayed frame.
  input.Push(InputEvent::Press(Control::Escape));  // before the replay starts
  input.SetSource(std::make_unique<ReplaySource>(rec, log));
  input.Push(InputEvent::Press(Control::MouseLeft));  // a live window's click during a replay
  input.Poll(0.02f);
  EXPECT_FALSE(input.GetButton(kFire1));
  EXPECT_FALSE(input.GetKey(Control::Escape));
  input.Poll(0.02f);
  // Down in this frame can come only from the recording. Had the pushed click got through, the
  // button would have gone down one poll earlier.
  EXPECT_TRUE(input.GetButtonDown(kFire1));
}

}  // namespace
}  // namespace wyrm
