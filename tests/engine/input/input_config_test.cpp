// The input configuration file: what it declares reaches the axes, the
// pointer scale holds across screen sizes, and bad files are refused with
// the file and the entry named.
#include <gtest/gtest.h>

#include <string>

#include "engine/input/input.h"
#include "engine/input/input_config.h"
#include "engine/input/replay.h"
#include "tests/support/test_world.h"

namespace wyrm {
namespace {

TEST(InputConfig, TheFileSetsButtonsAndAxesAndThePointerScaleFollowsTheScreenWidth) {
  auto s = ParseInputConfig(R"({"buttons": {"Fire1": ["Touch"]},
      "axes": {"Look": {"source": "pointerX", "sensitivity": 0.5, "referenceWidth": 1000},
               "Raw": {"source": "pointerY", "sensitivity": 0.5},
               "Turn": {"source": "keys", "negative": "A", "positive": "D"}}})",
                            "input.json");
  ASSERT_TRUE(s.ok()) << s.error();
  // Look is pixels * sensitivity * referenceWidth / screen width. For 10 pixels at 0.5 that is 5
  // on a screen 1000 wide, 10 on one 500 wide and 2.5 on one 2000 wide, so the same share of the
  // screen gives the same value.
  const struct {
    float screenWidth, look;
  } cases[] = {{1000, 5}, {500, 10}, {2000, 2.5f}};
  for (auto c : cases) {
    SCOPED_TRACE(c.screenWidth);
    Log log;
    log.SetEcho(false);
    // A fresh Input for each width, so no pointer position or held key carries over.
    Input input(log, s.value());
    auto script = std::make_unique<InputScript>();
    // The warp gives the pointer a known start in frame 0; the move in frame 1 is then exactly 10
    // pixels on each axis.
    script->ScreenSize(At::Frame(0), Vec2(c.screenWidth, 1000)).WarpTo(At::Frame(0), Vec2(100, 100));
    script->MoveTo(At::Frame(1), Vec2(110, 110)).Press(At::Frame(1), Control::D).Press(At::Frame(1), Control::Touch);
    // The script is handed over here and the local pointer is empty afterwards, so its events must
    // be scheduled first.
    input.SetSource(std::move(script));
    input.Poll(1.f / 60);
    // The first poll applies frame 0 and the second frame 1. The axes read below belong to the
    // second.
    input.Poll(1.f / 60);
    EXPECT_FLOAT_EQ(input.GetAxis("Look"), c.look) << "10 pixels of a screen this wide";
    EXPECT_FLOAT_EQ(input.AxisPerPixel("Look"), c.look / 10) << "what a driver aims by";
    EXPECT_FLOAT_EQ(input.AxisPerPixel("Raw"), 0.5f);
    EXPECT_EQ(input.AxisPerPixel("Turn"), 0.f) << "a key axis has no pixels";
    EXPECT_EQ(input.AxisPerPixel("Nothing"), 0.f);
    EXPECT_FLOAT_EQ(input.GetAxis("Raw"), 5.f) << "no reference width: per pixel";
    EXPECT_EQ(input.GetAxis("Turn"), 1.f);
    EXPECT_TRUE(input.GetButton("Fire1"));
    EXPECT_FALSE(input.HasAxis("Mouse X")) << "the file replaces the defaults";
  }
}

TEST(InputConfig, BadFilesAreRefusedNamingTheEntry) {
  // Each case breaks one rule, and its error text is matched as a part of the whole message.
  // Buttons and axes share one set of names, which is why a button and an axis both called Look
  // are refused.
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"{", "input.json: not valid JSON"},
      {R"({"buttons": {"Fire1": ["Thumb"]}})", "button 'Fire1': unknown control 'Thumb'"},
      {R"({"axes": {"Mouse X": {"source": "pointerX", "sensitivity": "fast"}}})", "axis 'Mouse X'.sensitivity: expected a number"},
      {R"({"axes": {"Mouse X": {"sensitivity": 1}}})", "axis 'Mouse X': needs a \"source\""},
      {R"({"axes": {"Mouse X": {"source": "pointerX", "referenceWidth": -2}}})", "referenceWidth: must not be negative"},
      {R"({"axes": {"Mouse X": {"source": "pointerX", "speed": 1}}})", "axis 'Mouse X'.speed: unknown key"},
      {R"({"buttons": {"Look": []}, "axes": {"Look": {"source": "keys"}}})", "axis 'Look' is declared twice"},
      {R"({"mice": {}})", "unknown key \"mice\""},
  };
  for (auto c : cases) {
    SCOPED_TRACE(c.text);
    auto s = ParseInputConfig(c.text, "input.json");
    ASSERT_FALSE(s.ok());
    EXPECT_NE(s.error().find(c.error), std::string::npos) << s.error();
    // rfind from position 0 can match only at the start, so the message must begin with the file
    // name.
    EXPECT_EQ(s.error().rfind("input.json", 0), 0u) << s.error();
  }
}

TEST(InputConfig, TheShippedFileLoadsAndAWorldWithoutOneGetsTheDefaults) {
  test::TestWorld shipped({}, test::AssetsDir());
  auto s = LoadInputConfig(*shipped);
  ASSERT_TRUE(s.ok()) << s.error();
  Log log;
  Input input(log, s.value());
  // Only the names are checked, so changing a sensitivity in the shipped file does not break this
  // test.
  for (const char* name : {"Mouse X", "Mouse Y", "Horizontal", "Vertical"}) EXPECT_TRUE(input.HasAxis(name)) << name;
  for (const char* name : {"Fire1", "Cancel"}) EXPECT_TRUE(input.HasButton(name)) << name;

  test::TestWorld bare;  // the fixtures hold no input file
  auto d = LoadInputConfig(*bare);
  ASSERT_TRUE(d.ok()) << d.error();
  // A world without the file is not an error. Only the number of axes is compared with the
  // defaults.
  EXPECT_EQ(d.value().axes.size(), DefaultInputSettings().axes.size());
}

}  // namespace
}  // namespace wyrm
