/*
 * Checks how a 2D draw list groups geometry into commands, judges whether it fully covers a
 * region, and places texture coordinates and rounded corners. Drawing calls append to shared
 * vertex and index arrays, while the current texture and the clip stack decide which command the
 * new indices fall into. Clear takes the list back to empty, texture included. The tests read the
 * arrays and commands directly, so no renderer is needed.
 */
#include "engine/render/draw_list_2d.h"

#include <gtest/gtest.h>

namespace wyrm {
namespace {

TEST(DrawList2D, RunsSplitOnTextureAndClipChangesOnly) {
  DrawList2D list;
  Image a(1, 1), b(1, 1);
  const Color32 white{255, 255, 255, 255};
  list.SetTexture(&a);
  list.AddQuad({0, 0}, {1, 1}, {0, 0}, {1, 1}, white);
  list.AddQuad({1, 0}, {2, 1}, {0, 0}, {1, 1}, white);  // same run
  list.SetTexture(&b);
  list.AddQuad({0, 0}, {1, 1}, {0, 0}, {1, 1}, white);
  list.PushClipRect({0, 0, 10, 10});
  list.AddQuad({0, 0}, {1, 1}, {0, 0}, {1, 1}, white);
  list.PushClipRect({5, 5, 10, 10});
  list.AddQuad({0, 0}, {1, 1}, {0, 0}, {1, 1}, white);
  list.PopClipRect();
  list.PopClipRect();
  list.AddRectFilled({0, 0}, {1, 1}, white);  // untextured, unclipped

  const auto& cmds = list.commands();
  // The five runs are texture a, texture b, b under the outer clip, b under both clips, and the
  // untextured rectangle.
  ASSERT_EQ(cmds.size(), 5u);
  EXPECT_EQ(cmds[0].texture, &a);
  // Two quads of six indices each share this run.
  EXPECT_EQ(cmds[0].indexCount, 12u);
  EXPECT_EQ(cmds[1].texture, &b);
  EXPECT_FALSE(cmds[1].clipped);
  EXPECT_TRUE(cmds[2].clipped);
  // The inner clip reaches to 15 but the outer one ends at 10, so 5 units are left on each axis.
  EXPECT_EQ(cmds[3].clipRect, (Rect2D{5, 5, 5, 5}));  // nested clips intersect
  EXPECT_EQ(cmds[4].texture, nullptr);
  EXPECT_EQ(list.texture(), &b);  // AddRectFilled leaves the current texture alone
  uint32_t total = 0;
  for (const auto& c : cmds) {
    // Runs lie back to back in the index array: each starts where the one before it ended, with no
    // gap or overlap.
    EXPECT_EQ(c.indexOffset, total);
    total += c.indexCount;
  }
  EXPECT_EQ(total, list.indices().size());
  for (uint32_t i : list.indices()) EXPECT_LT(i, list.vertices().size());

  list.Clear();
  EXPECT_TRUE(list.empty());
  EXPECT_TRUE(list.commands().empty());
  EXPECT_EQ(list.texture(), nullptr);
}

TEST(DrawList2D, OnlyAnOpaqueUntexturedRectangleHidesWhatIsUnderIt) {
  // Position then size, so it runs from 0.5 to 99.5. A rectangle ending at x = 99 misses the last
  // column of centres, which is why one pixel short must not count as hiding.
  const Rect2D screen{0.5f, 0.5f, 99.f, 99.f};  // the centres of a 100x100 screen's pixels
  // Alpha 254 is one step below opaque, so even the slightest transparency has to be refused.
  const Color32 solid{30, 40, 50, 255}, seeThrough{30, 40, 50, 254};
  Image texture(2, 2);
  auto vertex = [](Vec2 p, Color32 c) { return Vertex2D{p, {0, 0}, c}; };
  // Two triangles sharing the diagonal from a to c, as an image draws itself.
  auto pair = [&](DrawList2D& l, Vec2 a, Vec2 b, Vec2 c, Vec2 d, Color32 colour) {
    l.AddTriangle(vertex(a, colour), vertex(b, colour), vertex(c, colour));
    l.AddTriangle(vertex(a, colour), vertex(c, colour), vertex(d, colour));
  };
  struct Case {
    const char* what;
    // A plain function pointer, so the case lambdas cannot capture; the pair helper, the image and
    // both colours are handed in as arguments instead.
    void (*draw)(DrawList2D&, decltype(pair)&, Image&, Color32, Color32);
    bool hides;
  } cases[] = {
      {"a solid rectangle over the screen", [](DrawList2D& l, auto&, Image&, Color32 c, Color32) { l.AddRectFilled({0, 0}, {100, 100}, c); }, true},
      {"a quad of two triangles", [](DrawList2D& l, auto& p, Image&, Color32 c, Color32) { p(l, {0, 0}, {100, 0}, {100, 100}, {0, 100}, c); }, true},
      {"the same pair wound the other way", [](DrawList2D& l, auto& p, Image&, Color32 c, Color32) { p(l, {100, 100}, {100, 0}, {0, 0}, {0, 100}, c); }, true},
      {"a rectangle one pixel short", [](DrawList2D& l, auto&, Image&, Color32 c, Color32) { l.AddRectFilled({0, 0}, {99, 100}, c); }, false},
      {"a see-through rectangle", [](DrawList2D& l, auto&, Image&, Color32, Color32 t) { l.AddRectFilled({0, 0}, {100, 100}, t); }, false},
      {"a textured quad (its texels may be clear)", [](DrawList2D& l, auto&, Image& i, Color32 c, Color32) { l.AddImage(&i, {0, 0}, {100, 100}, c); }, false},
      {"a turned quad", [](DrawList2D& l, auto& p, Image&, Color32 c, Color32) { p(l, {50, -50}, {150, 50}, {50, 150}, {-50, 50}, c); }, false},
      {"two triangles not sharing a diagonal", [](DrawList2D& l, auto&, Image&, Color32 c, Color32) {
         l.AddTriangle({{0, 0}, {0, 0}, c}, {{100, 0}, {0, 0}, c}, {{100, 100}, {0, 0}, c});
         // The second triangle lists its corners in a different order from the one pair emits. The
         // two together do cover the square, yet the expected answer is false: Hides recognises
         // particular layouts and does not work out coverage in general.
         l.AddTriangle({{0, 0}, {0, 0}, c}, {{0, 100}, {0, 0}, c}, {{100, 100}, {0, 0}, c});
       }, false},
      {"a quad clipped to half the screen", [](DrawList2D& l, auto&, Image&, Color32 c, Color32) {
         // The rectangle's vertices still span the whole screen, so only the clip tells Hides that
         // everything above y = 50 stays uncovered.
         l.PushClipRect({0, 0, 100, 50});
         l.AddRectFilled({0, 0}, {100, 100}, c);
         l.PopClipRect();
       }, false},
      {"a small solid rectangle before a see-through cover", [](DrawList2D& l, auto&, Image&, Color32 c, Color32 t) {
         // Opacity and coverage must come from the same shape: this one is opaque but small, the
         // next one is large but see-through.
         l.AddRectFilled({10, 10}, {20, 20}, c);
         l.AddRectFilled({0, 0}, {100, 100}, t);
       }, false},
  };
  for (const Case& c : cases) {
    DrawList2D list;
    c.draw(list, pair, texture, solid, seeThrough);
    EXPECT_EQ(list.Hides(screen), c.hides) << c.what;
    list.Clear();
    EXPECT_FALSE(list.Hides(screen)) << c.what << ": a cleared list hides nothing";
  }
}

TEST(DrawList2D, QuadUvTopLeftIsAtTheTopEdge) {
  DrawList2D list;
  // The first uv belongs to the top left corner and the second to the bottom right, while
  // positions run from the bottom left to the top right. So v = 0.5 goes with y = 60 and v = 1
  // with y = 20.
  list.AddQuad({10, 20}, {30, 60}, {0.25f, 0.5f}, {0.75f, 1.f}, Color32{});
  for (const Vertex2D& v : list.vertices()) {
    EXPECT_FLOAT_EQ(v.uv.x, v.position.x == 10 ? 0.25f : 0.75f);
    EXPECT_FLOAT_EQ(v.uv.y, v.position.y == 60 ? 0.5f : 1.f);  // y up: top edge is max.y
  }
}

TEST(DrawList2D, RoundedRectStaysInsideItsBoundsAndClampsTheRadius) {
  // Zero gives square corners, 4 fits, and 1000 is far beyond 5, half the shorter side, so
  // unclamped arcs would leave the box.
  for (float radius : {0.f, 4.f, 1000.f}) {
    DrawList2D list;
    list.AddRoundedRectFilled({0, 0}, {20, 10}, radius, Color32{255, 0, 0, 255});
    ASSERT_FALSE(list.empty()) << radius;
    for (const Vertex2D& v : list.vertices()) {
      EXPECT_GE(v.position.x, -1e-4f);
      EXPECT_LE(v.position.x, 20 + 1e-4f);
      EXPECT_GE(v.position.y, -1e-4f);
      EXPECT_LE(v.position.y, 10 + 1e-4f);
    }
  }
}

}  // namespace
}  // namespace wyrm
