/*
 * Paints the HUD's sprites in code and packs them into one atlas named "hud". Icon glyphs, bosses,
 * eggs, the crown, the heart and the glove are each drawn on a separate image, outlined there and
 * then laid over the target, so the outline follows the figure and not its backing. DrawHudAtlas
 * makes the whole set, and HudAtlas keeps the one result for the process, whichever thread asks
 * first. HudAtlasAhead can start that work on a thread of its own, and InstallHudArt registers
 * HudAtlas as the generator for the atlas name.
 */
#include "game/ui/hud_art.h"

#include <cmath>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

#include "engine/scene/world.h"
#include "engine/ui/paint.h"

namespace wyrm::game {

namespace {

constexpr float kPi = 3.14159265f;
const Color kInk{0.08f, 0.07f, 0.14f, 0.9f};  // the dark edge of glyphs
const Color kWhite{1, 1, 1, 1};

Paint Solid(Color c) { return Paint::Solid(c); }

// Source-over of `src` onto `dst`, both the same size.
void Over(Image& dst, const Image& src) {
  // Pixels with zero alpha are skipped, so dst keeps what it has there. The loops take their
  // bounds from src alone.
  for (int y = 0; y < src.height(); ++y)
    for (int x = 0; x < src.width(); ++x)
      if (Color32 c = src.GetPixel(x, y); c.a) dst.BlendPixel(x, y, c);
}

// Gives steps + 1 points with both ends included: from 0 to 90 in 2 steps gives 0, 45 and 90
// degrees. Since y runs down, 90 degrees is the bottom and rising angles turn clockwise on the
// picture. The step count is a divisor and must be above zero.
std::vector<Vec2> Arc(Vec2 c, float r, float fromDeg, float toDeg, int steps) {
  std::vector<Vec2> out;
  for (int i = 0; i <= steps; ++i) {
    float a = (fromDeg + (toDeg - fromDeg) * static_cast<float>(i) / static_cast<float>(steps)) * kPi / 180.f;
    out.emplace_back(c.x + r * std::cos(a), c.y + r * std::sin(a));
  }
  return out;
}

// Glyphs on a 160-pixel icon, white, centred on (80, 80); y runs down.
void Flame(Image& g) {
  // A main tongue with one on each side.
  const Vec2 outer[] = {{80, 12},  {92, 44},  {106, 30}, {116, 66}, {122, 94}, {114, 120}, {96, 136}, {80, 140},
                        {64, 136}, {46, 120}, {38, 94},  {44, 66},  {54, 30},  {68, 46}};
  paint::FillPolygon(g, outer, Solid(kWhite));
  const Vec2 inner[] = {{80, 62}, {90, 86}, {98, 108}, {92, 126}, {80, 132}, {68, 126}, {62, 108}, {70, 86}};
  paint::FillPolygon(g, inner, Solid(Color(1, 0.8f, 0.3f, 1)));
}

void Drop(Image& g) {
  // The arc runs from -30 degrees through the bottom to 210, leaving 120 degrees open at the top.
  // The point inserted in front, (80, 22), closes that gap as the tip of the drop.
  std::vector<Vec2> p = Arc(Vec2(80, 100), 34, -30, 210, 24);
  p.insert(p.begin(), Vec2(80, 22));
  paint::FillPolygon(g, p, Solid(kWhite));
  paint::FillCircle(g, Vec2(68, 104), 8, Solid(Color(0.75f, 1, 0.6f, 1)));
}

void Snowflake(Image& g) {
  for (int i = 0; i < 6; ++i) {
    float a = (90.f + 60.f * static_cast<float>(i)) * kPi / 180.f;
    // d points outwards along the arm and n lies across it, so the same offsets serve all six
    // directions.
    Vec2 d(std::cos(a), std::sin(a)), n(-d.y, d.x);
    const Vec2 arm[] = {Vec2(80), Vec2(80) + d * 54.f};
    paint::StrokePolyline(g, arm, false, 10, Solid(kWhite));
    Vec2 b = Vec2(80) + d * 34.f;
    // Both ends lie 14 pixels back towards the centre and 14 to either side of b, so the vee
    // points outwards. With b at 34 along the arm, the ends are at 20.
    const Vec2 vee[] = {b + (n - d) * 14.f, b, b - (n + d) * 14.f};
    paint::StrokePolyline(g, vee, false, 8, Solid(kWhite));
  }
  paint::FillCircle(g, Vec2(80), 12, Solid(kWhite));
}

void Bolt(Image& g) {
  const Vec2 p[] = {{96, 18}, {48, 90}, {76, 90}, {62, 142}, {114, 66}, {86, 66}, {104, 18}};
  paint::FillPolygon(g, p, Solid(kWhite));
}

void Fang(Image& g) {
  std::vector<Vec2> p;
  // Gum line across the top, then a curved tooth down to its point.
  p.emplace_back(34, 34);
  p.emplace_back(126, 34);
  for (int i = 0; i <= 10; ++i) {
    float t = static_cast<float>(i) / 10.f;
    p.emplace_back(112 - 26 * t - 6 * std::sin(t * kPi), 50 + 88 * t);
  }
  // Counts down so that the left edge runs back up and the outline goes round once without
  // crossing itself. The right edge ends at (86, 138) and this one starts at (76, 134), which
  // leaves the tip slightly blunt.
  for (int i = 10; i >= 0; --i) {
    float t = static_cast<float>(i) / 10.f;
    p.emplace_back(48 + 28 * t + 4 * std::sin(t * kPi), 50 + 88 * t - 4 * t);
  }
  paint::FillPolygon(g, p, Solid(kWhite));
  // Painted last, because the gum spans y 26 to 52 and has to cover the flat top of the tooth
  // polygon.
  paint::FillRoundedRect(g, Vec2(28, 26), Vec2(132, 52), 12, Solid(Color(1, 0.55f, 0.6f, 1)));
}

void Eye(Image& g) {
  // The upper lid is the top of a circle centred below the eye, the lower lid the bottom of one
  // centred above it. The first runs left to right and the second right to left, so joined they go
  // round once. The lids reach y 56 and 104, just the height of the iris of radius 24.
  std::vector<Vec2> p = Arc(Vec2(80, 136), 80, 222, 318, 20);
  std::vector<Vec2> lower = Arc(Vec2(80, 24), 80, 42, 138, 20);
  p.insert(p.end(), lower.begin(), lower.end());
  paint::FillPolygon(g, p, Solid(kWhite));
  paint::FillCircle(g, Vec2(80), 24, Solid(Color(0.35f, 0.36f, 0.42f, 1)));
  paint::FillCircle(g, Vec2(80), 11, Solid(Color(0.05f, 0.05f, 0.08f, 1)));
  paint::FillCircle(g, Vec2(72, 72), 6, Solid(kWhite));
}

void Star(Image& g) {
  std::vector<Vec2> p;
  for (int i = 0; i < 10; ++i) {
    // Even points are tips and odd ones notches, 36 degrees apart, which makes five of each.
    // Starting at -90 degrees puts the first tip straight up, at y = 84 - 58 = 26.
    float r = i % 2 ? 24.f : 58.f;
    float a = (-90.f + 36.f * static_cast<float>(i)) * kPi / 180.f;
    p.emplace_back(80 + r * std::cos(a), 84 + r * std::sin(a));
  }
  paint::FillPolygon(g, p, Solid(kWhite));
  paint::FillCircle(g, Vec2(124, 34), 7, Solid(kWhite));
  paint::FillCircle(g, Vec2(34, 122), 5, Solid(kWhite));
}

void Beam(Image& g) {
  // A beam from a lens at the lower left to the upper right.
  const Vec2 d = glm::normalize(Vec2(1, -1)), n(-d.y, d.x);
  const Vec2 a(46, 114), b(136, 24);
  const Vec2 beam[] = {a + n * 12.f, b + n * 8.f, b - n * 8.f, a - n * 12.f};
  paint::FillPolygon(g, beam, Solid(kWhite));
  paint::FillCircle(g, a, 24, Solid(kWhite));
  paint::FillCircle(g, a, 11, Solid(Color(1, 0.6f, 0.65f, 1)));
}

void Rings(Image& g) {
  paint::FillCircle(g, Vec2(44, 80), 13, Solid(kWhite));
  // Each arc covers 96 degrees facing right from the dot at (44, 80); the widest reaches x = 44 +
  // 86 = 130.
  for (float r : {34.f, 60.f, 86.f}) {
    std::vector<Vec2> arc = Arc(Vec2(44, 80), r, -48, 48, 16);
    paint::StrokePolyline(g, arc, false, 11, Solid(kWhite));
  }
}

// One row describes an icon: its sprite name, the colour of its disc and the function that paints
// its glyph. ElementCard uses the same row for the matching reward card.
struct IconDef {
  const char* name;
  Color color;
  void (*glyph)(Image&);
};

// In the order of Skills.
const IconDef kIcons[] = {
    {"fire", Color(0.96f, 0.36f, 0.1f, 1), Flame},     {"acid", Color(0.36f, 0.74f, 0.16f, 1), Drop},
    {"ice", Color(0.3f, 0.68f, 0.96f, 1), Snowflake},  {"electric", Color(0.3f, 0.36f, 0.95f, 1), Bolt},
    {"teeth", Color(0.72f, 0.16f, 0.24f, 1), Fang},    {"stone", Color(0.5f, 0.5f, 0.56f, 1), Eye},
    {"magic", Color(0.62f, 0.28f, 0.9f, 1), Star},     {"laser", Color(0.9f, 0.1f, 0.2f, 1), Beam},
    {"sonic", Color(0.08f, 0.66f, 0.62f, 1), Rings},
};

// k is the share of the way to white: a channel of 0.2 with k = 0.5 becomes 0.6. Alpha is kept.
Color Lighter(Color c, float k) { return Color(Vec3(c) + (Vec3(1) - Vec3(c)) * k, c.a); }
// k is the share taken away: 0.8 with k = 0.5 becomes 0.4. Alpha is kept.
Color Darker(Color c, float k) { return Color(Vec3(c) * (1 - k), c.a); }

void Icon(Image& img, const IconDef& def) {
  const Vec2 c(80);
  // The sizes here and in the glyphs are fixed for a 160-pixel image. The dark disc of radius 74
  // under the one of 68 leaves a rim six pixels wide.
  paint::FillCircle(img, c, 74, Solid(Darker(def.color, 0.45f)));
  paint::FillCircle(img, c, 68, Paint::Radial(Vec2(64, 56), 90, Lighter(def.color, 0.35f), def.color));
  Image glyph(img.width(), img.height());
  def.glyph(glyph);
  // The outline is made while the glyph is alone on its image; on img it would meet the filled
  // disc instead.
  paint::Outline(glyph, 6, kInk);
  Over(img, glyph);
}

// Drawn for a 128-pixel image, and the order matters. Horns and plume come first so that the helm
// covers their lower ends, and the crown comes after it to lie over the dome.
void Boss(Image& img, Color back, Color helm, bool crown, bool horns, bool plume) {
  const Vec2 c(64);
  paint::FillCircle(img, c, 62, Solid(Darker(back, 0.5f)));
  paint::FillCircle(img, c, 56, Paint::Radial(Vec2(54, 44), 80, Lighter(back, 0.3f), back));
  Image g(img.width(), img.height());
  if (horns) {
    const Vec2 l[] = {{40, 62}, {18, 30}, {26, 24}, {50, 52}};
    const Vec2 r[] = {{88, 62}, {110, 30}, {102, 24}, {78, 52}};
    paint::FillPolygon(g, l, Solid(Color(0.95f, 0.9f, 0.78f, 1)));
    paint::FillPolygon(g, r, Solid(Color(0.95f, 0.9f, 0.78f, 1)));
  }
  if (plume) paint::FillRoundedRect(g, Vec2(56, 10), Vec2(72, 44), 8, Solid(Color(0.9f, 0.15f, 0.2f, 1)));
  // Helm: a rounded dome over a square jaw, with a dark visor slit.
  paint::FillRoundedRect(g, Vec2(36, 40), Vec2(92, 108), 22, Paint::Linear(Vec2(36, 40), Lighter(helm, 0.4f),
                                                                             Vec2(92, 108), Darker(helm, 0.3f)));
  paint::FillRoundedRect(g, Vec2(44, 66), Vec2(84, 76), 4, Solid(Color(0.06f, 0.05f, 0.1f, 1)));
  paint::FillRoundedRect(g, Vec2(61, 78), Vec2(67, 100), 3, Solid(Color(0.06f, 0.05f, 0.1f, 0.8f)));
  if (crown) {
    const Vec2 k[] = {{38, 46}, {38, 22}, {51, 36}, {64, 16}, {77, 36}, {90, 22}, {90, 46}};
    paint::FillPolygon(g, k, Solid(Color(1, 0.8f, 0.2f, 1)));
    paint::FillCircle(g, Vec2(64, 38), 5, Solid(Color(0.9f, 0.1f, 0.25f, 1)));
  }
  paint::Outline(g, 4, kInk);
  Over(img, g);
}

void Heart(Image& img) {
  std::vector<Vec2> p;
  // Traces the well-known heart curve, whose y runs up, hence the minus when it is placed. t = 0
  // gives y = 5, the notch at (64, 43); t = pi gives -17, the point near (64, 118).
  for (int i = 0; i <= 48; ++i) {
    float t = 2 * kPi * static_cast<float>(i) / 48.f;
    // An exponent of exactly 3 keeps the sign of the sine, which gives the curve its left half.
    float x = 16 * std::pow(std::sin(t), 3.f);
    float y = 13 * std::cos(t) - 5 * std::cos(2 * t) - 2 * std::cos(3 * t) - std::cos(4 * t);
    p.emplace_back(64 + x * 3.4f, 60 - y * 3.4f);
  }
  Image g(img.width(), img.height());
  paint::FillPolygon(g, p, Paint::Radial(Vec2(50, 42), 70, Color(1, 0.45f, 0.5f, 1), Color(0.86f, 0.1f, 0.2f, 1)));
  paint::FillCircle(g, Vec2(44, 40), 9, Solid(Color(1, 1, 1, 0.7f)));
  paint::Outline(g, 5, kInk);
  Over(img, g);
}

void Glove(Image& img) {
  Image g(img.width(), img.height());
  // The gradient's end points are fixed on the image and not on each shape, so the shading runs on
  // across the overlapping parts.
  const Paint white = Paint::Linear(Vec2(40, 20), kWhite, Vec2(120, 150), Color(0.86f, 0.88f, 0.94f, 1));
  paint::FillRoundedRect(g, Vec2(66, 10), Vec2(90, 84), 12, white);       // pointing finger
  paint::FillRoundedRect(g, Vec2(46, 60), Vec2(116, 124), 24, white);     // palm and folded fingers
  paint::FillRoundedRect(g, Vec2(26, 70), Vec2(60, 94), 12, white);       // thumb
  paint::FillRoundedRect(g, Vec2(52, 120), Vec2(112, 150), 8, white);     // cuff
  const Color crease(0.6f, 0.62f, 0.72f, 1);
  for (float x : {86.f, 100.f}) {
    const Vec2 l[] = {{x, 66}, {x, 84}};
    paint::StrokePolyline(g, l, false, 3, Solid(crease));
  }
  const Vec2 cuff[] = {{56, 128}, {108, 128}};
  paint::StrokePolyline(g, cuff, false, 3, Solid(crease));
  // Runs once, after the parts are joined, so the line goes round the whole hand and not round
  // each part.
  paint::Outline(g, 6, kInk);
  Over(img, g);
}

// Source-over of `src` with its top-left corner at (x, y) of `dst`.
void OverAt(Image& dst, const Image& src, int x0, int y0) {
  for (int y = 0; y < src.height(); ++y)
    for (int x = 0; x < src.width(); ++x)
      if (Color32 c = src.GetPixel(x, y); c.a) dst.BlendPixel(x0 + x, y0 + y, c);
}

// Reward cards: 200 x 250, a rounded card in the reward's colour with a
// light inner frame and the reward's picture in the middle.
constexpr int kCardW = 200, kCardH = 250;

void CardFace(Image& img, Color color) {
  paint::FillRoundedRect(img, Vec2(0), Vec2(kCardW, kCardH), 28, Solid(Darker(color, 0.5f)));
  // Set in by 6 pixels, so the darker card beneath shows as a rim; the corner radius shrinks from
  // 28 to 24 with it.
  paint::FillRoundedRect(img, Vec2(6), Vec2(kCardW - 6, kCardH - 6), 24,
                         Paint::Linear(Vec2(0, 0), Lighter(color, 0.45f), Vec2(0, kCardH), color));
  paint::StrokeRoundedRect(img, Vec2(16), Vec2(kCardW - 16, kCardH - 16), 16, 4, Solid(Color(1, 1, 1, 0.6f)));
}

// shell is the ground colour of the egg, mark the colour of its pattern and light the tint of the
// card behind it.
struct EggDef {
  const char* name;
  Color shell, mark, light;
};

// The six eggs of the egg gallery, in its order, in the gallery's colours.
const EggDef kEggs[] = {
    {"card_ember", Color(0.85f, 0.26f, 0.18f, 1), Color(1, 0.7f, 0.28f, 1), Color(0.97f, 0.82f, 0.54f, 1)},
    {"card_moss", Color(0.31f, 0.6f, 0.24f, 1), Color(0.79f, 0.89f, 0.42f, 1), Color(0.89f, 0.94f, 0.69f, 1)},
    {"card_frost", Color(0.35f, 0.66f, 0.9f, 1), Color(0.92f, 0.96f, 1, 1), Color(0.81f, 0.91f, 0.98f, 1)},
    {"card_storm", Color(0.48f, 0.31f, 0.79f, 1), Color(0.95f, 0.9f, 0.36f, 1), Color(0.82f, 0.76f, 0.95f, 1)},
    {"card_sand", Color(0.85f, 0.71f, 0.32f, 1), Color(0.54f, 0.35f, 0.11f, 1), Color(0.95f, 0.89f, 0.69f, 1)},
    {"card_obsidian", Color(0.17f, 0.15f, 0.2f, 1), Color(0.82f, 0.3f, 1, 1), Color(0.36f, 0.33f, 0.4f, 1)},
};

void EggCard(Image& img, const EggDef& egg, int which) {
  CardFace(img, Lighter(egg.light, 0.1f));
  const Vec2 c(kCardW / 2.f, 136);
  std::vector<Vec2> shell;
  for (int i = 0; i < 48; ++i) {
    float t = 2 * kPi * static_cast<float>(i) / 48.f;
    // With y running down, a negative s is the upper half. There the height is 84 instead of 62
    // and the width factor falls from 1 towards 0.86. At s = 0 both halves have a half-width of
    // 58, so they meet without a step.
    float s = std::sin(t);
    // Narrower and taller above the middle: an egg, not an ellipse.
    shell.emplace_back(c.x + 58 * std::cos(t) * (s < 0 ? 0.86f + 0.14f * (1 + s) : 1.f), c.y + (s < 0 ? 84 : 62) * s);
  }
  Image g(img.width(), img.height());
  paint::FillPolygon(g, shell, Paint::Radial(Vec2(c.x - 18, c.y - 36), 120, Lighter(egg.shell, 0.3f), egg.shell));
  // Each egg its own marking: spots, a band, zigzag, bands, cracks.
  const Paint mark = Solid(egg.mark);
  // The remainder picks the pattern: eggs 0 and 3 get spots, 1 and 4 the zigzag, 2 and 5 the
  // bands. Eggs three apart differ only by their colours.
  if (which % 3 == 0) {
    for (Vec2 p : {Vec2(-22, -30), Vec2(20, -8), Vec2(-8, 22), Vec2(26, 36), Vec2(-32, 40)})
      paint::FillCircle(g, c + p, 9, mark);
  } else if (which % 3 == 1) {
    const Vec2 zig[] = {{c.x - 54, c.y}, {c.x - 30, c.y - 18}, {c.x - 8, c.y + 2}, {c.x + 14, c.y - 18},
                        {c.x + 36, c.y + 2}, {c.x + 56, c.y - 14}};
    paint::StrokePolyline(g, zig, false, 10, mark);
  } else {
    for (float dy : {-40.f, 24.f}) paint::FillRoundedRect(g, Vec2(c.x - 60, c.y + dy), Vec2(c.x + 60, c.y + dy + 12), 6, mark);
  }
  // Keep the marks on the shell.
  Image shape(img.width(), img.height());
  // The shell drawn again serves as a mask: where it has no alpha, g is cleared. The bands need
  // this, as they reach 60 pixels from the middle while the shell reaches 58 at most. It has to
  // happen before Outline, which would otherwise follow the loose ends.
  paint::FillPolygon(shape, shell, Solid(kWhite));
  for (int y = 0; y < g.height(); ++y)
    for (int x = 0; x < g.width(); ++x)
      if (!shape.GetPixel(x, y).a) g.SetPixel(x, y, Color32{0, 0, 0, 0});
  paint::FillCircle(g, Vec2(c.x - 24, c.y - 44), 10, Solid(Color(1, 1, 1, 0.55f)));
  paint::Outline(g, 5, kInk);
  Over(img, g);
}

void ElementCard(Image& img, const IconDef& def) {
  CardFace(img, def.color);
  // Icon paints at fixed coordinates for 160 pixels, so it gets an image of that size. Laid at
  // (20, 50), it leaves 20 pixels free on each side and 40 below.
  Image icon(160, 160);
  Icon(icon, def);
  OverAt(img, icon, (kCardW - 160) / 2, 50);
}

void CrownCard(Image& img) {
  CardFace(img, Color(0.95f, 0.72f, 0.2f, 1));
  Image g(img.width(), img.height());
  const Vec2 k[] = {{40, 170}, {40, 90}, {70, 130}, {100, 70}, {130, 130}, {160, 90}, {160, 170}};
  // The gradient runs from y 70 to 170, the full height of the crown from its middle peak to its
  // base.
  paint::FillPolygon(g, k, Paint::Linear(Vec2(0, 70), Color(1, 0.92f, 0.5f, 1), Vec2(0, 170), Color(0.95f, 0.62f, 0.1f, 1)));
  paint::FillCircle(g, Vec2(100, 146), 10, Solid(Color(0.9f, 0.1f, 0.25f, 1)));
  paint::Outline(g, 5, kInk);
  Over(img, g);
}

}  // namespace

// Each image is finished before the next is added, so no reference returned by Add is used after a
// later Add.
Result<std::shared_ptr<const SpriteAtlas>> DrawHudAtlas() {
  SpriteAtlasBuilder b("hud");
  // White shapes, tinted by their images; sliced ones keep their corners.
  paint::FillRoundedRect(b.Add("panel", 96, 96, Vec4(40)), Vec2(0), Vec2(96), 36, Solid(kWhite));
  // The border of 40 holds the corner radius of 36 whole and leaves 96 - 80 = 16 pixels in the
  // middle to stretch.
  paint::StrokeRoundedRect(b.Add("frame", 96, 96, Vec4(40)), Vec2(0), Vec2(96), 36, 8, Solid(kWhite));
  {
    Image& button = b.Add("button", 96, 96, Vec4(40));
    paint::FillRoundedRect(button, Vec2(0), Vec2(96), 34, Solid(Color(0.62f, 0.62f, 0.66f, 1)));
    // The light face ends at 86 of 96 pixels, so the grey shape beneath shows as a ten-pixel lower
    // edge.
    paint::FillRoundedRect(button, Vec2(0), Vec2(96, 86), 34,
                           Paint::Linear(Vec2(0, 0), kWhite, Vec2(0, 86), Color(0.84f, 0.84f, 0.86f, 1)));
  }
  paint::FillRoundedRect(b.Add("pill", 64, 40, Vec4(20)), Vec2(0), Vec2(64, 40), 20, Solid(kWhite));
  {
    Image& bar = b.Add("bar", 512, 64);
    paint::FillRoundedRect(bar, Vec2(0), Vec2(512, 64), 32,
                           Paint::Linear(Vec2(0, 0), Color(0.55f, 1, 0.45f, 1), Vec2(0, 64), Color(0.15f, 0.7f, 0.2f, 1)));
    paint::FillRoundedRect(bar, Vec2(16, 8), Vec2(496, 22), 7, Solid(Color(1, 1, 1, 0.45f)));
  }
  {
    // Same size and corner radius as "bar", so the two line up when one is laid over the other.
    Image& frame = b.Add("bar_frame", 512, 64);
    paint::FillRoundedRect(frame, Vec2(0), Vec2(512, 64), 32, Solid(Color(0.05f, 0.05f, 0.12f, 0.55f)));
    paint::StrokeRoundedRect(frame, Vec2(0), Vec2(512, 64), 32, 6, Solid(Color(0.05f, 0.05f, 0.12f, 0.95f)));
  }
  {
    Image& slot = b.Add("slot", 160, 160);
    paint::FillCircle(slot, Vec2(80), 74, Solid(Color(0.1f, 0.1f, 0.2f, 0.55f)));
    paint::StrokeCircle(slot, Vec2(80), 70, 6, Solid(Color(1, 1, 1, 0.35f)));
  }
  for (const IconDef& def : kIcons) Icon(b.Add(def.name, 160, 160), def);
  // The three flags are crown, horns and plume: boss1 has a crown, boss2 horns, boss3 a crown and
  // a plume.
  Boss(b.Add("boss1", 128, 128), Color(0.75f, 0.2f, 0.2f, 1), Color(0.7f, 0.72f, 0.78f, 1), true, false, false);
  Boss(b.Add("boss2", 128, 128), Color(0.3f, 0.25f, 0.6f, 1), Color(0.45f, 0.45f, 0.5f, 1), false, true, false);
  Boss(b.Add("boss3", 128, 128), Color(0.2f, 0.5f, 0.35f, 1), Color(0.85f, 0.7f, 0.3f, 1), true, false, true);
  Heart(b.Add("heart", 128, 128));
  Glove(b.Add("glove", 160, 160));
  // The reward cards; "card_back" is the white card the unfilled part shows.
  paint::FillRoundedRect(b.Add("card_back", kCardW, kCardH), Vec2(0), Vec2(kCardW, kCardH), 28, Solid(kWhite));
  // i also chooses the pattern in EggCard, so a new order in kEggs changes the markings. The 6
  // must match the length of that table.
  for (int i = 0; i < 6; ++i) EggCard(b.Add(kEggs[i].name, kCardW, kCardH), kEggs[i], i);
  for (const IconDef& def : kIcons) ElementCard(b.Add(std::string("card_") + def.name, kCardW, kCardH), def);
  CrownCard(b.Add("card_crown", kCardW, kCardH));
  return b.Build();
}

// C++ runs the initialiser of a local static once, even with several threads: the first caller
// draws and others arriving meanwhile wait. An error result is kept too and not tried again. The
// returned copy shares the one atlas through its shared_ptr.
Result<std::shared_ptr<const SpriteAtlas>> HudAtlas() {
  // The art depends on nothing a World holds, and drawing it is a large
  // share of a level's first load.
  static const Result<std::shared_ptr<const SpriteAtlas>> kAtlas = DrawHudAtlas();
  return kAtlas;
}

HudAtlasAhead::HudAtlasAhead() {
  // std::thread throws system_error when no thread can be started. Swallowing it only loses the
  // head start, as the first call to HudAtlas then does the drawing. The worker can drop its
  // result because the static inside HudAtlas keeps it.
  try {
    _worker = std::thread([] { (void)HudAtlas(); });
  } catch (const std::system_error&) {
  }
}

HudAtlasAhead::~HudAtlasAhead() {
  // Destroying a std::thread that is still joinable ends the program, so this waits and may block
  // until the drawing is done. If no thread was started, joinable is false.
  if (_worker.joinable()) _worker.join();
}

void InstallHudArt(World& world) {
  struct Installed {
    bool done = false;
  };
  // The flag is kept in the world itself, so a second call for the same world adds no second
  // generator, while another world gets its own.
  bool& done = world.Persistent<Installed>().done;
  if (done) return;
  done = true;
  // Passes HudAtlas as a function without calling it here.
  SpriteAtlases::Install(world).AddGenerator("hud", HudAtlas);
}

}  // namespace wyrm::game
