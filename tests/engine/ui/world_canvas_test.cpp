// World canvases: a panel standing in the 3D scene (a soldier's health bar),
// centred on its object, facing the camera at its true size, drawn far to
// near, and never in the way of the pointer.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/render/camera_math.h"
#include "engine/scene/world.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/ui_system.h"
#include "tests/support/test_world.h"

namespace wyrm {
namespace {

// A bar of 100 x 20 canvas units at a scale of 0.01 (one unit by a fifth):
// a dark frame and a fill drained from the right, half full.
constexpr const char* kBar = R"({"objects": [
  {"name": "Bar", "transform": {"scale": [0.01, 0.01, 0.01]},
   "behaviours": [{"type": "Canvas", "fields": {"renderMode": 1, "referenceResolution": [100, 20]}}, {"type": "GraphicRaycaster"}],
   "children": [
    {"name": "Frame", "behaviours": [{"type": "RectTransform", "fields": {"anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]}},
                                     {"type": "UIImage", "fields": {"color": [0, 0, 0, 1]}}]},
    {"name": "Fill", "behaviours": [{"type": "RectTransform", "fields": {"anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]}},
                                    {"type": "UIImage", "fields": {"color": [1, 0, 0, 1], "type": 2, "fillMethod": 0, "fillOrigin": 3,
                                                                   "fillAmount": 0.5}}]}]}
]})";

struct Screened {
  Vec2 min{1e9f}, max{-1e9f};
  Vec2 center() const { return (min + max) * 0.5f; }
};

struct WorldBars {
  test::TestWorld tw{RegisterUITypes};
  UISystem& ui = UISystem::Install(*tw);
  CameraProjection cam;

  WorldBars() {
    cam.position = {2, 3, -4};
    cam.rotation = EulerToQuat({15, 25, 0});  // looking down and to the right
  }
  GameObject& Bar(Vec3 at) {
    auto desc = tw->templates().ParseScene(kBar, "bar.json");
    EXPECT_TRUE(desc.ok()) << desc.error();
    auto built = tw->Build(desc.value().roots, nullptr, tw->scenes().activeSceneId());
    EXPECT_TRUE(built.ok()) << built.error();
    GameObject& o = *built.value().front();
    o.transform().SetPosition(at);
    o.transform().SetRotation(EulerToQuat({0, 140, 10}));  // its own turn does not matter
    return o;
  }
  Vec3 InFront(float depth, Vec2 side = Vec2(0)) const { return cam.position + cam.rotation * Vec3(side, depth); }
  /// Screen rectangle of the vertices [first, last) of `list`.
  Screened Project(const DrawList3D& list, size_t first, size_t last) const {
    Screened s;
    for (size_t i = first; i < last; ++i) {
      Vec3 p = cam.WorldToScreenPoint(list.vertices()[i].position);
      s.min = glm::min(s.min, Vec2(p));
      s.max = glm::max(s.max, Vec2(p));
    }
    return s;
  }
};

TEST(WorldCanvas, ABarFacesTheCameraCentredOnItsObjectAtItsTrueSize) {
  WorldBars w;
  const float depth = 10;
  const Vec3 at = w.InFront(depth, {1.5f, -0.5f});
  w.Bar(at);
  w.tw.Frames(1);
  DrawList3D list;
  w.ui.BuildWorldDrawList(*w.tw, w.cam, list);
  ASSERT_FALSE(list.empty());
  const Vec3 forward = w.cam.rotation * kForward;
  for (const Vertex3D& v : list.vertices()) EXPECT_NEAR(glm::dot(v.position - at, forward), 0.f, 1e-4f) << "in the plane facing the camera";

  // The frame (first graphic: two triangles) sits centred on the object's
  // projection, one unit wide and a fifth high at its depth.
  const Screened frame = w.Project(list, 0, 6);
  const Vec3 centre = w.cam.WorldToScreenPoint(at);
  EXPECT_NEAR(frame.center().x, centre.x, 0.5f);
  EXPECT_NEAR(frame.center().y, centre.y, 0.5f);
  const float pixelsPerUnit = w.cam.screenSize.y / (2 * std::tan(30 * kDeg2Rad) * depth);
  EXPECT_NEAR(frame.max.x - frame.min.x, 1.0f * pixelsPerUnit, 1.f);
  EXPECT_NEAR(frame.max.y - frame.min.y, 0.2f * pixelsPerUnit, 1.f);
  // The half-full fill covers the frame's left half.
  const Screened fill = w.Project(list, 6, list.vertices().size());
  EXPECT_NEAR(fill.min.x, frame.min.x, 0.5f);
  EXPECT_NEAR(fill.max.x, frame.center().x, 0.5f);
}

TEST(WorldCanvas, FarBarsComeFirstAndHiddenOrUnseenOnesNotAtAll) {
  WorldBars w;
  GameObject& near = w.Bar(w.InFront(5));
  GameObject& far = w.Bar(w.InFront(30, {2, 0}));
  GameObject& behind = w.Bar(w.InFront(-5));
  GameObject& hidden = w.Bar(w.InFront(8));
  hidden.GetComponent<Canvas>()->SetEnabled(false);  // a dead soldier's
  (void)behind;
  w.tw.Frames(1);
  DrawList3D list;
  w.ui.BuildWorldDrawList(*w.tw, w.cam, list);
  const Vec3 forward = w.cam.rotation * kForward;
  auto depthOf = [&](size_t vertex) { return glm::dot(list.vertices()[vertex].position - w.cam.position, forward); };
  ASSERT_EQ(list.indices().size(), 2u * 12u) << "two bars of two quads each";
  EXPECT_NEAR(depthOf(list.indices().front()), 30.f, 1e-3f) << "the far bar first";
  EXPECT_NEAR(depthOf(list.indices().back()), 5.f, 1e-3f) << "the near one last, over it";
  (void)near;
  (void)far;

  // Not part of the screen overlay, and a press over it reaches the scene.
  DrawList2D overlay;
  w.ui.BuildDrawList(*w.tw, overlay);
  EXPECT_TRUE(overlay.empty());
  const Vec3 onNear = w.cam.WorldToScreenPoint(w.InFront(5));
  EXPECT_FALSE(w.ui.IsPointerOverUI(Vec2(onNear)));
}

TEST(WorldCanvas, ACanvasSwitchedBetweenModesIsDrawnAsItsModeSaysFromTheNextLayout) {
  WorldBars w;
  GameObject& bar = w.Bar(w.InFront(6));
  Canvas& canvas = *bar.GetComponent<Canvas>();
  w.tw.Frames(1);
  auto drawn = [&](bool& onScreen, bool& inWorld) {
    DrawList2D overlay;
    w.ui.BuildDrawList(*w.tw, overlay);  // the screen pass alone first
    DrawList3D world;
    w.ui.BuildWorldDrawList(*w.tw, w.cam, world);
    onScreen = !overlay.empty();
    inWorld = !world.empty();
  };
  struct Case {
    const char* what;
    CanvasRenderMode mode;
    bool whileDisabled;
  };
  for (const Case& c : {Case{"to the screen", CanvasRenderMode::ScreenSpace, false},
                        Case{"back into the world", CanvasRenderMode::WorldSpace, false},
                        Case{"to the screen while off", CanvasRenderMode::ScreenSpace, true},
                        Case{"into the world while off", CanvasRenderMode::WorldSpace, true}}) {
    if (c.whileDisabled) canvas.SetEnabled(false);
    canvas.SetRenderMode(c.mode);
    if (c.whileDisabled) canvas.SetEnabled(true);
    EXPECT_EQ(canvas.renderMode(), c.mode) << c.what;
    bool onScreen = false, inWorld = false;
    drawn(onScreen, inWorld);
    const bool screen = c.mode == CanvasRenderMode::ScreenSpace;
    EXPECT_EQ(onScreen, screen) << c.what;
    EXPECT_EQ(inWorld, !screen) << c.what;
  }
}

}  // namespace
}  // namespace wyrm
