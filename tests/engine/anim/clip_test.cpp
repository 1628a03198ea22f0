/*
 * Feeds small JSON clips to ParseClip and checks both ways out: a filled AnimationClip or an error
 * text that names the asset and the faulty entry. The clips that parse are then asked for track
 * values with Sample, for event indices with ForEachEventCrossed and for wrapped or clamped time
 * with LocalTime. MustParse is the shared way in for the tests that expect success, while the
 * error cases call ParseClip directly. Playback times reach the clip unwrapped, so the event tests
 * can step across loop points or run backwards.
 */
#include "engine/anim/clip.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace wyrm {
namespace {

// Records a parse failure without ending the test, since a fatal gtest assertion can't be used in
// a function that returns a value. The caller then gets an empty clip, so check sizes before
// indexing into its tracks or events.
AnimationClip MustParse(const std::string& text) {
  auto r = ParseClip(text, "test.clip.json");
  EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error());
  return r.ok() ? r.value() : AnimationClip{};
}

TEST(ClipParse, ReadsTracksEventsAndDefaults) {
  AnimationClip c = MustParse(R"({
    "loop": true,
    "tracks": [
      {"path": "Arm/Hand", "type": "rotation", "interpolation": "smooth", "keys": [[0, [0,0,0]], [2, [0,360,0]]]},
      {"type": "material.color", "property": "_Color", "material": 1, "keys": [[0, [1,0,0]]]},
      {"type": "blendShape", "blendShape": "Open", "keys": [[0, 0], [1, 100]]},
      {"path": "Sword", "type": "active", "keys": [[0, true], [0.5, false]]}
    ],
    "events": [{"time": 1.5, "function": "B", "string": "x"}, {"time": 0.5, "function": "A", "int": 3}]
  })");
  EXPECT_FLOAT_EQ(c.length, 2.f);  // the last key when no length is given
  EXPECT_TRUE(c.loop);
  // Fatal, because the lines below index the tracks and would read past the end of a shorter
  // vector.
  ASSERT_EQ(c.tracks.size(), 4u);
  EXPECT_EQ(c.tracks[0].path, "Arm/Hand");
  EXPECT_EQ(c.tracks[0].interpolation, Interpolation::Smooth);
  EXPECT_EQ(c.tracks[1].material, 1);
  EXPECT_FLOAT_EQ(c.tracks[1].keys[0].value.w, 1.f);  // alpha left out reads as 1
  // The shape's name is kept in the same property field that holds "_Color" for the material
  // track. Parsing alone leaves the shape's index at -1.
  EXPECT_EQ(c.tracks[2].property, "Open");
  EXPECT_EQ(c.tracks[2].blendShape, -1);
  ASSERT_EQ(c.events.size(), 2u);
  EXPECT_EQ(c.events[0].function, "A");  // sorted by time
  EXPECT_EQ(c.events[0].arg.kind, MethodArg::Kind::Int);
  EXPECT_EQ(c.events[0].arg.i, 3);
  EXPECT_EQ(c.events[1].arg.s, "x");
}

// One faulty document and a piece of text its error must contain. Matching only a fragment lets
// the rest of the message be reworded.
struct BadClip {
  const char* json;
  const char* mustMention;
};

class ClipParseErrors : public testing::TestWithParam<BadClip> {};

TEST_P(ClipParseErrors, NameTheAssetAndTheEntry) {
  auto r = ParseClip(GetParam().json, "anim/bad.json");
  // Must stay fatal: the checks below read error(), which belongs to a failed result.
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.error().find("anim/bad.json"), std::string::npos) << r.error();
  EXPECT_NE(r.error().find(GetParam().mustMention), std::string::npos) << r.error();
}

// Each document breaks a single rule, so the expected fragment can only come from that rule. In
// the keys case, 0.5 follows 1 and the message names the second key by its zero-based index, "key
// 1 at 0.5". The last document loops but gives neither a length nor a key from which one could be
// taken.
INSTANTIATE_TEST_SUITE_P(
    All, ClipParseErrors,
    testing::Values(BadClip{"{ not json", "not valid JSON"}, BadClip{"[1,2]", "must be an object"},
                    BadClip{R"({"lenght": 1})", "unknown key \"lenght\""},
                    BadClip{R"({"tracks": [{"type": "wobble", "keys": [[0,1]]}]})", "track 0: unknown type \"wobble\""},
                    BadClip{R"({"tracks": [{"type": "position", "keys": [[1,[0,0,0]],[0.5,[0,0,0]]]}]})",
                            "key 1 at 0.5 comes before"},
                    BadClip{R"({"tracks": [{"type": "position", "keys": [[0, 3]]}]})", "array of 3 numbers"},
                    BadClip{R"({"tracks": [{"type": "position", "keys": []}]})", "needs \"keys\""},
                    BadClip{R"({"tracks": [{"type": "material.float", "keys": [[0, 1]]}]})", "\"property\""},
                    BadClip{R"({"tracks": [{"type": "scale", "property": "x", "keys": [[0,[1,1,1]]]}]})",
                            "does not apply"},
                    BadClip{R"({"tracks": [{"type": "position", "interpolation": "cubic", "keys": [[0,[0,0,0]]]}]})",
                            "unknown interpolation"},
                    BadClip{R"({"length": 0.5, "events": [{"time": 1, "function": "F"}]})", "shorter than"},
                    BadClip{R"({"events": [{"time": 0, "function": "F", "int": 1, "float": 2}]})", "at most one"},
                    BadClip{R"({"events": [{"time": -1, "function": "F"}]})", "event 0 (F)"},
                    BadClip{R"({"loop": true, "events": [{"time": 0, "function": "F"}]})", "looping clip needs"}));

// Several tracks share one clip so that the same keys can be compared across modes. Smooth between
// two keys follows 3t² - 2t³: at t = 0.25 that is 0.1875 - 0.03125 = 0.15625. With three keys the
// middle one has slope 1 and the last slope 0, so a tenth of the way on gives 1 + 0.028 + 0.081 =
// 1.109.
TEST(ClipSample, InterpolationModes) {
  AnimationClip c = MustParse(R"({"tracks": [
    {"type": "position", "interpolation": "linear", "keys": [[0,[0,0,0]], [1,[1,2,4]]]},
    {"type": "position", "interpolation": "step",   "keys": [[0,[0,0,0]], [1,[1,2,4]]]},
    {"type": "position", "interpolation": "smooth", "keys": [[0,[0,0,0]], [1,[1,2,4]]]},
    {"type": "position", "interpolation": "smooth", "keys": [[0,[0,0,0]], [1,[1,0,0]], [2,[2,0,0]]]},
    {"type": "active", "interpolation": "linear", "keys": [[0,true], [1,false]]}
  ]})");
  // A quarter of the way from 0 to 2 on the y axis.
  EXPECT_FLOAT_EQ(c.tracks[0].Sample(0.25f).y, 0.5f);
  // A step track holds the earlier key right up to the next one and switches exactly at that key's
  // time, so 0.99 still gives 0 and 1.0 gives 4.
  EXPECT_FLOAT_EQ(c.tracks[1].Sample(0.99f).z, 0.f);
  EXPECT_FLOAT_EQ(c.tracks[1].Sample(1.f).z, 4.f);
  // Flat ends: slow at first, symmetric about the middle.
  EXPECT_NEAR(c.tracks[2].Sample(0.25f).x, 0.15625f, 1e-5f);
  EXPECT_NEAR(c.tracks[2].Sample(0.5f).x, 0.5f, 1e-5f);
  // A middle key on a straight line keeps the speed through it (the line gives 1.1).
  EXPECT_NEAR(c.tracks[3].Sample(1.1f).x, 1.109f, 1e-3f);
  // Flags never blend, whatever the interpolation says.
  EXPECT_FLOAT_EQ(c.tracks[4].Sample(0.9f).x, 1.f);
  // Outside the keys the ends hold.
  EXPECT_FLOAT_EQ(c.tracks[0].Sample(-1.f).x, 0.f);
  EXPECT_FLOAT_EQ(c.tracks[0].Sample(5.f).x, 1.f);
}

struct Crossing {
  // Becomes part of the gtest case name, so it must be unique and hold only letters and digits.
  const char* name;
  bool loop;
  double from, to;
  // Decides whether an event exactly at the start of the step fires. It is set on entry and clear
  // on later steps; otherwise an event on the border of two steps would fire in both.
  bool includeFrom;
  // Expected event indices in firing order, with repeats for repeated loops.
  std::vector<int> fired;
};

class ClipEventCrossing : public testing::TestWithParam<Crossing> {};

// A step covers the times after from up to and including to. Going from 0.25 to 2.6 on a loop
// passes 0.5, 1, 1.5, 2 and 2.5, and each whole second fires End and then Start, giving 1, 2, 0,
// 1, 2, 0, 1. Backwards from 1.25 to 0.25 the order flips at the loop point: Start, End, then Mid.
// A step of no length fires nothing, even with includeFrom set and an event at that time.
TEST_P(ClipEventCrossing, FiresEachCrossingOnceInOrder) {
  const Crossing& p = GetParam();
  std::string json = std::string(R"({"length": 1, "loop": )") + (p.loop ? "true" : "false") +
                     R"(, "events": [{"time": 0, "function": "Start"}, {"time": 0.5, "function": "Mid"},
                                     {"time": 1, "function": "End"}]})";
  AnimationClip c = MustParse(json);
  std::vector<int> fired;
  c.ForEachEventCrossed(p.from, p.to, p.includeFrom, [&](int i) { fired.push_back(i); });
  // Comparing whole vectors checks order and count as well as which events fired.
  EXPECT_EQ(fired, p.fired);
}

// Event indices: 0 = Start (t 0), 1 = Mid (t 0.5), 2 = End (t 1).
INSTANTIATE_TEST_SUITE_P(
    All, ClipEventCrossing,
    testing::Values(Crossing{"EntryIncludesStart", false, 0, 0.25, true, {0}},
                    Crossing{"LaterStepExcludesItsStart", false, 0, 0.25, false, {}},
                    Crossing{"EndOfOneShot", false, 0.9, 1.3, false, {2}},
                    Crossing{"PastTheEndOfOneShot", false, 1.3, 2.6, false, {}},
                    Crossing{"EventExactlyAtStepEnd", false, 0.25, 0.5, false, {1}},
                    Crossing{"EventExactlyAtStepStartNotAgain", false, 0.5, 0.75, false, {}},
                    Crossing{"LoopBoundary", true, 0.9, 1.1, false, {2, 0}},
                    Crossing{"LargeStepCrossesSeveralLoops", true, 0.25, 2.6, false, {1, 2, 0, 1, 2, 0, 1}},
                    Crossing{"Backwards", true, 1.25, 0.25, false, {0, 2, 1}},
                    Crossing{"NoMovement", true, 0.5, 0.5, true, {}}),
    [](const testing::TestParamInfo<Crossing>& i) { return std::string(i.param.name); });

TEST(ClipTime, LocalTimeWrapsOrClamps) {
  AnimationClip c = MustParse(R"({"length": 2, "loop": true})");
  // Two full passes of 2 s are taken off: 5.5 - 4 = 1.5. The negative time below wraps upwards
  // instead, -0.5 + 2 = 1.5, so a looping clip never yields a time below zero here.
  EXPECT_FLOAT_EQ(c.LocalTime(5.5), 1.5f);
  EXPECT_FLOAT_EQ(c.LocalTime(-0.5), 1.5f);
  // The flag is read on each call, so the same clip now clamps to its length.
  c.loop = false;
  EXPECT_FLOAT_EQ(c.LocalTime(5.5), 2.f);
}

}  // namespace
}  // namespace wyrm
