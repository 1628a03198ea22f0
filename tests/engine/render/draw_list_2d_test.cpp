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
  ASSERT_EQ(cmds.size(), 5u);
  EXPECT_EQ(cmds[0].texture, &a);
  EXPECT_EQ(cmds[0].indexCount, 12u);
  EXPECT_EQ(cmds[1].texture, &b);
  EXPECT_FALSE(cmds[1].clipped);
  EXPECT_TRUE(cmds[2].clipped);
  EXPECT_EQ(cmds[3].clipRect, (Rect2D{5, 5, 5, 5}));  // nested clips intersect
  EXPECT_EQ(cmds[4].texture, nullptr);
  EXPECT_EQ(list.texture(), &b);  // AddRectFilled leaves the current texture alone
  uint32_t total = 0;
  for (const auto& c : cmds) {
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

TEST(DrawList2D, QuadUvTopLeftIsAtTheTopEdge) {
  DrawList2D list;
  list.AddQuad({10, 20}, {30, 60}, {0.25f, 0.5f}, {0.75f, 1.f}, Color32{});
  for (const Vertex2D& v : list.vertices()) {
    EXPECT_FLOAT_EQ(v.uv.x, v.position.x == 10 ? 0.25f : 0.75f);
    EXPECT_FLOAT_EQ(v.uv.y, v.position.y == 60 ? 0.5f : 1.f);  // y up: top edge is max.y
  }
}

TEST(DrawList2D, RoundedRectStaysInsideItsBoundsAndClampsTheRadius) {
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
