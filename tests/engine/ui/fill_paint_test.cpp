/*
 * Exercises three neighbouring pieces without a world or a scene: filled-rectangle geometry, CPU
 * painting into images, and sprite atlases with their lookups. The fill tests put FillContains
 * against hand-picked points and then against the triangles of BuildFillPolygon, so that what is
 * drawn and what can be hit stay alike. The paint tests draw into small images and read pixels
 * back, with one of them recomputing an outline by brute force. The atlas test follows a sprite
 * from the builder through Build to a lookup by "atlas/sprite" name, and pins the error texts on
 * the way.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/ui/fill.h"
#include "engine/ui/paint.h"
#include "engine/ui/sprite_atlas.h"

namespace wyrm {
namespace {

// One fill setting with points that must be hit and points that must not; either list may be
// empty, which simply checks nothing on that side.
struct FillCase {
  const char* name;
  FillSpec fill;
  std::vector<Vec2> inside;
  std::vector<Vec2> outside;
};

class FillHitTest : public testing::TestWithParam<FillCase> {};

// Rectangle [0, 100] x [0, 200] (taller than wide), y up.
TEST_P(FillHitTest, PointsInAndOutOfTheFilledArea) {
  const FillCase& c = GetParam();
  for (Vec2 p : c.inside) EXPECT_TRUE(FillContains({0, 0}, {100, 200}, c.fill, p)) << p.x << "," << p.y;
  for (Vec2 p : c.outside) EXPECT_FALSE(FillContains({0, 0}, {100, 200}, c.fill, p)) << p.x << "," << p.y;
}

// The 0.99 case pins how the angle is measured. The gap is 3.6 degrees, and (56, 1) lies 6 across
// and 99 below the centre, about 3.5 degrees in real pixels, yet it must be filled. With the
// rectangle stretched to a square it is 6/50 against 99/100, about 6.9 degrees and past the gap,
// while (53, 1) becomes 3/50 against 99/100, about 3.5 degrees and inside it. An amount of 7 acts
// as 1, and a full fill still ends at the rectangle's edge.
INSTANTIATE_TEST_SUITE_P(
    All, FillHitTest,
    testing::Values(
        // From six o'clock, clockwise on screen: the left half first.
        FillCase{"RadialHalfClockwiseFromBottom", {FillMethod::Radial360, FillOrigin::Bottom, true, 0.5f},
                 {{25, 100}, {49, 5}, {10, 190}, {49, 195}}, {{75, 100}, {51, 5}, {90, 10}, {51, 195}}},
        FillCase{"RadialHalfCounterClockwise", {FillMethod::Radial360, FillOrigin::Bottom, false, 0.5f},
                 {{75, 100}, {51, 5}}, {{25, 100}, {49, 5}}},
        FillCase{"RadialQuarterFromTop", {FillMethod::Radial360, FillOrigin::Top, true, 0.25f},
                 {{75, 150}, {99, 101}}, {{25, 150}, {75, 50}, {25, 50}}},
        FillCase{"RadialNearlyFull", {FillMethod::Radial360, FillOrigin::Bottom, true, 0.99f},
                 {{75, 100}, {56, 1}}, {{50.5f, 1}, {53, 1}}},
        FillCase{"RadialEmpty", {FillMethod::Radial360, FillOrigin::Bottom, true, 0.f}, {}, {{50, 100}, {10, 10}}},
        FillCase{"RadialFull", {FillMethod::Radial360, FillOrigin::Right, false, 1.f}, {{50, 100}, {99, 1}}, {{101, 1}}},
        FillCase{"HorizontalFromLeft", {FillMethod::Horizontal, FillOrigin::Left, true, 0.3f}, {{29, 100}},
                 {{31, 100}}},
        FillCase{"HorizontalFromRight", {FillMethod::Horizontal, FillOrigin::Right, true, 0.3f}, {{71, 100}},
                 {{69, 100}}},
        FillCase{"VerticalFromTop", {FillMethod::Vertical, FillOrigin::Top, true, 0.5f}, {{50, 150}}, {{50, 90}}},
        FillCase{"AmountIsClamped", {FillMethod::Vertical, FillOrigin::Bottom, true, 7.f}, {{50, 199}}, {}}),
    [](const testing::TestParamInfo<FillCase>& i) { return std::string(i.param.name); });

// Walks the fan as triangles made of point 0 and two neighbours. Fewer than three points make no
// triangle, so an empty polygon contains nothing; writing the bound as i + 1 < size also keeps the
// unsigned arithmetic from wrapping.
bool InFan(const std::vector<FillPoint>& fan, Vec2 p) {
  // Twice the signed area of a, b, c: positive when c lies to the left of the line from a to b.
  auto cross = [](Vec2 a, Vec2 b, Vec2 c) { return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x); };
  for (size_t i = 1; i + 1 < fan.size(); ++i) {
    Vec2 a = fan[0].position, b = fan[i].position, c = fan[i + 1].position;
    float d1 = cross(a, b, p), d2 = cross(b, c, p), d3 = cross(c, a, p);
    // Mixed signs mean the point is outside. Testing for a mix instead of one fixed sign accepts
    // both windings, which matters because the fan may turn either way, and a zero puts a point on
    // an edge inside.
    bool neg = d1 < 0 || d2 < 0 || d3 < 0, pos = d1 > 0 || d2 > 0 || d3 > 0;
    if (!(neg && pos)) return true;
  }
  return false;
}

// What is drawn and what is hit come from one definition: a grid of points
// agrees between the polygon and the hit test for every origin and direction.
TEST(FillPolygon, DrawnAreaMatchesTheHitTest) {
  for (float amount : {0.1f, 0.3f, 0.5f, 0.62f, 0.9f})
    for (int o = 0; o < 4; ++o)
      for (bool cw : {true, false}) {
        // The cast relies on the four origins having the values 0 to 3.
        FillSpec f{FillMethod::Radial360, static_cast<FillOrigin>(o), cw, amount};
        std::vector<FillPoint> fan;
        BuildFillPolygon({0, 0}, {100, 200}, f, fan);
        int mismatches = 0;
        // The odd starts and steps give 22 rows of 15 points, none of them on the centre lines x =
        // 50 or y = 100, where rounding could make the two calculations disagree over a point on
        // the border.
        for (float y = 3.7f; y < 200; y += 9.1f)
          for (float x = 2.3f; x < 100; x += 6.9f)
            if (InFan(fan, {x, y}) != FillContains({0, 0}, {100, 200}, f, {x, y})) ++mismatches;
        EXPECT_EQ(mismatches, 0) << "amount " << amount << " origin " << o << " cw " << cw;
        for (const FillPoint& p : fan) {
          // The rectangle starts at the origin, so the unit coordinate is just the position
          // divided by the size.
          EXPECT_NEAR(p.unit.x, p.position.x / 100.f, 1e-4f);
          EXPECT_NEAR(p.unit.y, p.position.y / 200.f, 1e-4f);
        }
      }
}

TEST(Paint, ShapesCoverInsideFadeAtTheEdgeAndLeaveTheRest) {
  Image img(64, 64);
  // Pixel (42, 31) has its centre at (42.5, 31.5), about 10.51 from the circle's centre, hence the
  // loose bounds around half coverage below.
  paint::FillCircle(img, {32, 32}, 10.5f, Paint::Solid({1, 0, 0, 1}));
  EXPECT_EQ(img.GetPixel(32, 32), (Color32{255, 0, 0, 255}));
  EXPECT_EQ(img.GetPixel(32, 50).a, 0);
  uint8_t edge = img.GetPixel(42, 31).a;  // its centre lies on the circle's edge: half covered
  EXPECT_GT(edge, 60);
  EXPECT_LT(edge, 200);

  Image box(40, 40);
  // The centre of pixel (0, 0) is 11.5 away on both axes from the corner arc's centre at (12, 12),
  // about 16.3 in all, so a radius of 12 leaves it empty.
  paint::FillRoundedRect(box, {0, 0}, {40, 40}, 12, Paint::Linear({0, 0}, {1, 1, 1, 1}, {0, 40}, {0, 0, 0, 1}));
  EXPECT_EQ(box.GetPixel(0, 0).a, 0) << "rounded corner";
  EXPECT_EQ(box.GetPixel(20, 20).a, 255);
  EXPECT_GT(box.GetPixel(20, 2).r, box.GetPixel(20, 37).r) << "gradient runs top (white) to bottom (black)";

  Image tri(32, 32);
  Vec2 pts[] = {{2, 30}, {16, 2}, {30, 30}};
  paint::FillPolygon(tri, pts, Paint::Solid({0, 1, 0, 1}));
  EXPECT_EQ(tri.GetPixel(16, 20).a, 255);
  EXPECT_EQ(tri.GetPixel(3, 3).a, 0);

  Image sq(32, 32);
  Vec2 square[] = {{8, 8}, {24, 8}, {24, 24}, {8, 24}};
  paint::FillPolygon(sq, square, Paint::Solid({0, 1, 0, 1}));
  // The square covers rows 8 to 23. Row 7 is one pixel away and gets the full outline, while row 2
  // is six away, well past a width of 2.
  paint::Outline(sq, 2, {0, 0, 0, 1});
  EXPECT_EQ(sq.GetPixel(16, 16), (Color32{0, 255, 0, 255})) << "the shape stays on top of its outline";
  EXPECT_EQ(sq.GetPixel(16, 7), (Color32{0, 0, 0, 255})) << "a dark ring just outside";
  EXPECT_EQ(sq.GetPixel(16, 2).a, 0) << "and nothing beyond its width";
}

TEST(Paint, OutlineIsTheBestFadedAlphaWithinItsWidth) {
  // Against the ring worked out pixel by pixel: shapes cut by the image's
  // edges, half-transparent ones, a lone pixel, and widths between pixels.
  auto shapes = [] {
    // Built afresh for each width, so no outline is laid over an earlier one.
    std::vector<Image> out;
    Image corner(40, 30);
    paint::FillCircle(corner, {3, 4}, 9, Paint::Solid({1, 0, 0, 1}));
    paint::FillCircle(corner, {38, 27}, 6, Paint::Solid({0, 0, 1, 0.5f}));
    out.push_back(std::move(corner));
    Image ramp(24, 24);
    paint::FillRoundedRect(ramp, {5, 5}, {19, 19}, 4, Paint::Linear({0, 5}, {1, 1, 1, 0.1f}, {0, 19}, {1, 1, 1, 1}));
    out.push_back(std::move(ramp));
    Image dot(9, 9);
    dot.SetPixel(4, 4, Color32{255, 255, 255, 200});
    out.push_back(std::move(dot));
    return out;
  };
  for (float width : {0.6f, 2.f, 3.5f, 5.f}) {
    for (Image& img : shapes()) {
      // Rounding up is enough: a pixel beyond r is at least width + 1 away, and the fade reaches
      // zero at width + 0.5.
      const int r = static_cast<int>(std::ceil(width));
      std::vector<float> ring;
      for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
          float best = 0.f;
          for (int dy = -r; dy <= r; ++dy)
            for (int dx = -r; dx <= r; ++dx) {
              float dist = std::sqrt(static_cast<float>(dx * dx + dy * dy));
              // Full strength up to width - 0.5, then a fade over one pixel. With width 2, a pixel
              // of alpha 200 at distance 2 gives 200/255 * 0.5, about 0.39. The window also runs
              // over the image's borders, so GetPixel has to accept coordinates outside it.
              best = std::max(best, img.GetPixel(x + dx, y + dy).a / 255.f * std::clamp(width + 0.5f - dist, 0.f, 1.f));
            }
          ring.push_back(best);
        }
      Image expected = img;
      for (size_t i = 0; i < ring.size(); ++i) {
        // The ring was filled row by row, so sharing the index i relies on pixels() having the
        // same order.
        Color top = img.pixels()[i].ToColor(), under(0.1f, 0.2f, 0.3f, ring[i]);
        // The shape goes over the outline. Colours are weighted by alpha and divided by the total
        // again, so a total of zero needs its own branch.
        float a = top.a + under.a * (1.f - top.a);
        expected.mutablePixels()[i] =
            a > 0.f ? Color32::From(Color((Vec3(top) * top.a + Vec3(under) * under.a * (1.f - top.a)) / a, a))
                    : Color32::From(Color(0));
      }
      Image got = img;
      paint::Outline(got, width, {0.1f, 0.2f, 0.3f, 1});
      ASSERT_EQ(got.pixels().size(), expected.pixels().size());
      size_t wrong = 0;
      // Compared exactly, with no tolerance, so a change to rounding in Outline shows up here.
      for (size_t i = 0; i < ring.size(); ++i) wrong += !(got.pixels()[i] == expected.pixels()[i]);
      EXPECT_EQ(wrong, 0u) << "width " << width << ", image " << img.width() << "x" << img.height();
    }
  }
}

TEST(Paint, TextDrawsGlyphPixels) {
  auto font = Font::Load(kDefaultBoldFontPath, 32);
  ASSERT_TRUE(font.ok()) << font.error();
  Image img(128, 48);
  paint::DrawText(img, *font.value(), "Hi", {8, 4}, 36, {1, 1, 1, 1});
  int lit = 0;
  // Counts pixels more than half opaque, which leaves faint glyph edges out.
  for (const Color32& c : img.pixels()) lit += c.a > 128;
  EXPECT_GT(lit, 100);
  EXPECT_EQ(img.GetPixel(120, 24).a, 0) << "nothing past the text";
}

TEST(SpriteAtlas, PacksNamedSpritesAndNamesWhatIsMissing) {
  SpriteAtlasBuilder b("icons");
  // Add hands back the sprite's own image, which is painted in place before Build packs it.
  paint::FillCircle(b.Add("dot", 16, 16), {8, 8}, 6, Paint::Solid({1, 1, 1, 1}));
  b.Add("panel", 40, 20, Vec4(8)).Fill({10, 20, 30, 255});
  auto atlas = b.Build();
  ASSERT_TRUE(atlas.ok()) << atlas.error();
  const SpriteAtlas& a = *atlas.value();
  int panel = a.Find("panel");
  // A failed lookup is negative and would turn into a huge index in the cast below, so the test
  // has to stop here.
  ASSERT_GE(panel, 0);
  const SpriteDef& d = a.sprites()[static_cast<size_t>(panel)];
  // The sprite's position is counted in atlas pixels; three in from its corner is well within the
  // 40x20 panel.
  EXPECT_EQ(a.image().GetPixel(d.x + 3, d.y + 3), (Color32{10, 20, 30, 255}));
  EXPECT_NEAR(d.uvMax.x - d.uvMin.x, 40.f / static_cast<float>(a.image().width()), 1e-6f);

  SpriteAtlases set;
  set.Add(atlas.value());
  EXPECT_TRUE(set.Find("icons/dot").ok());
  auto missing = set.Find("icons/fier");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "sprite atlas \"icons\" has no sprite \"fier\"");
  EXPECT_EQ(set.Find("eggs/red").error(), "no sprite atlas \"eggs\"");
  // A bare sprite name is not searched for across the atlases.
  EXPECT_FALSE(set.Find("dot").ok());

  SpriteAtlasBuilder dup("x");
  dup.Add("a", 4, 4);
  dup.Add("a", 4, 4);
  // Adding a name twice goes through quietly at Add and is reported by Build.
  EXPECT_NE(dup.Build().error().find("sprite \"a\" is added twice"), std::string::npos);
}

}  // namespace
}  // namespace wyrm
