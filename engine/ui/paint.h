// Drawing into CPU images, for sprites and icons made in code at load: filled
// and outlined circles, rounded rectangles and polygons with anti-aliased
// edges, solid or gradient paint, outlines around drawn shapes, and text.
// Image coordinates: x right, y down, pixel centres at +0.5.
#pragma once

#include <span>
#include <string_view>

#include "engine/core/math.h"
#include "engine/render/font.h"
#include "engine/render/image.h"

namespace wyrm {

/// What a shape is filled with.
struct Paint {
  enum class Kind : uint8_t { Solid, Linear, Radial };
  Kind kind = Kind::Solid;
  Color a{1};
  Color b{1};
  Vec2 p0{0};  ///< linear: where `a` is; radial: centre
  Vec2 p1{0};  ///< linear: where `b` is
  float radius = 1;  ///< radial: where `b` is reached

  static Paint Solid(Color c) { return Paint{Kind::Solid, c, c}; }
  static Paint Linear(Vec2 from, Color a, Vec2 to, Color b) { return Paint{Kind::Linear, a, b, from, to}; }
  static Paint Radial(Vec2 centre, float radius, Color inner, Color outer) {
    return Paint{Kind::Radial, inner, outer, centre, Vec2(0), radius};
  }
  Color At(Vec2 p) const;
};

namespace paint {

void FillCircle(Image& img, Vec2 centre, float radius, const Paint& paint);
/// Ring of `width` centred on the circle's edge.
void StrokeCircle(Image& img, Vec2 centre, float radius, float width, const Paint& paint);
void FillRoundedRect(Image& img, Vec2 min, Vec2 max, float radius, const Paint& paint);
/// Border of `width` drawn inside [min, max].
void StrokeRoundedRect(Image& img, Vec2 min, Vec2 max, float radius, float width, const Paint& paint);
/// Any simple or self-crossing polygon (even-odd rule).
void FillPolygon(Image& img, std::span<const Vec2> points, const Paint& paint);
/// Lines of `width` with round joins and caps.
void StrokePolyline(Image& img, std::span<const Vec2> points, bool closed, float width, const Paint& paint);
/// Puts a `width`-pixel ring of `color` around everything already drawn
/// (behind it), the dark edge icons and glyphs get.
void Outline(Image& img, float width, Color color);
/// Text with its top-left at `topLeft`, `size` pixels high.
void DrawText(Image& img, const Font& font, std::string_view utf8, Vec2 topLeft, float size, Color color,
              TextAlign align = TextAlign::Left);

}  // namespace paint
}  // namespace wyrm
