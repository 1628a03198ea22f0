/*
 * Runs the UI as a game would: a scene is parsed from JSON and built into a test world, pointer
 * states are fed in frame by frame, and the outcome is read from recording behaviours, hit lists,
 * screen corners and draw lists. The UI system is installed before the scene is built, and a frame
 * passes before positions are read, since layout happens in frames. Most tests share a fixture
 * with a button, its label and a half-filled ring; the mask test builds its own world. Screen
 * coordinates start at the bottom left with y up.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/scene/scene_file.h"
#include "engine/scene/world.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/event_system.h"
#include "engine/ui/graphic.h"
#include "engine/ui/paint.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/sprite_atlas.h"
#include "engine/ui/ui_system.h"
#include "tests/support/test_world.h"

namespace wyrm {
namespace {

/// The scene's receiver of button bindings.
class Menu : public Behaviour {
  WYRM_BEHAVIOUR(Menu, Behaviour)

 public:
  // Scenes bind to methods by these strings, so they must match the "method" values in the JSON.
  static void Describe(TypeBuilder<Menu>& t) {
    t.Method("OnNextButton", &Menu::OnNextButton);
    t.Method("SetSelectedSkill", &Menu::SetSelectedSkill);
  }
  void OnNextButton() { calls.push_back("next"); }
  // Writes the argument into the record, so a test can see that the binding's "int" arrived.
  void SetSelectedSkill(int s) { calls.push_back("skill:" + std::to_string(s)); }
  std::vector<std::string> calls;
};

/// Records pointer callbacks (an egg dragged in the 3D scene).
class Draggable : public Behaviour {
  WYRM_BEHAVIOUR(Draggable, Behaviour)

 public:
  // Keeps the world point as well, to show that the picker's hit travels through the event to the
  // object.
  void OnPointerDown(const PointerEvent& e) override { calls.push_back("down"), at = e.worldPoint; }
  void OnPointerDrag(const PointerEvent&) override { calls.push_back("drag"); }
  void OnPointerUp(const PointerEvent&) override { calls.push_back("up"); }
  std::vector<std::string> calls;
  Vec3 at{0};
};

/// Every press that misses the UI lands on one collider object.
class FixedPicker : public WorldPointerPicker {
 public:
  Ref<GameObject> target;
  int picks = 0;
  // Counts the call before anything else, so even a miss shows that the UI let the press through.
  // An unset target reports no hit.
  bool Pick(World&, Vec2, WorldPointerHit& hit) override {
    ++picks;
    hit.object = target;
    hit.point = Vec3(1, 2, 3);
    return static_cast<bool>(target);
  }
};

// The test's own behaviours are registered beside the UI types, because the scene names "Menu" as
// a type.
void RegisterTypes(TypeRegistry& r) {
  RegisterUITypes(r);
  r.Add<Menu>();
  r.Add<Draggable>();
}

// Canvas at the reference size (1080x1920, scale 1): a full-screen menu
// object, a 400x200 button centred at (540, 960) with a label child, and a
// radial-filled ring in the top-left corner.
constexpr const char* kScene = R"({"objects": [
  {"name": "Menu", "behaviours": [{"type": "Menu"}]},
  {"name": "Canvas", "layer": 5, "behaviours": [{"type": "Canvas"}, {"type": "GraphicRaycaster"}, {"type": "EventSystem"}],
   "children": [
    {"name": "Next", "layer": 5, "behaviours": [
      {"type": "RectTransform", "fields": {"sizeDelta": [400, 200]}},
      {"type": "UIImage", "fields": {"color": [0.2, 0.6, 1, 1]}},
      {"type": "Shadow", "fields": {"effectDistance": [6, -6]}},
      {"type": "Button", "fields": {"onClick": [{"target": "Menu", "method": "OnNextButton"},
                                                {"target": "Menu", "method": "SetSelectedSkill", "int": 2}]}}],
     "children": [{"name": "Label", "layer": 5, "behaviours": [
        {"type": "RectTransform", "fields": {"anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]}},
        {"type": "UIText", "fields": {"text": "NEXT", "fontSize": 64}}]}]},
    {"name": "Ring", "layer": 5, "behaviours": [
      {"type": "RectTransform", "fields": {"anchorMin": [0, 1], "anchorMax": [0, 1], "pivot": [0, 1],
                                           "anchoredPosition": [40, -40], "sizeDelta": [300, 300]}},
      {"type": "UIImage", "fields": {"type": 2, "fillMethod": 2, "fillOrigin": 0, "fillClockwise": true,
                                     "fillAmount": 0.5}}]}
  ]}
]})";

class UITest : public testing::Test {
 protected:
  // Builds the shared scene. The pointers kept here belong to objects in the world and last no
  // longer than tw.
  UITest() : tw(RegisterTypes, test::AssetsDir()) {
    UISystem::Install(*tw);
    auto desc = tw->templates().ParseScene(kScene, "ui-scene.json");
    EXPECT_TRUE(desc.ok()) << desc.error();
    auto built = tw->Build(desc.value().roots, nullptr, tw->scenes().activeSceneId());
    EXPECT_TRUE(built.ok()) << built.error();
    menu = tw->Find("Menu")->GetComponent<Menu>();
    next = tw->Find("Canvas/Next")->GetComponent<Button>();
    ring = tw->Find("Canvas/Ring")->GetComponent<UIImage>();
    ui = UISystem::Find(*tw);
    // One frame of layout, so that tests can press and measure at once.
    tw.Frames(1);
  }
  /// One frame with the pointer at `p`; `down` and `up` as the frame's edges.
  void Pointer(Vec2 p, bool down, bool held, bool up) {
    ui->SetPointerOverride(PointerState{p, down, held, up});
    tw.Frames(1);
  }
  // Four frames: press, a move to the midpoint with the pointer held, release, and an idle frame
  // so that the next tap starts from a pointer at rest. The midpoint frame is what gives a drag
  // something to report.
  void Tap(Vec2 at, Vec2 releaseAt) {
    Pointer(at, true, true, false);
    Pointer((at + releaseAt) * 0.5f, false, true, false);
    Pointer(releaseAt, false, false, true);
    Pointer(releaseAt, false, false, false);
  }

  test::TestWorld tw;
  Menu* menu = nullptr;
  Button* next = nullptr;
  UIImage* ring = nullptr;
  UISystem* ui = nullptr;
};

TEST_F(UITest, ButtonClickThroughTheEventSystemCallsItsBindingsInOrder) {
  // The message after << is evaluated only on failure, when the list has an entry, so front() is
  // never called on an empty list.
  EXPECT_TRUE(next->bindProblems().empty()) << next->bindProblems().front();
  Tap({600, 1000}, {700, 1010});  // on the label, inside the button: bubbles to the button
  // One click runs both bindings in the order the scene lists them, and the second passes its 2.
  EXPECT_EQ(menu->calls, (std::vector<std::string>{"next", "skill:2"}));
}

// One tap and the number of clicks it should make.
struct TapCase {
  const char* name;
  Vec2 press, release;
  bool interactable;
  int clicks;
};

class ButtonTaps : public UITest, public testing::WithParamInterface<TapCase> {};

TEST_P(ButtonTaps, ClickOnlyForAPressAndReleaseOverTheButton) {
  next->interactable = GetParam().interactable;
  Tap(GetParam().press, GetParam().release);
  // A click runs two bindings, so two recorded calls make one click.
  EXPECT_EQ(static_cast<int>(menu->calls.size()) / 2, GetParam().clicks);
}

// The button covers x 340 to 740 and y 860 to 1060. EdgeToEdge presses and releases one pixel
// inside opposite corners, while x = 900 is well off the button.
INSTANTIATE_TEST_SUITE_P(All, ButtonTaps,
                         testing::Values(TapCase{"Inside", {540, 960}, {545, 965}, true, 1},
                                         TapCase{"EdgeToEdge", {341, 861}, {739, 1059}, true, 1},
                                         TapCase{"ReleasedOutside", {540, 960}, {900, 960}, true, 0},
                                         TapCase{"PressedOutside", {900, 960}, {540, 960}, true, 0},
                                         TapCase{"NotInteractable", {540, 960}, {540, 960}, false, 0}),
                         [](const testing::TestParamInfo<TapCase>& i) { return std::string(i.param.name); });

TEST_F(UITest, PressTintsTheButtonGraphicUntilReleased) {
  auto* image = next->GetComponent<UIImage>();
  Pointer({540, 960}, true, true, false);
  EXPECT_EQ(image->tint, next->pressedColor);
  // Still held but at x = 900, past the button's right edge at 740; the tint has to go back
  // without waiting for the release.
  Pointer({900, 960}, false, true, false);
  EXPECT_EQ(image->tint, next->normalColor) << "dragged off: no longer shown pressed";
  Pointer({540, 960}, false, false, true);
  EXPECT_EQ(image->tint, next->normalColor);
}

TEST_F(UITest, RadialFillHitTestsOnlyItsFilledHalf) {
  // Ring: 300x300 at the top-left, x 40..340, y 1580..1880; clockwise from
  // the bottom by half: the left half is filled.
  EventSystem* es = tw->Find("Canvas")->GetComponent<EventSystem>();
  auto* rc = tw->Find("Canvas")->GetComponent<GraphicRaycaster>();
  ScratchVector<RaycastResult> hits;
  // The ring's centre is (190, 1730). This point lies 70 to its left and the one at x = 260 lies
  // 70 to its right, so the pair tells the halves apart.
  rc->Raycast(Vec2(120, 1730), hits);
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].gameObject.get(), &ring->gameObject());
  EXPECT_EQ(hits[0].gameObject->layer(), 5);
  EXPECT_FALSE(es->IsPointerOverUI(Vec2(260, 1730))) << "the unfilled half lets the pointer through";
  // The fields are set directly and asked about with no frame between, so the hit test has to read
  // their current values.
  ring->fillAmount = 1.f;
  EXPECT_TRUE(es->IsPointerOverUI(Vec2(260, 1730)));
  // The same half turned the other way: the filled and the open side change places.
  ring->fillClockwise = false;
  ring->fillAmount = 0.5f;
  EXPECT_TRUE(es->IsPointerOverUI(Vec2(260, 1730)));
  EXPECT_FALSE(es->IsPointerOverUI(Vec2(120, 1730)));
}

TEST_F(UITest, UIBlocksThe3DPressAndMissesReachTheCollider) {
  GameObject& egg = tw->CreateObject("Egg");
  auto* d = egg.AddComponent<Draggable>();
  // The world takes ownership of the picker; the returned reference is cast back so that the test
  // can set its target and read its count.
  auto& picker = static_cast<FixedPicker&>(
      tw->AddService<WorldPointerPicker>(std::make_unique<FixedPicker>()));
  picker.target = egg.ref();

  Tap({540, 960}, {540, 960});
  EXPECT_TRUE(d->calls.empty()) << "a press on the button never reaches the 3D scene";
  // The picker was not even asked, so the UI is tried first.
  EXPECT_EQ(picker.picks, 0);
  EXPECT_EQ(menu->calls.size(), 2u);

  // Pressed off the UI, dragged, released over the button: the egg keeps the press.
  Tap({900, 300}, {540, 960});
  // The midpoint frame at (720, 630) gives the single drag, and the release frame reports an up
  // without another drag.
  EXPECT_EQ(d->calls, (std::vector<std::string>{"down", "drag", "up"}));
  EXPECT_EQ(d->at, Vec3(1, 2, 3));
  EXPECT_EQ(menu->calls.size(), 2u) << "a release over the button after a 3D press is no click";
}

TEST_F(UITest, CanvasScalesFromTheReferenceAndCodeMovesStick) {
  ui->SetScreenSize({540, 960});  // half the reference both ways
  tw.Frames(1);
  auto* canvas = tw->Find("Canvas")->GetComponent<Canvas>();
  // 540/1080 and 960/1920 are both 0.5, so it does not matter here which side the scale follows.
  EXPECT_FLOAT_EQ(canvas->scaleFactor(), 0.5f);
  // The canvas keeps its size in reference units; just the scale to the screen changes.
  EXPECT_EQ(canvas->size(), Vec2(1080, 1920));
  auto* rt = next->GetComponent<RectTransform>();
  Vec2 c[4];
  rt->GetScreenCorners(c);
  // The centre is at (270, 480) and the 400x200 button shrinks to 200x100, which gives 170 to 370
  // across and 430 to 530 up.
  EXPECT_EQ(c[0], Vec2(170, 430));
  EXPECT_EQ(c[2], Vec2(370, 530));
  // A selected skill button moves itself 50 to the side in world space.
  Vec3 p = next->transform().position();
  next->transform().SetPosition(p + Vec3(50, 0, 0));
  // Two frames, to show that the move is neither undone nor applied a second time by a later
  // layout.
  tw.Frames(2);
  EXPECT_EQ(next->transform().position(), p + Vec3(50, 0, 0)) << "the layout keeps a move made from code";
  // The move is written back into the layout field in canvas units: 50 / 0.5 = 100.
  EXPECT_FLOAT_EQ(rt->anchoredPosition.x, 100.f) << "50 screen pixels at scale 0.5";
  // The last argument picks the side to match: 0 takes the width, 1080/1080 = 1, and 1 takes the
  // height, 2400/1920 = 1.25.
  EXPECT_FLOAT_EQ(Canvas::ScaleFor({1080, 2400}, {1080, 1920}, 0.f), 1.f);
  EXPECT_FLOAT_EQ(Canvas::ScaleFor({1080, 2400}, {1080, 1920}, 1.f), 1.25f);
}

TEST_F(UITest, AWideScreenKeepsACappedCanvasCentredAtItsAspect) {
  auto* canvas = tw->Find("Canvas")->GetComponent<Canvas>();
  // The cap is width over height: on a 1080-high screen the canvas gets 1080 * 0.75 = 810 and
  // starts at (1920 - 810) / 2 = 555.
  canvas->maxAspect = 0.75f;
  ui->SetScreenSize({1920, 1080});
  ui->SetSafeInsets({100, 0, 100, 0});  // side cut-outs the centred canvas already clears
  GameObject& panel = tw->CreateObject("Hud", &canvas->transform());
  auto* safe = panel.AddComponent<RectTransform>();
  panel.AddComponent<SafeArea>();
  tw.Frames(1);
  EXPECT_EQ(canvas->screenSize(), Vec2(810, 1080));
  EXPECT_EQ(canvas->screenMin(), Vec2(555, 0));
  Vec2 c[4];
  next->GetComponent<RectTransform>()->GetScreenCorners(c);
  EXPECT_FLOAT_EQ((c[0].x + c[2].x) * 0.5f, 960.f) << "centred";
  // The button is 400x200, so its sides must stay at 2 to 1.
  EXPECT_FLOAT_EQ((c[2].x - c[0].x) / (c[2].y - c[0].y), 2.f) << "not stretched";
  safe->GetScreenCorners(c);
  // The insets of 100 end well before the canvas begins at 555, so the panel takes nothing off and
  // fills the canvas up to 555 + 810 = 1365.
  EXPECT_EQ(c[0], Vec2(555, 0));
  EXPECT_EQ(c[2], Vec2(1365, 1080));
  // A press at the moved button still clicks it.
  Tap({960, 540}, {960, 540});
  // Two recorded calls, so one click.
  EXPECT_EQ(menu->calls.size(), 2u);
  // A screen narrower than the cap gets the whole width.
  ui->SetScreenSize({1080, 1920});
  tw.Frames(1);
  // 1080/1920 is 0.5625, under the cap of 0.75, so nothing is cut off.
  EXPECT_EQ(canvas->screenMin(), Vec2(0));
  EXPECT_EQ(canvas->screenSize(), Vec2(1080, 1920));
}

TEST_F(UITest, SetAnchoredPositionMovesNowAndKeepsAPendingCodeMove) {
  auto* rt = next->GetComponent<RectTransform>();
  const Vec3 p = next->transform().localPosition();
  rt->SetAnchoredPosition(Vec2(50, 0));
  EXPECT_EQ(next->transform().localPosition(), p + Vec3(50, 0, 0)) << "at once";
  // This y move of 20 goes straight to the transform, and no frame has yet carried it into
  // anchoredPosition.
  next->transform().SetLocalPosition(p + Vec3(50, 20, 0));  // a tween's move
  // It has to move by the difference from the last anchored position. Going from x 50 to -50
  // shifts the object by -100 and leaves y alone, so the pending 20 survives; writing an absolute
  // place would lose it.
  rt->SetAnchoredPosition(Vec2(-50, 0));
  tw.Frames(1);
  EXPECT_EQ(next->transform().localPosition(), p + Vec3(-50, 20, 0));
  // After the frame the field has taken up the pending y as well.
  EXPECT_EQ(rt->anchoredPosition, Vec2(-50, 20));
}

TEST_F(UITest, SafeAreaInsetsAPanel) {
  GameObject& panel = tw->CreateObject("Hud", &tw->Find("Canvas")->transform());
  auto* rt = panel.AddComponent<RectTransform>();
  panel.AddComponent<SafeArea>();
  // The second value lifts the bottom edge to 30 and the fourth lowers the top to 1920 - 90 =
  // 1830. At scale 1, screen pixels and canvas units are the same.
  ui->SetSafeInsets({0, 30, 0, 90});
  tw.Frames(1);
  Vec2 c[4];
  rt->GetScreenCorners(c);
  EXPECT_EQ(c[0], Vec2(0, 30));
  EXPECT_EQ(c[2], Vec2(1080, 1830));
}

TEST_F(UITest, DrawListHoldsTheShadowFillAndText) {
  DrawList2D list;
  ui->BuildDrawList(*tw, list);
  ASSERT_FALSE(list.empty());
  // Button: its shadow and its quad; label: four glyph quads; ring: a fan.
  size_t untextured = 0, textured = 0;
  // Three indices make a triangle, and having a texture or not separates the glyphs from the plain
  // shapes.
  for (const DrawCommand2D& cmd : list.commands()) (cmd.texture ? textured : untextured) += cmd.indexCount / 3;
  // Two triangles for each of the four letters in "NEXT".
  EXPECT_GE(textured, 8u) << "four glyphs";
  // The shadow and the button take two triangles each. Half a ring needs the centre, the middles
  // of the bottom and top edges and the two left corners: five points, so a fan of three.
  EXPECT_GE(untextured, 4u + 3u) << "two button quads and the ring's fan";
  // The shadow is drawn first, offset by (6, -6) and dark.
  const Vertex2D& first = list.vertices().front();
  EXPECT_EQ(first.position, Vec2(346, 854));
  EXPECT_EQ(first.color.r, 0);
}

// A column that scrolls past its frame: what lies below a RectMask is drawn
// and hit only inside the mask's rectangle, an inner mask only inside both.
TEST(UIMask, ClipsDrawingAndHitsToTheMasksRectangle) {
  test::TestWorld tw(RegisterTypes, test::AssetsDir());
  UISystem::Install(*tw);
  auto desc = tw->templates().ParseScene(R"({"objects": [{"name": "C", "behaviours": [{"type": "Canvas"},
      {"type": "GraphicRaycaster"}], "children": [
    {"name": "Window", "behaviours": [{"type": "RectTransform", "fields": {"sizeDelta": [400, 200]}},
        {"type": "UIImage"}, {"type": "RectMask"}], "children": [
      {"name": "Card", "behaviours": [{"type": "RectTransform", "fields": {"anchoredPosition": [0, 150],
          "sizeDelta": [300, 200]}}, {"type": "UIImage"}]},
      {"name": "Inner", "behaviours": [{"type": "RectTransform", "fields": {"anchoredPosition": [150, 0],
          "sizeDelta": [200, 100]}}, {"type": "RectMask"}], "children": [
        {"name": "Dot", "behaviours": [{"type": "RectTransform", "fields": {"sizeDelta": [300, 300]}},
            {"type": "UIImage"}]}]}]},
    {"name": "Free", "behaviours": [{"type": "RectTransform", "fields": {"anchoredPosition": [0, 150],
        "sizeDelta": [100, 100]}}, {"type": "UIImage"}]}]}]})",
                                         "mask.json");
  ASSERT_TRUE(desc.ok()) << desc.error();
  ASSERT_TRUE(tw->Build(desc.value().roots, nullptr, tw->scenes().activeSceneId()).ok());
  tw.Frames(1);
  DrawList2D list;
  UISystem& ui = *UISystem::Find(*tw);
  ui.BuildDrawList(*tw, list);
  // The window at (540, 960) is 400 x 200: x 340..740, y 860..1060.
  std::vector<Rect2D> clips;
  size_t unclipped = 0;
  for (const DrawCommand2D& cmd : list.commands()) {
    if (cmd.clipped) {
      clips.push_back(cmd.clipRect);
    } else {
      ++unclipped;
    }
  }
  // Inner has a mask but no image, so it clips its child and adds no command of its own.
  ASSERT_EQ(clips.size(), 2u) << "the card, then the dot";
  EXPECT_EQ(clips[0], (Rect2D{340, 860, 400, 200}));
  // Inner spans x 590 to 790 and y 910 to 1010. The window ends at x = 740, so 150 of its 200
  // width is left.
  EXPECT_EQ(clips[1], (Rect2D{590, 910, 150, 100})) << "the inner mask within the window";
  // A mask clips what lies below it, not the image on its own object.
  EXPECT_EQ(unclipped, 2u) << "the window itself and the object beside it";
  struct Probe {
    Vec2 at;
    const char* top;
  };
  // Before clipping, the card covers x 390 to 690 and y 1010 to 1210, and the dot x 540 to 840 and
  // y 810 to 1110. The last probe at x = 800 is therefore on the dot's rectangle, but outside both
  // masks.
  const Probe probes[] = {{{540, 1050}, "C/Window/Card"},  // the card inside the window
                          {{540, 1140}, "C/Free"},
                          {{650, 1140}, ""},  // the card's part outside the window
                          {{620, 990}, "C/Window/Inner/Dot"},
                          {{620, 1040}, "C/Window/Card"},  // the dot outside the inner mask
                          {{800, 960}, ""}};
  for (const Probe& p : probes) {
    ScratchVector<RaycastResult> hits;
    ui.RaycastAll(p.at, hits);
    // The front of the list is the topmost hit. No hit gives an empty path, which is how the
    // probes write "nothing here".
    GameObject* top = hits.empty() ? nullptr : hits.front().gameObject.get();
    EXPECT_EQ(top ? top->path() : std::string(), p.top) << p.at.x << "," << p.at.y;
  }
}

// Wrong names must not stop a scene from being built: they are reported with the object's path,
// and the rest goes on working.
TEST_F(UITest, UnknownSpriteFontAndMethodAreErrorsNamingTheObject) {
  std::string scene = R"({"objects": [{"name": "Hud", "behaviours": [{"type": "Canvas"}], "children": [
    {"name": "Icon", "behaviours": [{"type": "RectTransform"}, {"type": "UIImage", "fields": {"sprite": "icons/fier"}}]},
    {"name": "Label", "behaviours": [{"type": "RectTransform"}, {"type": "UIText", "fields": {"font": "fonts/none.ttf"}}]},
    {"name": "Retry", "behaviours": [{"type": "RectTransform"}, {"type": "UIImage"},
      {"type": "Button", "fields": {"onClick": [{"target": "Hud", "method": "OnRetryButon"}, {"method": "OnNextButton"}]}}]}
  ]}]})";
  // The atlas exists but holds just "fire", so the misspelt name fails at the sprite and not at
  // the atlas.
  SpriteAtlasBuilder b("icons");
  b.Add("fire", 8, 8).Fill({255, 0, 0, 255});
  SpriteAtlases::Install(*tw).Add(b.Build().value());
  auto desc = tw->templates().ParseScene(scene, "bad-ui.json");
  ASSERT_TRUE(desc.ok()) << desc.error();
  ASSERT_TRUE(tw->Build(desc.value().roots, nullptr, tw->scenes().activeSceneId()).ok());
  tw.Frames(1);
  // Exactly one report after the build and a frame, so the same problem is not logged over and
  // over.
  EXPECT_EQ(tw->log().CountCaptured("UIImage on \"Hud/Icon\": field \"sprite\": sprite atlas \"icons\" has no sprite \"fier\""), 1);
  EXPECT_EQ(tw->log().CountCaptured("UIText on \"Hud/Label\": field \"font\": font \"fonts/none.ttf\""), 1);
  auto* retry = tw->Find("Hud/Retry")->GetComponent<Button>();
  // Both bindings fail, each for its own reason, and the index in the text tells which entry of
  // onClick is meant.
  ASSERT_EQ(retry->bindProblems().size(), 2u);
  EXPECT_EQ(retry->bindProblems()[0],
            "Button on \"Hud/Retry\": onClick[0]: no behaviour on \"Hud\" has a method \"OnRetryButon\"");
  EXPECT_EQ(retry->bindProblems()[1], "Button on \"Hud/Retry\": onClick[1]: no target object");
  retry->Click();  // nothing bound: nothing happens, nothing breaks
  // The fixture's menu lives in the same world and does have OnNextButton, yet a binding without a
  // target must not go looking for it.
  EXPECT_TRUE(menu->calls.empty());
  auto* icon = tw->Find("Hud/Icon")->GetComponent<UIImage>();
  EXPECT_TRUE(icon->spriteMissing());
  // Setting a good sprite later clears the missing state, with no rebuild of the object.
  EXPECT_TRUE(icon->SetSprite("icons/fire").ok());
  EXPECT_FALSE(icon->spriteMissing());
  DrawList2D list;
  ui->BuildDrawList(*tw, list);  // draws with the good parts, no crash
}

}  // namespace
}  // namespace wyrm
