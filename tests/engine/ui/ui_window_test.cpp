// Renders a small UI in a real window (Xvfb in CI, SDL's offscreen driver
// with no display): a code-drawn ring at half radial fill, a label and a
// button with a drop shadow; writes the PNG into the build tree and checks
// pixels where each must be.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "engine/platform/app/app.h"
#include "engine/render/render_world.h"
#include "engine/scene/scene_file.h"
#include "engine/scene/world.h"
#include "tests/support/window_shot.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/paint.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/sprite_atlas.h"
#include "engine/ui/ui_system.h"

namespace wyrm {
namespace {

// The backdrop is the first child and stretches over the whole canvas; the offsets and heights
// keep ring, title and button clear of one another, so each probe below sees one of them against a
// known colour. The test repeats these colours and distances as literals, so change both together.
constexpr const char* kScene = R"({"objects": [
  {"name": "Canvas", "layer": 5, "behaviours": [{"type": "Canvas"}, {"type": "GraphicRaycaster"}], "children": [
    {"name": "Backdrop", "behaviours": [
      {"type": "RectTransform", "fields": {"anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]}},
      {"type": "UIImage", "fields": {"color": [0.1, 0.12, 0.2, 1]}}]},
    {"name": "Ring", "behaviours": [
      {"type": "RectTransform", "fields": {"anchoredPosition": [0, 400], "sizeDelta": [600, 600]}},
      {"type": "UIImage", "fields": {"sprite": "test/ring", "color": [1, 0.8, 0.2, 1], "type": 2,
                                     "fillMethod": 2, "fillOrigin": 0, "fillClockwise": true, "fillAmount": 0.5}}]},
    {"name": "Title", "behaviours": [
      {"type": "RectTransform", "fields": {"anchoredPosition": [0, -150], "sizeDelta": [900, 200]}},
      {"type": "UIText", "fields": {"text": "WYRM", "fontSize": 160}},
      {"type": "Shadow", "fields": {"effectDistance": [8, -8], "effectColor": [0, 0, 0, 0.8]}}]},
    {"name": "Play", "behaviours": [
      {"type": "RectTransform", "fields": {"anchoredPosition": [0, -550], "sizeDelta": [600, 220]}},
      {"type": "UIImage", "fields": {"sprite": "test/panel", "type": 1, "color": [0.2, 0.75, 0.35, 1]}},
      {"type": "Shadow", "fields": {"effectDistance": [0, -14]}},
      {"type": "Button"}]}
  ]}
]})";

// Both shapes are white, so the colour in each UIImage decides what reaches the screen.
Result<std::shared_ptr<const SpriteAtlas>> TestAtlas() {
  SpriteAtlasBuilder b("test");
  paint::StrokeCircle(b.Add("ring", 128, 128), {64, 64}, 52, 20, Paint::Solid({1, 1, 1, 1}));
  // The slice border of 24 equals the corner radius, so each rounded corner lies wholly inside its
  // unstretched corner piece and only the 16 texels between the borders stretch.
  paint::FillRoundedRect(b.Add("panel", 64, 64, Vec4(24)), {0, 0}, {64, 64}, 24, Paint::Solid({1, 1, 1, 1}));
  return b.Build();
}

// The casts truncate and nothing here checks bounds, so callers must pass points inside the image.
// With 1920 rows, y 0 reads row 1919 and y 1919.6 reads row 0.
Color At(const Image& img, Vec2 screen) {
  // Screen space is y up; image rows start at the top.
  return img.GetPixel(static_cast<int>(screen.x), img.height() - 1 - static_cast<int>(screen.y)).ToColor();
}

// Alpha is dropped, so only the visible colour counts. Gold and backdrop are about 1.13 apart, far
// beyond the tolerances used below.
float Dist(Color a, Color b) { return glm::length(Vec3(a) - Vec3(b)); }

TEST(UIWindow, RadialFillTextAndButtonLandWhereTheLayoutPutsThem) {
  TypeRegistry types;
  RegisterRenderTypes(types);
  RegisterUITypes(types);
  auto worldPtr = test::MakeRenderingWorld(types);
  World& world = *worldPtr;
  // Registered before the scene is built, so "test/ring" and "test/panel" have a source by the
  // time an image needs them.
  SpriteAtlases::Install(world).AddGenerator("test", TestAtlas);

  auto app = test::OpenWindowFor(world, "wyrm ui window test");
  ASSERT_TRUE(app.ok()) << app.error();

  auto desc = world.templates().ParseScene(kScene, "ui-window.json");
  ASSERT_TRUE(desc.ok()) << desc.error();
  ASSERT_TRUE(world.Build(desc.value().roots, nullptr, world.scenes().activeSceneId()).ok());
  // Any line captured up to this point fails the test, so a scene that builds but logs a complaint
  // does not pass.
  for (const std::string& line : world.log().captured()) ADD_FAILURE() << "log: " << line;

  auto shot = test::Screenshot(**app, world, "ui.png", 3);
  ASSERT_TRUE(shot.ok()) << shot.error();
  const Image& img = *shot;

  // Where things are, from the layout itself (any window size).
  auto* ring = world.Find("Canvas/Ring")->GetComponent<RectTransform>();
  auto* title = world.Find("Canvas/Title")->GetComponent<RectTransform>();
  auto* play = world.Find("Canvas/Play")->GetComponent<RectTransform>();
  // Pixels per canvas unit; it turns distances written in the scene, such as the button's 14-unit
  // shadow offset, into screen distances.
  float s = world.Find("Canvas")->GetComponent<Canvas>()->scaleFactor();
  Vec2 c[4];
  ring->GetScreenCorners(c);
  Vec2 centre = (c[0] + c[2]) * 0.5f;
  // At a scale of 1 the 600-unit ring gives 300 * 52 / 64 = 243.75 pixels.
  float bandRadius = (c[2].x - c[0].x) * 0.5f * (52.f / 64.f);  // the ring's stroke centre in the sprite

  const Color backdrop(0.1f, 0.12f, 0.2f, 1), gold(1, 0.8f, 0.2f, 1), green(0.2f, 0.75f, 0.35f, 1);
  // Half fill, clockwise from the bottom: the left half of the ring is drawn.
  EXPECT_LT(Dist(At(img, centre + Vec2(-bandRadius, 0)), gold), 0.1f);
  // (-0.7, 0.7) has length 0.99, so the probe stays near the middle of the band.
  EXPECT_LT(Dist(At(img, centre + Vec2(-0.7f, 0.7f) * bandRadius), gold), 0.1f) << "the sweep passes the upper left";
  EXPECT_LT(Dist(At(img, centre + Vec2(0.7f, 0.7f) * bandRadius), backdrop), 0.05f) << "and stops at the top";
  EXPECT_LT(Dist(At(img, centre + Vec2(bandRadius, 0)), backdrop), 0.05f) << "the right half is empty";
  EXPECT_LT(Dist(At(img, centre), backdrop), 0.05f) << "the ring's hole";

  play->GetScreenCorners(c);
  Vec2 pc = (c[0] + c[2]) * 0.5f;
  EXPECT_LT(Dist(At(img, pc), green), 0.05f);
  // Seven units down is halfway into the 14-unit strip the shadow shows below the button. The bare
  // backdrop is about 0.127 from the expected colour, so a tolerance any wider than that would
  // pass with no shadow at all.
  EXPECT_LT(Dist(At(img, Vec2(pc.x, c[0].y - 7 * s)), backdrop * 0.5f), 0.12f) << "the shadow below the button";
  // Two units in from both edges is about 31 units from the corner arc's centre, outside its
  // radius of 24. The button's green is about 0.66 from the backdrop, so a square corner would
  // fail.
  EXPECT_LT(Dist(At(img, c[0] + Vec2(2 * s, 2 * s)), backdrop), 0.12f) << "sliced corners stay rounded";

  title->GetScreenCorners(c);
  int white = 0, dark = 0;
  for (float y = c[0].y; y < c[2].y; y += 2)
    for (float x = c[0].x; x < c[2].x; x += 2) {
      Color p = At(img, {x, y});
      // The loops step two pixels each way, so one count stands for about four pixels of the
      // title's rectangle.
      white += Dist(p, Color(1)) < 0.1f;
      // Black at alpha 0.8 leaves a fifth of the backdrop, a length of about 0.05, which counts;
      // the bare backdrop, at about 0.25, does not.
      dark += glm::length(Vec3(p)) < 0.08f;
    }
  EXPECT_GT(white, 200) << "white letters";
  EXPECT_GT(dark, 50) << "their dark drop shadow";
  EXPECT_LT(Dist(At(img, {c[0].x + 2, c[0].y + 2}), backdrop), 0.05f) << "no box behind the text";
}

}  // namespace
}  // namespace wyrm
