/*
 * Checks that input survives a trip through a recording: what a live Input gave on each frame must
 * come back the same when the recording is played into another one. A recording is made between
 * StartRecording and StopRecording or filled in by hand, then goes through FormatRecording and
 * ParseRecording, or through a file. ReplaySource feeds the frames back, and the caller is
 * expected to step with the recorded time steps. The remaining tests pin down the text format
 * itself: its size, the leniency it allows and the errors it gives.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/input/input.h"
#include "engine/input/recording.h"
#include "engine/input/replay.h"

namespace wyrm {
namespace {

constexpr InputName kFire1{"Fire1"};
constexpr InputName kMouseX{"Mouse X"};

// Everything a behaviour can read in one frame.
struct Snapshot {
  bool down, held, up, escape;
  float mx, my;
  Vec2 pointer;
  // Compares the floats exactly, with no tolerance, so a replay that is only nearly right fails.
  bool operator==(const Snapshot&) const = default;
};

// The values are matched to Snapshot's members by position. Two swapped bools would still compile,
// so keep both lists in the same order.
Snapshot Take(const Input& in) {
  return {in.GetButtonDown(kFire1), in.GetButton(kFire1), in.GetButtonUp(kFire1), in.GetKey(Control::Escape),
          in.GetAxis(kMouseX),      in.GetAxis("Mouse Y"),  in.pointerPosition()};
}

std::unique_ptr<InputScript> BusyScript() {
  auto s = std::make_unique<InputScript>();
  // Thirds and sevenths have no finite decimal form, so these positions come back equal only if
  // the text carries enough digits. The last event is at frame 20, which leaves a quiet tail in a
  // run of 30 frames.
  s->ScreenSize(At::Frame(0), Vec2(720, 1280))
      .Drag(At::Frame(2), At::Frame(9), Vec2(100.5f, 200.25f), Vec2(333.3f, 77.7f))
      .Tap(At::Frame(12), At::Frame(12), Vec2(5, 6), Control::Touch)  // press and release together
      .Press(At::Frame(15), Control::Escape)
      .Release(At::Frame(18), Control::Escape)
      .MoveTo(At::Frame(20), Vec2(1.f / 3.f, 2.f / 7.f));
  return s;
}

// Varying time steps, as a windowed run has.
float StepOf(int frame) { return frame % 3 == 0 ? 1.f / 60.f : 0.0171f + 0.0001f * static_cast<float>(frame); }

TEST(InputRecordingTest, ARecordedRunReplaysToTheSameStateEveryFrame) {
  Log log;
  log.SetEcho(false);
  log.SetCapture(true);
  Input live(log);
  live.SetSource(BusyScript());
  live.StartRecording(77);
  std::vector<Snapshot> seen;
  // StepOf gives 1/60 on frames 0, 3, 6 and so on, and 0.0172 on frame 1, 0.0173 on frame 2.
  // Neighbouring frames always differ, so a time step stored against the wrong frame shows up.
  for (int i = 0; i < 30; ++i) {
    live.Poll(StepOf(i));
    // Taken after Poll, so entry i holds what frame i could read. The replay loop below samples at
    // the same point.
    seen.push_back(Take(live));
  }
  InputRecording rec = live.StopRecording();
  // The hash is supplied by the caller, not by the recorder. This one uses all 16 hex digits and
  // starts with a zero, so a truncated value would not compare equal.
  rec.finalHash = 0x0123456789abcdefull;

  // Through the text format and back.
  auto parsed = ParseRecording(FormatRecording(rec), "run.txt");
  ASSERT_TRUE(parsed.ok()) << parsed.error();
  // Nothing happens after frame 20, yet all 30 frames must return: the quiet tail is part of the
  // run's length.
  ASSERT_EQ(parsed->frames.size(), 30u);
  EXPECT_EQ(parsed->seed, 77u);
  EXPECT_EQ(parsed->finalHash, rec.finalHash);
  for (size_t i = 0; i < rec.frames.size(); ++i) {
    EXPECT_EQ(parsed->frames[i].dt, rec.frames[i].dt) << "time steps read back exactly, frame " << i;
    EXPECT_EQ(parsed->frames[i].events, rec.frames[i].events) << "frame " << i;
  }

  Input replayed(log);
  // This moves the frames out of parsed, so the checks on its contents have to come before it.
  auto replay = std::make_unique<ReplaySource>(std::make_shared<InputRecording>(std::move(parsed.value())), log);
  // SetSource takes ownership, so the plain pointer is fetched first. It is good for as long as
  // replayed keeps this source.
  ReplaySource* source = replay.get();
  replayed.SetSource(std::move(replay));
  for (int i = 0; i < 30; ++i) {
    ASSERT_FALSE(source->finished());
    // The recorded step is asked for first and then handed to Poll. Polling with another step is
    // what triggers the replay warning.
    float dt = source->NextDelta();
    EXPECT_EQ(dt, StepOf(i));
    replayed.Poll(dt);
    EXPECT_EQ(Take(replayed), seen[i]) << "frame " << i;
  }
  EXPECT_TRUE(source->finished());
  EXPECT_EQ(log.CountCaptured("replay"), 0) << "no warnings when stepped with the recorded time steps";
}

TEST(InputRecordingTest, RecordingStartsWithTheCurrentScreenAndPointer) {
  Log log;
  log.SetEcho(false);
  Input live(log);
  live.Push(InputEvent::Screen(Vec2(640, 480)));
  live.Push(InputEvent::Warp(Vec2(320, 240)));
  live.Poll(0.02f);
  // The screen size and the warp were polled before this point, so they are not events of the
  // recorded frame. Only the move to 330 is.
  live.StartRecording(1);
  live.Push(InputEvent::Move(Vec2(330, 240)));
  live.Poll(0.02f);
  InputRecording rec = live.StopRecording();

  Input fresh(log);
  // This Input is told nothing about the screen or pointer, so the values checked below have to
  // come from the recording.
  fresh.SetSource(std::make_unique<ReplaySource>(std::make_shared<InputRecording>(rec), log));
  fresh.Poll(0.02f);
  EXPECT_EQ(fresh.screenSize(), Vec2(640, 480));
  EXPECT_EQ(fresh.pointerPosition(), Vec2(330, 240));
  // The pointer goes from 320 to 330, and those 10 pixels read as 1 on the axis. Without the
  // recorded start at 320 the distance would be unknown.
  EXPECT_FLOAT_EQ(fresh.GetAxis(kMouseX), 1.f) << "the move is motion from the recorded start position";
}

TEST(InputRecordingTest, AReplayRunWithOtherTimeStepsWarnsOnce) {
  Log log;
  log.SetEcho(false);
  log.SetCapture(true);
  auto rec = std::make_shared<InputRecording>();
  rec->file = "r.txt";
  rec->frames.assign(5, RecordedFrame{0.02f, {}});
  ReplaySource source(rec, log);
  std::vector<InputEvent> out;
  // The source is polled directly, without an Input. All five frames disagree with their recorded
  // 0.02, so a warning per frame would be counted five times.
  for (int i = 0; i < 5; ++i) source.Poll(0.01f, out);
  EXPECT_EQ(log.CountCaptured("replay file 'r.txt': frame 0 runs with a time step of 0.01"), 1);
  // The shorter text matches any replay warning, so a count of 1 shows that frames 1 to 4 added
  // none.
  EXPECT_EQ(log.CountCaptured("replay file"), 1);
}

TEST(InputRecordingTest, QuietFramesTakeNoSpace) {
  InputRecording rec;
  rec.seed = 5;
  rec.frames.assign(1000, RecordedFrame{1.f / 60.f, {}});
  rec.frames[500].events.push_back(InputEvent::Press(Control::MouseLeft));
  std::string text = FormatRecording(rec);
  // A frame gets a line only when it has events or a new time step. Frame 500 repeats no dt
  // because the step is unchanged, and 'end 1000' alone accounts for the 499 quiet frames after
  // it.
  EXPECT_EQ(text, "wyrm-input 1\nseed 5\n0 dt=0.016666668\n500 +MouseLeft\nend 1000\n");
}

TEST(InputRecordingTest, MalformedFilesAreRefusedNamingFileAndLine) {
  struct Case {
    const char* name;
    std::string text;
    std::string expected;  // part of the error
  };
  const std::string head = "wyrm-input 1\nseed 3\n";
  const std::vector<Case> cases = {
      {"empty", "", "replay file 'bad.txt' line 1: empty file"},
      {"not a recording", "{\"json\": true}\n", "line 1: expected the header 'wyrm-input 1'"},
      {"future version", "wyrm-input 2\nseed 1\nend 0\n", "line 1: unsupported recording version '2'"},
      {"no seed", "wyrm-input 1\n0 dt=0.1\nend 1\n", "line 2: expected 'seed <number>'"},
      {"negative seed", "wyrm-input 1\nseed -4\nend 0\n", "line 2: expected 'seed <number>'"},
      {"cut short", head + "0 dt=0.1 +MouseLeft\n", "line 4: missing the 'end' line"},
      {"no time step", head + "0 +MouseLeft\nend 1\n", "line 3: the first frame line needs dt="},
      {"bad time step", head + "0 dt=fast\nend 1\n", "line 3: bad time step 'dt=fast'"},
      {"negative time step", head + "0 dt=-0.1\nend 1\n", "line 3: bad time step"},
      {"dt not first", head + "0 +Space dt=0.1\nend 1\n", "line 3: dt= must come first"},
      {"unknown control", head + "0 dt=0.1 +MouseLft\nend 1\n", "line 3: unknown control 'MouseLft'"},
      {"bad position", head + "0 dt=0.1 m:12\nend 1\n", "line 3: bad position 'm:12'"},
      {"nan position", head + "0 dt=0.1 w:nan,1\nend 1\n", "line 3: bad position"},
      {"zero screen", head + "0 dt=0.1 s:0,100\nend 1\n", "line 3: bad screen size"},
      {"unknown token", head + "0 dt=0.1 click\nend 1\n", "line 3: unknown token 'click'"},
      {"frames out of order", head + "5 dt=0.1\n3 +Space\nend 9\n", "line 4: frame 3 is not after frame 5"},
      {"repeated frame", head + "5 dt=0.1\n5 +Space\nend 9\n", "line 4: frame 5 is not after frame 5"},
      {"not a frame number", head + "x dt=0.1\nend 1\n", "line 3: expected a frame number or 'end'"},
      {"end before last frame", head + "5 dt=0.1\nend 3\n", "line 4: 'end 3' but frame 5 is listed"},
      {"bad hash", head + "0 dt=0.1\nend 1 hash=xyz\n", "line 4: bad hash 'hash=xyz'"},
      {"after end", head + "0 dt=0.1\nend 1\n2 +Space\n", "line 5: text after the 'end' line"},
      {"huge frame", head + "0 dt=0.1\n99999999999 +Space\nend 1\n", "line 4: frame number 99999999999 is implausibly large"},
  };
  for (const Case& c : cases) {
    auto r = ParseRecording(c.text, "bad.txt");
    // An accepted text has no error to read, so this stops the test instead of going on to the
    // next case.
    ASSERT_FALSE(r.ok()) << c.name;
    EXPECT_NE(r.error().find(c.expected), std::string::npos) << c.name << ": " << r.error();
    // Checked separately because only the first case has the file name in its expected text.
    EXPECT_NE(r.error().find("'bad.txt'"), std::string::npos) << c.name << ": " << r.error();
  }
}

TEST(InputRecordingTest, CommentsBlankLinesAndCrlfAreAccepted) {
  auto r = ParseRecording("# made by hand\r\nwyrm-input 1\r\n\r\nseed 9\r\n  2   dt=0.5  +Space \r\n# note\r\nend 4\r\n",
                          "hand.txt");
  ASSERT_TRUE(r.ok()) << r.error();
  // Only frame 2 is listed, but 'end 4' sets the length to 4. The step 0.5 is applied back to
  // frames 0 and 1 and carried on to frame 3.
  ASSERT_EQ(r->frames.size(), 4u);
  EXPECT_EQ(r->frames[0].dt, 0.5f) << "frames before the first line take its time step";
  EXPECT_EQ(r->frames[2].events, std::vector<InputEvent>{InputEvent::Press(Control::Space)});
  EXPECT_EQ(r->frames[3].dt, 0.5f);
  // The hash on the 'end' line is optional, and leaving it out gives no value, not zero.
  EXPECT_FALSE(r->finalHash.has_value());
}

TEST(InputRecordingTest, AnotherSeedIsAClearError) {
  auto r = ParseRecording("wyrm-input 1\n# c\nseed 42\nend 0\n", "seeded.txt");
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_TRUE(CheckRecordingSeed(*r, 42).ok());
  Status s = CheckRecordingSeed(*r, 7);
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error(), "replay file 'seeded.txt' line 3: recorded with seed 42, but this run uses seed 7");
}

TEST(InputRecordingTest, SaveAndLoadThroughAFile) {
  // The process id keeps test runs going on at the same time out of each other's folder.
  auto dir = std::filesystem::temp_directory_path() / ("wyrm_input_test_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  InputRecording rec;
  // Larger than 32 bits can hold, so a seed narrowed on the way would not match.
  rec.seed = 123456789012345ull;
  // Covers a fraction, a negative and a large coordinate, two events in one frame, and a time step
  // that first repeats and then changes.
  rec.frames = {{0.016f, {InputEvent::Warp(Vec2(1.5f, 2.5f)), InputEvent::Press(Control::Touch)}},
                {0.016f, {InputEvent::Move(Vec2(-3.25f, 1e6f))}},
                {0.033f, {InputEvent::Release(Control::Touch)}}};
  ASSERT_TRUE(SaveRecording(rec, dir / "r.txt").ok());
  // After a successful save no partial file may remain beside the finished one.
  EXPECT_FALSE(std::filesystem::exists(dir / "r.txt.part"));
  auto back = LoadRecording(dir / "r.txt");
  ASSERT_TRUE(back.ok()) << back.error();
  EXPECT_EQ(back->seed, rec.seed);
  ASSERT_EQ(back->frames.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(back->frames[i].dt, rec.frames[i].dt);
    EXPECT_EQ(back->frames[i].events, rec.frames[i].events);
  }
  auto missing = LoadRecording(dir / "nope.txt");
  ASSERT_FALSE(missing.ok());
  EXPECT_NE(missing.error().find("nope.txt': cannot be opened"), std::string::npos) << missing.error();
  // A folder is made when missing; one that cannot be (a file stands there)
  // is an error naming the recording, and the saved one is left whole.
  ASSERT_TRUE(SaveRecording(rec, dir / "new_dir" / "r.txt").ok());
  Status blocked = SaveRecording(rec, dir / "r.txt" / "r.txt");
  ASSERT_FALSE(blocked.ok());
  EXPECT_NE(blocked.error().find("r.txt' not saved"), std::string::npos) << blocked.error();
  EXPECT_TRUE(LoadRecording(dir / "r.txt").ok());
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace wyrm
