// A slider dragged through the pointer path: a 600-wide track centred on a
// 1080x1920 canvas (x 240..840), its fill and knob following the value.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/scene/world.h"
#include "engine/ui/button.h"
#include "engine/ui/slider.h"
#include "engine/ui/ui_system.h"
#include "tests/support/test_world.h"

namespace wyrm {
namespace {

// The value 3 lies halfway between 2 and 4, so the knob starts at 240 + 300 = 540. The extra
// button sits 500 above the centre, over y 1410 to 1510, clear of the slider's 900 to 1020.
constexpr const char* kScene = R"({"objects": [
  {"name": "Canvas", "layer": 5, "behaviours": [{"type": "Canvas"}, {"type": "GraphicRaycaster"}],
   "children": [
    {"name": "Slider", "layer": 5, "behaviours": [
      {"type": "RectTransform", "fields": {"sizeDelta": [600, 120]}},
      {"type": "UIImage"},
      {"type": "Slider", "fields": {"minValue": 2, "maxValue": 4, "value": 3,
                                    "fillRect": "Canvas/Slider/Fill", "handleRect": "Canvas/Slider/Knob"}}],
     "children": [
      {"name": "Fill", "layer": 5, "behaviours": [
        {"type": "RectTransform", "fields": {"anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]}},
        {"type": "UIImage", "fields": {"raycastTarget": false}}]},
      {"name": "Knob", "layer": 5, "behaviours": [
        {"type": "RectTransform", "fields": {"sizeDelta": [80, 80]}},
        {"type": "UIImage"}]}]},
    {"name": "Off", "layer": 5, "behaviours": [
      {"type": "RectTransform", "fields": {"anchoredPosition": [0, 500], "sizeDelta": [300, 100]}},
      {"type": "UIImage"}, {"type": "Button"}]}
  ]}
]})";

// Owns the world and records what the slider tells its listeners, in order, so that tests can
// check how often it spoke as well as the final value.
struct SliderWorld {
  SliderWorld() : tw(RegisterUITypes, test::AssetsDir()) {
    ui = &UISystem::Install(*tw);
    auto desc = tw->templates().ParseScene(kScene, "slider-scene.json");
    // EXPECT rather than ASSERT, because a fatal assertion returns from its function and cannot be
    // used in a constructor.
    EXPECT_TRUE(desc.ok()) << desc.error();
    auto built = tw->Build(desc.value().roots, nullptr, tw->scenes().activeSceneId());
    EXPECT_TRUE(built.ok()) << built.error();
    slider = tw->Find("Canvas/Slider")->GetComponent<Slider>();
    slider->valueChanged.Add(this, [this](float v) { changes.push_back(v); });
    slider->released.Add(this, [this](float v) { releases.push_back(v); });
    // The corners are read after a frame has laid the scene out.
    tw.Frames(1);
  }
  // Feeds one frame of pointer state. The default y of 960 is the middle of the track, so most
  // calls need to give only x.
  void Pointer(float x, bool down, bool held, bool up, float y = 960) {
    ui->SetPointerOverride(PointerState{Vec2(x, y), down, held, up});
    tw.Frames(1);
  }
  float FillRight() const {
    Vec2 c[4];
    slider->fillRect->GetScreenCorners(c);
    return c[2].x;
  }
  float KnobX() const {
    Vec2 c[4];
    slider->handleRect->GetScreenCorners(c);
    // Corners 0 and 2 are opposite ones, so their mean is the centre.
    return (c[0].x + c[2].x) * 0.5f;
  }
  test::TestWorld tw;
  UISystem* ui = nullptr;
  Slider* slider = nullptr;
  std::vector<float> changes, releases;
};

TEST(Slider, TheFingerDragsTheValueAlongTheTrackAndTheReleaseIsToldOnce) {
  SliderWorld w;
  EXPECT_FLOAT_EQ(w.slider->value(), 3);
  EXPECT_NEAR(w.KnobX(), 540, 0.5f) << "the stored value shows before any touch";
  EXPECT_NEAR(w.FillRight(), 540, 0.5f);
  // (390 - 240) / 600 = 0.25 of the range, so 2 + 0.25 * 2 = 2.5.
  w.Pointer(390, true, true, false);  // a quarter along
  EXPECT_FLOAT_EQ(w.slider->value(), 2.5f);
  EXPECT_TRUE(w.slider->dragging());
  w.Pointer(690, false, true, false, 1400);  // off the track's height: the drag goes on
  EXPECT_FLOAT_EQ(w.slider->value(), 3.5f);
  w.Pointer(2000, false, true, false);  // past the end: held at the maximum
  EXPECT_FLOAT_EQ(w.slider->value(), 4);
  w.tw.Frames(1);  // laid out
  EXPECT_NEAR(w.KnobX(), 840, 0.5f);
  EXPECT_NEAR(w.FillRight(), 840, 0.5f);
  // The release frame still moves the value: x = -50 is held to the minimum, a change to 2 is
  // told, and the release then carries that same 2.
  w.Pointer(-50, false, false, true);
  EXPECT_FLOAT_EQ(w.slider->value(), 2);
  EXPECT_EQ(w.changes, (std::vector<float>{2.5f, 3.5f, 4, 2}));
  EXPECT_EQ(w.releases, (std::vector<float>{2}));
  w.Pointer(540, false, false, false);
  EXPECT_EQ(w.releases.size(), 1u) << "no release without a press";
}

TEST(Slider, CodeValuesAreHeldToTheRangeAndOnlyMovesAreTold) {
  SliderWorld w;
  struct Case {
    float set;
    float value;
  };
  // The cases run one after another on a single slider, so their order counts: the last two come
  // when the value is already 2 and must add nothing to the record.
  const Case cases[] = {{3.25f, 3.25f}, {9, 4}, {-9, 2}, {NAN, 2}, {2, 2}};
  for (const Case& c : cases) w.slider->SetValue(c.set);
  EXPECT_FLOAT_EQ(w.slider->value(), 2);
  EXPECT_EQ(w.changes, (std::vector<float>{3.25f, 4, 2})) << "not-a-number and the same value change nothing";
  // (3.5 - 2) / (4 - 2) = 0.75, and the record stays at its three entries.
  w.slider->SetValueWithoutNotify(3.5f);
  EXPECT_FLOAT_EQ(w.slider->normalizedValue(), 0.75f);
  EXPECT_EQ(w.changes.size(), 3u);
}

TEST(Slider, PressesElsewhereAndALockedSliderLeaveTheValue) {
  SliderWorld w;
  w.Pointer(540, true, true, false, 1460);  // on the button above it
  // Over the track now. Had the slider taken this drag, the value would be 2 + 0.1 * 2 = 2.2.
  w.Pointer(300, false, true, false, 960);
  w.Pointer(300, false, false, true, 960);
  EXPECT_FLOAT_EQ(w.slider->value(), 3) << "a drag that began elsewhere is not the slider's";
  w.slider->interactable = false;
  // A press on the track itself this time, so the lock alone keeps the value at 3.
  w.Pointer(300, true, true, false);
  w.Pointer(300, false, false, true);
  EXPECT_FLOAT_EQ(w.slider->value(), 3);
  EXPECT_TRUE(w.changes.empty());
  EXPECT_TRUE(w.releases.empty());
}

}  // namespace
}  // namespace wyrm
