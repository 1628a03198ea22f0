/*
 * Runs one small controller through the state machine and checks which state it is in, how far it
 * has played and which clip events fired. A test sets parameters, Advance moves time and takes
 * transitions, and the EventLog observer turns each stretch of played time into "State.Event"
 * names. Parameters are addressed by hashed id and states are looked up by hashed name. The last
 * part feeds broken controllers to ParseController and checks that the error names the asset and
 * the entry.
 */
#include "engine/anim/state_machine.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/anim/anim_param.h"

namespace wyrm {
namespace {

// The graph shared by the StateMachineTest cases. Attack can only be left by exit time or an
// any-state transition, and Crack has no clip at all. Spin runs at twice its clip's speed. State
// is read from Idle for the value 2 but from any state for the value 1, and the transitions
// without a duration are hard cuts. Changing a time or a length here shifts the sums in the tests
// below.
constexpr const char* kController = R"({
  "parameters": [
    {"name": "Fire", "type": "trigger"},
    {"name": "Walk", "type": "bool"},
    {"name": "State", "type": "int"},
    {"name": "Die", "type": "trigger"}
  ],
  "defaultState": "Idle",
  "states": [
    {"name": "Idle", "clip": {"length": 1, "loop": true, "events": [{"time": 0.5, "function": "IdleMid"}]}},
    {"name": "Attack", "clip": {"length": 0.5, "events": [{"time": 0.25, "function": "Hit"},
                                                          {"time": 0.5, "function": "AttackEnd"}]}},
    {"name": "Walk", "clip": {"length": 1, "loop": true}},
    {"name": "Crack"},
    {"name": "Dead", "clip": {"length": 1}},
    {"name": "Spin", "speed": 2, "clip": {"length": 1, "loop": true, "events": [{"time": 0, "function": "Turn"}]}}
  ],
  "transitions": [
    {"from": "Idle", "to": "Attack", "conditions": [{"param": "Fire"}]},
    {"from": "Attack", "to": "Idle", "exitTime": 1},
    {"from": "Idle", "to": "Walk", "conditions": [{"param": "Walk", "is": true}], "duration": 0.2},
    {"from": "Walk", "to": "Idle", "conditions": [{"param": "Walk", "is": false}], "duration": 0.2},
    {"from": "Idle", "to": "Spin", "conditions": [{"param": "State", "equals": 2}]},
    {"from": "any", "to": "Crack", "conditions": [{"param": "State", "equals": 1}]},
    {"from": "any", "to": "Dead", "conditions": [{"param": "Die"}]}
  ]
})";

// The names must match the controller's parameter list, since only the id made from the name is
// handed to the machine.
const AnimParam kFire("Fire");
const AnimParam kWalk("Walk");
const AnimParam kState("State");
const AnimParam kDie("Die");

/// Records "State.Event" for every clip event played.
struct EventLog : PlayObserver {
  // Not owned: it points into the controller held by the fixture and must be set before the first
  // event is logged.
  const AnimatorController* ctl = nullptr;
  std::vector<std::string> fired;
  // Receives the stretch of clip time just played in one state and asks the clip itself which
  // events lie in it. The times are passed on unwrapped, so a step over several loops logs an
  // event once per loop.
  void OnPlayed(int state, double from, double to, bool includeFrom, float) override {
    const StateDef& s = ctl->states[static_cast<size_t>(state)];
    // A state may have no clip, as Crack does; it still takes time but has no events.
    if (!s.clip) return;
    s.clip->ForEachEventCrossed(from, to, includeFrom, [&](int i) {
      fired.push_back(s.name + "." + s.clip->events[static_cast<size_t>(i)].function);
    });
  }
};

class StateMachineTest : public testing::Test {
 protected:
  void SetUp() override {
    // No clip resolver is needed because every clip in this controller is written inline.
    auto r = ParseController(kController, "test.controller.json", nullptr);
    ASSERT_TRUE(r.ok()) << r.error();
    ctl = r.value();
    sm = StateMachine(ctl);
    log.ctl = ctl.get();
  }
  // Splits the time into equal frames, 0.05 s by default, so Run(20) is one second.
  void Run(int frames, float dt = 0.05f, float speed = 1.f) {
    for (int i = 0; i < frames; ++i) sm.Advance(dt, speed, &log);
  }
  // Asks about the current state, which is the source while a cross-fade is running.
  bool In(const char* state) const { return sm.IsInState(HashName(state)); }

  std::shared_ptr<const AnimatorController> ctl;
  StateMachine sm;
  EventLog log;
};

TEST_F(StateMachineTest, TriggerPlaysTheStateAndExitTimeReturnsWithTheLeftoverTime) {
  Run(2);  // Idle, 0.1 s in
  ASSERT_EQ(sm.SetTrigger(kFire.id), ParamStatus::Ok);
  ASSERT_EQ(sm.SetTrigger(kFire.id), ParamStatus::Ok);  // a trigger is a flag, not a count
  sm.Advance(0.05f, 1.f, &log);
  EXPECT_TRUE(In("Attack"));
  EXPECT_EQ(sm.GetValue(kFire.id), 0.f) << "the transition consumes its trigger";
  // 0.05 + 0.4 = 0.45 s into a 0.5 s clip; the next 0.1 s crosses its end.
  sm.Advance(0.4f, 1.f, &log);
  EXPECT_TRUE(In("Attack"));
  sm.Advance(0.1f, 1.f, &log);
  EXPECT_TRUE(In("Idle"));
  EXPECT_NEAR(sm.current().time, 0.05, 1e-6) << "time after the exit point is spent in the new state";
  // One more second takes Idle from 0.05 to 1.05 s, which passes its event at 0.5 exactly once.
  Run(20);
  EXPECT_EQ(log.fired, (std::vector<std::string>{"Attack.Hit", "Attack.AttackEnd", "Idle.IdleMid"}));
}

// Setters report a mismatch instead of converting: even a float written to an int parameter is
// refused. The machine must afterwards be just where it was, with no value half written.
TEST_F(StateMachineTest, UnknownOrMistypedParametersChangeNothing) {
  EXPECT_EQ(sm.SetTrigger(HashName("Fier")), ParamStatus::Unknown);
  EXPECT_EQ(sm.SetBool(kFire.id, true), ParamStatus::WrongType);
  EXPECT_EQ(sm.SetInteger(kWalk.id, 1), ParamStatus::WrongType);
  EXPECT_EQ(sm.SetFloat(kState.id, 1.f), ParamStatus::WrongType);
  Run(5);
  EXPECT_TRUE(In("Idle"));
  EXPECT_EQ(sm.GetValue(kFire.id), 0.f);
}

TEST_F(StateMachineTest, BoolCrossFadesOverTheDuration) {
  sm.SetBool(kWalk.id, true);
  // The fade begins within this step, so 0.1 s of its 0.2 s gives a weight of 0.5.
  sm.Advance(0.1f, 1.f, &log);
  EXPECT_TRUE(sm.inTransition());
  EXPECT_NEAR(sm.transitionWeight(), 0.5f, 1e-5f);
  EXPECT_TRUE(In("Idle")) << "the source stays current until the fade ends";
  // The total is now 0.25 s, past the 0.2 s fade. The destination's clock started with the fade,
  // not at its end, so Walk stands at 0.25 and not 0.05.
  sm.Advance(0.15f, 1.f, &log);
  EXPECT_FALSE(sm.inTransition());
  EXPECT_TRUE(In("Walk"));
  EXPECT_NEAR(sm.current().time, 0.25, 1e-6) << "the destination played through the fade";
  // A bool stays set: no re-entry while it holds.
  Run(10);
  EXPECT_TRUE(In("Walk"));
  sm.SetBool(kWalk.id, false);
  // A quarter of a second, enough for the 0.2 s fade back to finish; during it the machine would
  // still count as being in Walk.
  Run(5);
  EXPECT_TRUE(In("Idle"));
}

// State stays at 1, so the any-state condition holds on every frame. The transition must be passed
// over while its target is already current, or the state's time would never grow.
TEST_F(StateMachineTest, AnyStateTransitionsDoNotRestartTheirOwnTarget) {
  sm.SetInteger(kState.id, 1);
  Run(1);
  EXPECT_TRUE(In("Crack"));
  double t = sm.current().time;
  Run(5);
  EXPECT_TRUE(In("Crack"));
  EXPECT_GT(sm.current().time, t) << "the any-state transition kept restarting Crack";
}

// After one frame the fade is only 0.05 s into 0.2 s. The transition to Dead has no duration, so
// it drops the fade and leaves no blend behind.
TEST_F(StateMachineTest, AnyStateCutsIntoACrossFade) {
  sm.SetBool(kWalk.id, true);
  Run(1);
  ASSERT_TRUE(sm.inTransition());
  sm.SetTrigger(kDie.id);
  Run(1);
  EXPECT_TRUE(In("Dead"));
  EXPECT_FALSE(sm.inTransition());
}

TEST_F(StateMachineTest, StateSpeedAndAnimatorSpeedMultiplyAndLargeStepsFireEveryLoop) {
  sm.SetInteger(kState.id, 2);
  // Spin plays at 2x its clip; the animator at 2x on top: 1 s of frame time is 4 loops.
  sm.Advance(1.f, 2.f, &log);
  EXPECT_TRUE(In("Spin"));
  // Entry (t 0) plus the loop points at 1, 2, 3 and 4.
  EXPECT_EQ(log.fired, std::vector<std::string>(5, "Spin.Turn"));
}

// Most frames nothing changes and the conditions are not looked at again;
// every change they read must still be seen, however long it stood still.
TEST_F(StateMachineTest, AMachineLongAtRestSeesEveryChangeItsConditionsRead) {
  // A change made to a machine that has been idle for a while, and the state it must lead to
  // within three frames.
  struct Case {
    const char* what;
    std::function<void(StateMachine&)> change;
    const char* then;
  };
  // In the second case Attack stands at 0.45 s when the three final frames begin. They would carry
  // it to 0.6 s, past its exit at 0.5, so still finding Attack means it went back to Idle and was
  // entered again by the waiting trigger.
  const Case cases[] = {
      {"a parameter set", [](StateMachine& m) { m.SetInteger(kState.id, 2); }, "Spin"},
      {"a trigger set while its state plays, seen on the way back by exit time",
       [](StateMachine& m) {
         m.SetTrigger(kFire.id);
         m.Advance(0.05f, 1.f, nullptr);  // into Attack
         m.Advance(0.2f, 1.f, nullptr);
         m.SetTrigger(kFire.id);  // Attack has no way out on it
         m.Advance(0.2f, 1.f, nullptr);
       },
       "Attack"},
      {"a jump into a state whose condition already holds",
       [](StateMachine& m) {
         m.Play(m.controller()->FindState(HashName("Dead")));
         m.SetInteger(kState.id, 2);  // read from Idle only
         for (int i = 0; i < 5; ++i) m.Advance(0.05f, 1.f, nullptr);
         m.Play(m.controller()->FindState(HashName("Idle")));
       },
       "Spin"},
      {"a bool cleared during the fade it started",
       [](StateMachine& m) {
         m.SetBool(kWalk.id, true);
         m.Advance(0.05f, 1.f, nullptr);
         m.SetBool(kWalk.id, false);
         // The fade to Walk needs 0.15 s of this step and the 0.2 s fade back must start in the
         // rest. If it waited for the next frame, the three frames that follow would add only 0.15
         // s and Idle would not be reached.
         m.Advance(0.3f, 1.f, nullptr);  // the fade to Walk ends inside
       },
       "Idle"},
  };
  for (const Case& c : cases) {
    // The cases share one machine, so state and parameters left by the one before must be cleared
    // first. A second at rest then lets the machine settle.
    sm.Reset();
    Run(20);
    ASSERT_TRUE(In("Idle")) << c.what;
    c.change(sm);
    Run(3);
    EXPECT_TRUE(In(c.then)) << c.what;
  }
}

TEST_F(StateMachineTest, PlayJumpsAndResetRestoresDefaults) {
  sm.SetBool(kWalk.id, true);
  // The jump takes effect at once, with no Advance, and starts at the given time of 0.5 s.
  sm.Play(ctl->FindState(HashName("Dead")), 0.5f);
  EXPECT_TRUE(In("Dead"));
  EXPECT_NEAR(sm.current().time, 0.5, 1e-6);
  sm.Reset();
  EXPECT_TRUE(In("Idle"));
  EXPECT_EQ(sm.GetValue(kWalk.id), 0.f);
}

struct BadController {
  const char* json;
  const char* mustMention;
};

class ControllerParseErrors : public testing::TestWithParam<BadController> {};

TEST_P(ControllerParseErrors, NameTheAssetAndTheEntry) {
  // Fails for every path, so a clip named by file can't load. The clip written inline in the last
  // case never needs it and fails on its own track instead.
  ClipResolver none = [](std::string_view p) -> Result<std::shared_ptr<const AnimationClip>> {
    return MakeError(std::string(p) + ": no such file");
  };
  auto r = ParseController(GetParam().json, "anim/bad.controller.json", none);
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.error().find("anim/bad.controller.json"), std::string::npos) << r.error();
  EXPECT_NE(r.error().find(GetParam().mustMention), std::string::npos) << r.error();
}

INSTANTIATE_TEST_SUITE_P(
    All, ControllerParseErrors,
    testing::Values(
        BadController{"{", "not valid JSON"}, BadController{R"({"states": []})", "non-empty"},
        BadController{R"({"states": [{"name": "A", "clip": "anim/missing.json"}]})",
                      "state \"A\": clip \"anim/missing.json\" could not be loaded"},
        BadController{R"({"states": [{"name": "A"}, {"name": "A"}]})", "declared twice"},
        BadController{R"({"states": [{"name": "A"}], "defaultState": "B"})", "names no state: \"B\""},
        BadController{R"({"states": [{"name": "A"}], "transitions": [{"from": "A", "to": "B", "exitTime": 1}]})",
                      "transition 0 (A -> B): \"to\" names no state"},
        BadController{R"({"states": [{"name": "A"}], "transitions": [{"from": "A", "to": "A",
                        "conditions": [{"param": "Jump"}]}]})",
                      "unknown parameter \"Jump\""},
        BadController{R"({"parameters": [{"name": "N", "type": "int"}], "states": [{"name": "A"}],
                        "transitions": [{"from": "A", "to": "A", "conditions": [{"param": "N"}]}]})",
                      "needs a test"},
        BadController{R"({"parameters": [{"name": "B", "type": "bool"}], "states": [{"name": "A"}],
                        "transitions": [{"from": "A", "to": "A", "conditions": [{"param": "B", "greater": 1}]}]})",
                      "needs an int or float parameter"},
        BadController{R"({"states": [{"name": "A"}], "transitions": [{"from": "A", "to": "A"}]})",
                      "fire every frame"},
        BadController{R"({"parameters": [{"name": "T", "type": "tigger"}], "states": [{"name": "A"}]})",
                      "parameter \"T\": unknown type \"tigger\""},
        BadController{R"({"states": [{"name": "A", "clip": {"tracks": [{"type": "x", "keys": [[0,1]]}]}}]})",
                      "state \"A\": track 0: unknown type"}));

}  // namespace
}  // namespace wyrm
