/*
 * Replays a recorded session through a whole world and compares the final state hash, so a
 * difference on any frame that affects the state can show at the end. A Session pairs a seeded
 * world with its Input and a Steerer that turns input into movement. The live run is recorded and
 * hashed, its recording goes through the text format, and a second Session with the same seed is
 * stepped with the recorded deltas. The last test checks that input is polled once ahead of all
 * the update phases.
 */
#include <gtest/gtest.h>

#include "engine/input/input.h"
#include "engine/input/replay.h"
#include "tests/support/test_world.h"

namespace wyrm {
namespace {

constexpr InputName kFire1{"Fire1"};
constexpr InputName kMouseX{"Mouse X"};

// Reads input the way game code does and mixes it with random numbers, so
// the final state depends on every frame's input and on the seed.
class Steerer : public Behaviour {
  WYRM_BEHAVIOUR(Steerer, Behaviour)
 public:
  int presses = 0;
  float yaw = 0;
  void Fields(FieldVisitor& v) override {
    v.Field("presses", presses);
    v.Field("yaw", yaw);
  }
  void Update() override {
    // The result is dereferenced unchecked, so the Input service must be installed before the
    // first step. Session does that in its constructor.
    Input& in = *world().FindService<Input>();
    if (in.GetButtonDown(kFire1)) ++presses;
    // Random numbers are drawn only while the button is held. One held frame more or less
    // therefore shifts every later draw, not just this one movement.
    if (in.GetButton(kFire1)) transform().Translate(Vec3(random().Range(-1.f, 1.f), 0, time().deltaTime));
    yaw += in.GetAxis(kMouseX);
    transform().SetEulerAngles(Vec3(0, yaw, 0));
  }
};

std::unique_ptr<InputScript> Script() {
  auto s = std::make_unique<InputScript>();
  // Three separate presses. The steps used below average about 0.0183 s, so the tap at 1.0 s falls
  // near frame 55, between the drag that ends at frame 40 and the one that starts at frame 90.
  s->Drag(At::Frame(5), At::Frame(40), Vec2(100, 100), Vec2(400, 150))
      .Tap(At::Seconds(1.0), At::Seconds(1.2), Vec2(50, 50), Control::Touch)
      .Drag(At::Frame(90), At::Frame(100), Vec2(10, 10), Vec2(-200, 10));
  return s;
}

struct Session {
  test::TestWorld tw;
  Input& input;
  Steerer* steerer;
  // InstallInput needs the finished world, so tw has to stay declared ahead of input: members are
  // built in declaration order.
  explicit Session(uint64_t seed) : tw({}, test::FixturesDir(), seed), input(InstallInput(*tw)) {
    steerer = tw->CreateObject("Steerer").AddComponent<Steerer>();
  }
};

TEST(InputReplayWorld, ARecordedRunReplaysToTheIdenticalFinalState) {
  Session live(11);
  live.input.SetSource(Script());
  live.input.StartRecording(live.tw->seed());
  for (int i = 0; i < 120; ++i) live.tw->Step(i % 2 ? 1.f / 60.f : 1.f / 50.f);
  InputRecording rec = live.input.StopRecording();
  rec.finalHash = live.tw->StateHash();
  // Makes sure the script really reached the Steerer. Two runs without input would also agree with
  // each other.
  ASSERT_EQ(live.steerer->presses, 3);

  auto parsed = ParseRecording(FormatRecording(rec), "live.txt");
  ASSERT_TRUE(parsed.ok()) << parsed.error();

  Session again(11);
  ASSERT_TRUE(CheckRecordingSeed(*parsed, again.tw->seed()).ok());
  // The recording is copied here, not moved, because parsed->finalHash is still read after the
  // replay.
  auto replay = std::make_unique<ReplaySource>(std::make_shared<InputRecording>(parsed.value()), again.tw->log());
  ReplaySource* source = replay.get();
  again.input.SetSource(std::move(replay));
  while (!source->finished()) again.tw->Step(source->NextDelta());
  EXPECT_EQ(again.tw->StateHash(), *parsed->finalHash);
  EXPECT_EQ(again.steerer->presses, 3);
  // The loop ends when the source does, so this shows that the replay had as many frames as the
  // live run.
  EXPECT_EQ(again.tw->time().frameCount, 120);

  // The hash does see the input: the same seed without it ends elsewhere.
  Session idle(11);
  for (int i = 0; i < 120; ++i) idle.tw->Step(i % 2 ? 1.f / 60.f : 1.f / 50.f);
  EXPECT_NE(idle.tw->StateHash(), *parsed->finalHash);
}

TEST(InputReplayWorld, InputIsPolledBeforeTheFrameSoEveryPhaseSeesTheSameState) {
  struct Watcher : Behaviour {
    WYRM_BEHAVIOUR(Watcher, Behaviour)
   public:
    std::vector<std::string> seen;
    void Mark(const char* phase) {
      auto* in = world().FindService<Input>();
      if (in->GetButtonDown(kFire1)) seen.push_back(std::string(phase) + "@" + std::to_string(time().frameCount));
    }
    void FixedUpdate() override { Mark("fixed"); }
    void Update() override { Mark("update"); }
    void LateUpdate() override { Mark("late"); }
  };
  test::TestWorld tw;
  Input& input = InstallInput(*tw);
  EXPECT_EQ(&InstallInput(*tw), &input) << "installing twice keeps one service";
  auto* w = tw->CreateObject("w").AddComponent<Watcher>();
  auto s = std::make_unique<InputScript>();
  s->Press(At::Frame(2));
  input.SetSource(std::move(s));
  tw.Frames(5, 0.02f);
  // Script frames count from 0 while frameCount already reads 1 during the first step, so a press
  // at frame 2 is seen at 3. Each phase appears once, which also shows that the press lasts for a
  // single frame.
  EXPECT_EQ(w->seen, (std::vector<std::string>{"fixed@3", "update@3", "late@3"}));
}

}  // namespace
}  // namespace wyrm
