/*
 * Paints the flag and card-shape atlases from code instead of loading image files.
 * InstallLeaderboardAtlases registers one generator per region and one for the card shapes,
 * guarded by a flag kept in the World. A region's generator walks its row of the flag table,
 * painting the field first and the emblem over it. The position of a flag in its row becomes its
 * sprite index, which saved cards refer to.
 */
#include "game/leaderboard/flags.h"

#include "game/leaderboard/card.h"

#include <array>
#include <cmath>

#include "engine/scene/world.h"
#include "engine/ui/paint.h"
#include "engine/ui/sprite_atlas.h"

namespace wyrm::game {

namespace {

// Pixel size of a flag. The cross, border and emblem shapes use fixed pixel offsets, so changing
// this size calls for new offsets there too.
constexpr int kW = 96, kH = 64;

enum class Field { HStripes, VStripes, Cross, Diagonal, Quarters, Border, Chevron };
enum class Emblem { Ring, Diamond, Star, Tower, Wing };

// One flag as data: DrawField reads the field and its three colours, DrawEmblem the emblem and its
// colour. Many entries repeat the first colour as the third, which the Cross and Diagonal cases
// treat specially.
struct FlagDesc {
  Field field;
  std::array<uint32_t, 3> colours;  // 0xRRGGBB
  Emblem emblem;
  uint32_t emblemColour;
};

// Splits 0xRRGGBB into channels from 0 to 1 with full opacity: 0x2f4f6f becomes 47/255, 79/255 and
// 111/255.
Color Hex(uint32_t c) { return Color(((c >> 16) & 255) / 255.f, ((c >> 8) & 255) / 255.f, (c & 255) / 255.f, 1); }

// Eight per region; colour families lean by region so a board reads varied.
constexpr FlagDesc kFlags[4][kFlagsPerRegion] = {
    {  // Germanic: cool stripes and offset crosses
     {Field::HStripes, {0x2f4f6f, 0xd9c36a, 0x2f4f6f}, Emblem::Wing, 0xf4f1e6},
     {Field::Cross, {0x3c6e57, 0xe8e2c8, 0x3c6e57}, Emblem::Ring, 0x9b2d2d},
     {Field::VStripes, {0x5b3f73, 0xc0c7d1, 0x5b3f73}, Emblem::Tower, 0x1e1e28},
     {Field::Quarters, {0x8c5a2b, 0x2b4c7e, 0x8c5a2b}, Emblem::Star, 0xf2d15c},
     {Field::Border, {0x1f5e66, 0xe6d9b8, 0x1f5e66}, Emblem::Diamond, 0x7a2e4d},
     {Field::Chevron, {0x44505c, 0xd6a24e, 0x9fb6c7}, Emblem::Wing, 0x283038},
     {Field::Diagonal, {0x6e2f3a, 0x9db38c, 0x6e2f3a}, Emblem::Ring, 0xf7f0dc},
     {Field::HStripes, {0x7d8c3a, 0x27323f, 0x7d8c3a}, Emblem::Tower, 0xe9dcb0}},
    {  // Hispanic: warm bold bands
     {Field::HStripes, {0xc2532b, 0xf0c94b, 0x2d7f6e}, Emblem::Star, 0x2b1e16},
     {Field::Diagonal, {0xe07b39, 0x3b2f6b, 0xe07b39}, Emblem::Ring, 0xf6e7b4},
     {Field::VStripes, {0x9c2f5a, 0xf4d06f, 0x9c2f5a}, Emblem::Wing, 0x30232b},
     {Field::Chevron, {0xd8893a, 0x2a5d8c, 0xf1e3c2}, Emblem::Diamond, 0xb23a3a},
     {Field::Border, {0x7b3fa0, 0xf2b84b, 0x7b3fa0}, Emblem::Tower, 0x4a2a12},
     {Field::Quarters, {0xc9463d, 0x3d8c62, 0xc9463d}, Emblem::Star, 0xfbeab8},
     {Field::Cross, {0xe3a13b, 0x6b2a2a, 0xe3a13b}, Emblem::Wing, 0xf7f1df},
     {Field::HStripes, {0x2f6f8f, 0xe87e5b, 0x2f6f8f}, Emblem::Ring, 0xfff2cc}},
    {  // Anglican: crosses and borders on deep blues and greens
     {Field::Cross, {0x243b6b, 0xd9d4c7, 0x9b3b3b}, Emblem::Tower, 0xe8c35a},
     {Field::Border, {0x1b4d3e, 0xc99a3c, 0x1b4d3e}, Emblem::Wing, 0xf2ede0},
     {Field::Quarters, {0x3a3f7a, 0xb8c4cf, 0x3a3f7a}, Emblem::Diamond, 0xc04848},
     {Field::Chevron, {0x5a2340, 0xd8cba8, 0x2c4a6e}, Emblem::Star, 0xe6b84a},
     {Field::VStripes, {0x2e5c45, 0xe3d5a8, 0x6a3b6e}, Emblem::Ring, 0x202020},
     {Field::Diagonal, {0x1f3556, 0x8ab0c8, 0x1f3556}, Emblem::Tower, 0xf0e6cc},
     {Field::HStripes, {0x6f2d2d, 0xbfc8b0, 0x3f5a2d}, Emblem::Wing, 0x1b2433},
     {Field::Cross, {0x4f6b3a, 0xf0e2b6, 0x4f6b3a}, Emblem::Diamond, 0x3b2a5a}},
    {  // Hindu: saffron, teal and green with rich emblems
     {Field::HStripes, {0xe98b2a, 0xf6efe0, 0x2e8b57}, Emblem::Wing, 0x3a2a7a},
     {Field::Diagonal, {0x1e8a8a, 0xf0b63c, 0x1e8a8a}, Emblem::Star, 0x7a2340},
     {Field::Chevron, {0xb8402f, 0x2d6a4f, 0xf4e1b5}, Emblem::Ring, 0xf2c14e},
     {Field::Border, {0xd46a1f, 0x265c7e, 0xd46a1f}, Emblem::Diamond, 0xfdf3d6},
     {Field::VStripes, {0x6a2c70, 0xf3c623, 0x6a2c70}, Emblem::Tower, 0x1f4d3a},
     {Field::Quarters, {0x2f7f4f, 0xe3763a, 0x2f7f4f}, Emblem::Wing, 0xfbf0d0},
     {Field::Cross, {0xc7364a, 0xf6d58e, 0xc7364a}, Emblem::Star, 0x234a6b},
     {Field::HStripes, {0x1b6f73, 0xf2a541, 0x8f2f4f}, Emblem::Ring, 0xfff6e0}},
};

// Paints the background in layers, later shapes covering earlier ones, so the order of the calls
// within a case matters. The y axis runs downwards, with x = 0 at the hoist.
void DrawField(Image& img, const FlagDesc& f) {
  const Color a = Hex(f.colours[0]), b = Hex(f.colours[1]), c = Hex(f.colours[2]);
  const float w = kW, h = kH;
  auto rect = [&](float x0, float y0, float x1, float y1, Color col) {
    const Vec2 q[4] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    paint::FillPolygon(img, q, Paint::Solid(col));
  };
  switch (f.field) {
    case Field::HStripes:
      rect(0, 0, w, h / 3, a), rect(0, h / 3, w, 2 * h / 3, b), rect(0, 2 * h / 3, w, h, c);
      break;
    case Field::VStripes:
      rect(0, 0, w / 3, h, a), rect(w / 3, 0, 2 * w / 3, h, b), rect(2 * w / 3, 0, w, h, c);
      break;
    case Field::Cross:  // off-centre towards the hoist
      // Both arms are 14 pixels thick, from 26 to 40 across and from 25 to 39 down.
      rect(0, 0, w, h, a), rect(26, 0, 40, h, b), rect(0, 25, w, 39, b);
      // A distinct third colour adds a 6-pixel inner cross, leaving 4 pixels of b on either side.
      // When c equals a it is left out, since it would split the arms with the background colour.
      if (c != a) rect(30, 0, 36, h, c), rect(0, 29, w, 35, c);
      break;
    case Field::Diagonal: {
      rect(0, 0, w, h, a);
      // This triangle covers the lower right half, leaving a in the upper left.
      const Vec2 t[3] = {{w, 0}, {w, h}, {0, h}};
      paint::FillPolygon(img, t, Paint::Solid(b));
      // The stripe follows the edge between the two halves. When c equals a it takes b instead and
      // merges with the triangle.
      paint::StrokePolyline(img, std::array<Vec2, 2>{Vec2(0, h), Vec2(w, 0)}, false, 6, Paint::Solid(c == a ? b : c));
      break;
    }
    case Field::Quarters:
      // The top left takes a and the bottom right c, so equal values give a two-colour
      // checkerboard.
      rect(0, 0, w / 2, h / 2, a), rect(w / 2, 0, w, h / 2, b), rect(0, h / 2, w / 2, h, b), rect(w / 2, h / 2, w, h, c);
      break;
    case Field::Border:
      // The inner rectangle leaves an 8-pixel frame of a; the third colour plays no part here.
      rect(0, 0, w, h, a), rect(8, 8, w - 8, h - 8, b);
      break;
    case Field::Chevron: {
      rect(0, 0, w, h / 2, b), rect(0, h / 2, w, h, c);
      // The wedge is painted last, over both halves, and its tip reaches 0.45 * 96 = 43.2 pixels
      // in from the hoist.
      const Vec2 t[3] = {{0, 0}, {w * 0.45f, h / 2}, {0, h}};
      paint::FillPolygon(img, t, Paint::Solid(a));
      break;
    }
  }
}

// Shapes are given as offsets from o, which lies at about (71, 19) on a 96 by 64 flag. It must run
// after DrawField, which paints over the whole image.
void DrawEmblem(Image& img, const FlagDesc& f) {
  const Color e = Hex(f.emblemColour);
  // Emblems sit in the upper fly corner, where few real flags put theirs.
  const Vec2 o(kW * 0.74f, kH * 0.30f);
  switch (f.emblem) {
    case Emblem::Ring:
      paint::StrokeCircle(img, o, 9, 4, Paint::Solid(e));
      paint::FillCircle(img, o, 3, Paint::Solid(e));
      break;
    case Emblem::Diamond: {
      const Vec2 d[4] = {o + Vec2(0, -11), o + Vec2(8, 0), o + Vec2(0, 11), o + Vec2(-8, 0)};
      paint::FillPolygon(img, d, Paint::Solid(e));
      break;
    }
    case Emblem::Star: {  // four-pointed
      std::array<Vec2, 8> s;
      for (int i = 0; i < 8; ++i) {
        // The angle grows by 45 degrees a step and the radius alternates between 12 and 4. Step 0
        // gives (0, -12), the top tip, and step 1 about (2.8, -2.8), the notch beside it.
        float ang = 3.14159265f * i / 4, r = i % 2 ? 4.f : 12.f;
        s[static_cast<size_t>(i)] = o + Vec2(std::sin(ang) * r, -std::cos(ang) * r);
      }
      paint::FillPolygon(img, s, Paint::Solid(e));
      break;
    }
    case Emblem::Tower: {
      const Vec2 t[12] = {o + Vec2(-8, 10), o + Vec2(-8, -6), o + Vec2(-8, -11), o + Vec2(-4, -11), o + Vec2(-4, -7),
                          o + Vec2(-1, -7), o + Vec2(-1, -11), o + Vec2(2, -11), o + Vec2(2, -7), o + Vec2(8, -7),
                          o + Vec2(8, -11), o + Vec2(8, 10)};
      paint::FillPolygon(img, t, Paint::Solid(e));
      break;
    }
    case Emblem::Wing: {  // the game's wing: three swept feathers
      for (int i = 0; i < 3; ++i) {
        // Each feather starts 6 pixels higher than the one before, while its tip drops by 2, so
        // the three draw together towards the right: the tips lie at y -10, -8 and -6.
        const Vec2 p[3] = {o + Vec2(-10, 8 - i * 6.f), o + Vec2(12, -10 + i * 2.f), o + Vec2(-4, 12 - i * 6.f)};
        paint::FillPolygon(img, p, Paint::Solid(e));
      }
      break;
    }
  }
}

// The region's number selects the table row, so the rows must stay in the order of the REGION
// values. Reordering flags within a row changes what the spriteIndex of a saved card shows.
Result<std::shared_ptr<const SpriteAtlas>> BuildRegion(REGION region) {
  SpriteAtlasBuilder b(FlagAtlasName(region));
  for (int i = 0; i < kFlagsPerRegion; ++i) {
    const FlagDesc& f = kFlags[static_cast<int>(region)][i];
    Image& img = b.Add("flag_" + std::to_string(i), kW, kH);
    DrawField(img, f);
    DrawEmblem(img, f);
  }
  return b.Build();
}

// The card shapes: a white rounded panel (9-sliced, tinted per use) and a
// round badge behind the flag.
Result<std::shared_ptr<const SpriteAtlas>> BuildCardShapes() {
  SpriteAtlasBuilder b("leaderboard_ui");
  // The 20-pixel border takes in the whole rounded corner, which ends at 1 + 18 = 19, so
  // stretching the middle leaves the corners in shape.
  Image& panel = b.Add("panel", 64, 64, Vec4(20));
  paint::FillRoundedRect(panel, Vec2(1), Vec2(63), 18, Paint::Solid(Color(1)));
  Image& badge = b.Add("badge", 64, 64);
  // A radius of 31 around the centre 32 leaves a 1-pixel margin, so the edge of the circle is not
  // cut off.
  paint::FillCircle(badge, Vec2(32), 31, Paint::Solid(Color(1)));
  return b.Build();
}

struct FlagAtlasesInstalled {
  bool done = false;
};

}  // namespace

// The results must match the default atlas names in Leaderboard::Fields, through which the board
// looks its flags up.
std::string FlagAtlasName(REGION region) { return std::string("flags_") + RegionKey(region); }

void InstallLeaderboardAtlases(World& world) {
  // The flag lives in the World's persistent area, so a leaderboard woken in a later scene finds
  // it set and adds no second set of generators.
  auto& installed = world.Persistent<FlagAtlasesInstalled>();
  if (installed.done) return;
  installed.done = true;
  auto& atlases = SpriteAtlases::Install(world);
  for (int r = 0; r < 4; ++r) {
    REGION region = static_cast<REGION>(r);
    // Region is captured by value, so the generator does not depend on the loop's variable.
    atlases.AddGenerator(FlagAtlasName(region), [region] { return BuildRegion(region); });
  }
  atlases.AddGenerator("leaderboard_ui", BuildCardShapes);
}

}  // namespace wyrm::game
