/*
 * Checks the CPU image: bounds handling, blending, clipped fills and copies, identity tracking and
 * PNG files. Writes that fall outside the image are dropped, so callers may pass rectangles that
 * hang over an edge. Each image has an id, and a version that changes when a pixel is written. The
 * PNG test works on real files in the system's temporary directory.
 */
#include "engine/render/image.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace wyrm {
namespace {

TEST(Image, PixelsOutsideAreIgnoredAndReadAsTransparent) {
  Image img(4, 3, Color32{1, 2, 3, 4});
  img.SetPixel(-1, 0, Color32{9, 9, 9, 9});
  img.SetPixel(4, 0, Color32{9, 9, 9, 9});
  img.SetPixel(0, 3, Color32{9, 9, 9, 9});
  for (const Color32& p : img.pixels()) EXPECT_EQ(p, (Color32{1, 2, 3, 4}));
  EXPECT_EQ(img.GetPixel(10, 10), Color32{});
  img.SetPixel(3, 2, Color32{10, 20, 30, 40});
  // The last pixel of a 4x3 image is number 2 * 4 + 3 = 11, so its green byte sits at 11 * 4 + 1 =
  // 45.
  EXPECT_EQ(img.GetPixel(3, 2), (Color32{10, 20, 30, 40}));
  // Row-major, top row first.
  EXPECT_EQ(img.data()[(2 * 4 + 3) * 4 + 1], 20);
  EXPECT_TRUE(Image(-5, 3).empty());
}

TEST(Image, BlendPixelIsSourceOver) {
  struct Case {
    // Colours are not premultiplied. Alpha 128 is about 0.502, so red over opaque blue gives 255 *
    // 0.502 = 128 red and 127 blue. Over an empty pixel the source colour has to come through
    // whole, not darkened to about 100.
    Color32 dst, src, expect;
  };
  const Case cases[] = {
      {{0, 0, 0, 255}, {255, 255, 255, 255}, {255, 255, 255, 255}},  // opaque replaces
      {{0, 0, 0, 255}, {255, 0, 0, 0}, {0, 0, 0, 255}},              // transparent keeps
      {{0, 0, 255, 255}, {255, 0, 0, 128}, {128, 0, 127, 255}},      // half over opaque
      {{0, 0, 0, 0}, {200, 100, 50, 128}, {200, 100, 50, 128}},      // over empty keeps colour
  };
  for (const Case& c : cases) {
    Image img(1, 1, c.dst);
    img.BlendPixel(0, 0, c.src);
    const Color32 got = img.GetPixel(0, 0);
    // One step of slack allows for rounding to whole bytes.
    EXPECT_NEAR(got.r, c.expect.r, 1);
    EXPECT_NEAR(got.g, c.expect.g, 1);
    EXPECT_NEAR(got.b, c.expect.b, 1);
    EXPECT_NEAR(got.a, c.expect.a, 1);
  }
}

TEST(Image, FillRectAndBlitClipToTheImage) {
  Image img(4, 4);
  // Starts at -2 and is 4 wide, so only columns and rows 0 and 1 land on the image.
  img.FillRect(-2, -2, 4, 4, Color32{255, 0, 0, 255});
  EXPECT_EQ(img.GetPixel(1, 1).r, 255);
  EXPECT_EQ(img.GetPixel(2, 2).r, 0);
  Image src(3, 3, Color32{0, 255, 0, 255});
  // Only the source's top left pixel fits.
  img.Blit(src, 3, 3);
  EXPECT_EQ(img.GetPixel(3, 3).g, 255);
  EXPECT_EQ(img.GetPixel(2, 3).g, 0);
}

TEST(Image, CopiesHaveTheirOwnIdAndWritesBumpTheVersion) {
  Image a(2, 2);
  Image b = a;
  EXPECT_NE(a.id(), b.id());
  const uint32_t v = a.version();
  a.SetPixel(0, 0, Color32{1, 1, 1, 1});
  EXPECT_NE(a.version(), v);
  const uint64_t id = a.id();
  Image moved = std::move(a);
  // A move carries the id along and the source gets a different one, so the two objects never
  // share an id. Reading a after the move is deliberate.
  EXPECT_EQ(moved.id(), id);
  EXPECT_NE(a.id(), id);
}

TEST(Image, PngRoundTripAndErrorsNameTheFile) {
  const auto dir = std::filesystem::temp_directory_path() / "wyrm_image_test";
  std::filesystem::create_directories(dir);
  Image img(5, 3, Color32{10, 20, 30, 40});
  img.SetPixel(4, 0, Color32{250, 0, 0, 255});
  const std::string rgba = (dir / "rgba.png").string(), rgb = (dir / "rgb.png").string();
  ASSERT_TRUE(img.WritePng(rgba).ok());
  // Passing false leaves alpha out of the file, so the 40 written here reads back as 255.
  ASSERT_TRUE(img.WritePng(rgb, false).ok());
  auto back = Image::LoadPng(rgba);
  ASSERT_TRUE(back.ok()) << back.error();
  EXPECT_EQ(back->width(), 5);
  EXPECT_EQ(back->GetPixel(4, 0), (Color32{250, 0, 0, 255}));
  EXPECT_EQ(back->GetPixel(0, 2), (Color32{10, 20, 30, 40}));
  auto opaque = Image::LoadPng(rgb);
  ASSERT_TRUE(opaque.ok());
  EXPECT_EQ(opaque->GetPixel(0, 2), (Color32{10, 20, 30, 255}));

  auto missing = Image::LoadPng((dir / "nope.png").string());
  ASSERT_FALSE(missing.ok());
  EXPECT_NE(missing.error().find("nope.png"), std::string::npos);
  // WritePng does not create missing folders; it returns an error naming the path.
  Status bad = img.WritePng((dir / "no/such/dir/x.png").string());
  ASSERT_FALSE(bad.ok());
  EXPECT_NE(bad.error().find("x.png"), std::string::npos);
  // The path was writable above, so it is the empty image that is refused.
  EXPECT_FALSE(Image().WritePng(rgba).ok());
}

}  // namespace
}  // namespace wyrm
