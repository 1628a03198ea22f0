/*
 * Checks font loading, the glyph atlas, text measurement, alignment and UTF-8 decoding. The suite
 * loads one font at 48 and shares it between the fixture's tests, which draw into a fresh
 * DrawList2D and judge the text by the vertices it leaves there. Decoding and failed loads are
 * tested without the shared font.
 */
#include "engine/render/font.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace wyrm {
namespace {

class FontTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    auto f = Font::Load(kDefaultFontPath, 48.f);
    ASSERT_TRUE(f.ok()) << f.error();
    font = *f;
  }
  // Releases the font when the suite ends instead of leaving it to static destruction at exit.
  static void TearDownTestSuite() { font.reset(); }
  static std::shared_ptr<Font> font;
};
std::shared_ptr<Font> FontTest::font;

// The limits start inverted so that the first vertex replaces both. An empty list would leave a
// width of -2e9, so check that something was drawn before calling this.
Rect2D Bounds(const DrawList2D& list) {
  Vec2 mn(1e9f), mx(-1e9f);
  for (const Vertex2D& v : list.vertices()) {
    mn = glm::min(mn, v.position);
    mx = glm::max(mx, v.position);
  }
  return {mn.x, mn.y, mx.x - mn.x, mx.y - mn.y};
}

TEST_F(FontTest, AtlasHoldsCoverageInAlpha) {
  const Image& atlas = font->atlas();
  ASSERT_FALSE(atlas.empty());
  int inked = 0;
  for (const Color32& p : atlas.pixels()) {
    EXPECT_EQ(p.r, 255);
    // The comparison adds 0 or 1, so this counts the texels that are more than half covered.
    inked += p.a > 128;
  }
  EXPECT_GT(inked, 1000);
  EXPECT_TRUE(font->HasGlyph('A'));
  EXPECT_TRUE(font->HasGlyph(0xE9));  // é
}

TEST_F(FontTest, MeasureScalesWithSizeAndLines) {
  const Vec2 one = font->Measure("Hello", 20);
  const Vec2 two = font->Measure("Hello", 40);
  EXPECT_GT(one.x, 20);
  EXPECT_NEAR(two.x, one.x * 2, 0.01f);
  EXPECT_LT(font->Measure("Hi", 20).x, one.x);
  const Vec2 lines = font->Measure("Hello\nHi", 20);
  EXPECT_FLOAT_EQ(lines.x, one.x);  // widest line
  // A line break adds exactly one line height, however short the second line is.
  EXPECT_NEAR(lines.y, one.y + font->LineHeight(20), 0.01f);
  EXPECT_FLOAT_EQ(font->Measure("", 20).x, 0);
}

TEST_F(FontTest, AlignmentPlacesTheTextInsideTheBox) {
  struct Case {
    TextAlign h;
    TextVAlign v;
  };
  const Rect2D box{100, 200, 400, 100};
  for (Case c : {Case{TextAlign::Left, TextVAlign::Top}, Case{TextAlign::Center, TextVAlign::Middle},
                 Case{TextAlign::Right, TextVAlign::Bottom}}) {
    DrawList2D list;
    TextStyle st;
    st.size = 30;
    st.align = c.h;
    st.valign = c.v;
    font->Draw(list, "Wyrm", box, st);
    ASSERT_FALSE(list.empty());
    EXPECT_EQ(list.commands()[0].texture, &font->atlas());
    const Rect2D b = Bounds(list);
    const float slack = 4;  // glyph side bearings
    switch (c.h) {
      case TextAlign::Left: EXPECT_NEAR(b.x, box.x, slack); break;
      case TextAlign::Center: EXPECT_NEAR(b.x + b.width / 2, box.x + box.width / 2, slack); break;
      case TextAlign::Right: EXPECT_NEAR(b.xMax(), box.xMax(), slack); break;
    }
    switch (c.v) {
      // y points up, so the top of the box is y = 300, and the highest ink has to end between 288
      // and 300.5.
      case TextVAlign::Top: EXPECT_LE(b.yMax(), box.yMax() + 0.5f); EXPECT_GT(b.yMax(), box.yMax() - 12); break;
      case TextVAlign::Middle: EXPECT_NEAR(b.y + b.height / 2, box.y + box.height / 2, 6); break;
      // The bottom of the box is y = 200, and the lowest ink has to start between 199.5 and 212.
      case TextVAlign::Bottom: EXPECT_GE(b.y, box.y - 0.5f); EXPECT_LT(b.y, box.y + 12); break;
    }
  }
}

TEST_F(FontTest, UnknownAndMalformedTextFallsBackToQuestionMark) {
  DrawList2D a, b;
  TextStyle st;
  font->DrawAt(a, "?", {0, 0}, st);
  font->DrawAt(b, "\xff", {0, 0}, st);  // malformed byte
  ASSERT_EQ(a.vertices().size(), b.vertices().size());
  // Equal texture coordinates mean both strings sample the same atlas cell, which shows that the
  // bad byte was drawn as the question mark glyph.
  for (size_t i = 0; i < a.vertices().size(); ++i) EXPECT_EQ(a.vertices()[i].uv, b.vertices()[i].uv);
  // Spaces advance the pen but draw nothing.
  DrawList2D c;
  font->DrawAt(c, "   ", {0, 0}, st);
  EXPECT_TRUE(c.empty());
}

TEST(Utf8, DecodesAndRejectsMalformedSequences) {
  struct Case {
    const char* text;
    // Expected code points in order. A malformed sequence gives one U+FFFD for each of its bytes,
    // so the two bytes of the overlong case give two.
    std::vector<uint32_t> cps;
  };
  const Case cases[] = {
      {"Ab", {'A', 'b'}},
      {"\xc3\xa9", {0xE9}},
      {"\xe2\x80\xa6", {0x2026}},
      {"\xf0\x9f\x90\x89", {0x1F409}},
      {"\xc0\xaf", {0xFFFD, 0xFFFD}},      // overlong
      {"\xe2\x80", {0xFFFD, 0xFFFD}},      // truncated
      {"\xed\xa0\x80", {0xFFFD, 0xFFFD, 0xFFFD}},  // surrogate
  };
  for (const Case& c : cases) {
    std::string_view s(c.text);
    std::vector<uint32_t> got;
    // The loop has no step of its own: DecodeUtf8 moves i forward, and it must use up at least one
    // byte even on bad input or the loop would never end.
    for (size_t i = 0; i < s.size();) got.push_back(DecodeUtf8(s, i));
    EXPECT_EQ(got, c.cps) << c.text;
  }
}

TEST(FontLoad, BadInputsGiveErrorsNamingTheFont) {
  auto missing = Font::Load("/no/such/font.ttf");
  ASSERT_FALSE(missing.ok());
  EXPECT_NE(missing.error().find("/no/such/font.ttf"), std::string::npos);
  auto garbage = Font::FromMemory(std::vector<uint8_t>(100, 0x41), 32, "junk.ttf");
  ASSERT_FALSE(garbage.ok());
  EXPECT_NE(garbage.error().find("junk.ttf"), std::string::npos);
  // The path is the good one here, so the failure can only come from the zero size.
  auto size = Font::Load(kDefaultFontPath, 0.f);
  EXPECT_FALSE(size.ok());
}

}  // namespace
}  // namespace wyrm
