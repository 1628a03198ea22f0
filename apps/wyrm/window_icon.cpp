/*
 * Paints a square icon in code from points given on a unit square, which one lambda scales to
 * pixels, so the same figures serve any size. Shapes go down back to front: tile, horns, lower
 * jaw, head, frill, eye and nostril. The order of the calls is part of the picture, since a later
 * opaque fill covers an earlier one.
 */
#include "apps/wyrm/window_icon.h"

#include <array>

#include "engine/ui/paint.h"

namespace wyrm::app {

namespace {
// Takes 0xRRGGBB and gives full alpha; bits above the low 24 are dropped. For 0xffd34d: red
// 255/255 = 1, green 211/255 = 0.83, blue 77/255 = 0.30.
Color Hex(uint32_t rgb) {
  return Color(((rgb >> 16) & 0xff) / 255.f, ((rgb >> 8) & 0xff) / 255.f, (rgb & 0xff) / 255.f, 1.f);
}
}  // namespace

Image DrawWindowIcon(int size) {
  Image img(size, size);
  const float s = static_cast<float>(size);
  auto P = [s](float x, float y) { return Vec2(x * s, y * s); };
  // Shapes are laid out on a unit square; the tile is the meadow sky.
  paint::FillRoundedRect(img, P(0.02f, 0.02f), P(0.98f, 0.98f), 0.18f * s,
                         Paint::Linear(P(0, 0), Hex(0x8ecdf0), P(0, 1), Hex(0x3d7cc9)));
  const Paint horn = Paint::Solid(Hex(0xf4e1b8));
  const Paint scales = Paint::Linear(P(0.3f, 0.25f), Hex(0xe8553a), P(0.6f, 0.8f), Hex(0xb8321f));
  const Paint jaw = Paint::Solid(Hex(0x9b2a1e));
  const std::array<Vec2, 3> hornBack{P(0.30f, 0.34f), P(0.14f, 0.10f), P(0.40f, 0.28f)};
  const std::array<Vec2, 3> hornFront{P(0.42f, 0.28f), P(0.40f, 0.06f), P(0.52f, 0.28f)};
  paint::FillPolygon(img, hornBack, horn);
  paint::FillPolygon(img, hornFront, horn);
  // The head faces right: a wedge of skull and snout over a lower jaw.
  const std::array<Vec2, 7> head{P(0.18f, 0.62f), P(0.24f, 0.34f), P(0.44f, 0.24f), P(0.64f, 0.34f),
                                 P(0.88f, 0.44f), P(0.90f, 0.54f), P(0.46f, 0.60f)};
  const std::array<Vec2, 5> lower{P(0.24f, 0.60f), P(0.46f, 0.60f), P(0.84f, 0.62f), P(0.80f, 0.70f),
                                  P(0.34f, 0.80f)};
  paint::FillPolygon(img, lower, jaw);
  paint::FillPolygon(img, head, scales);
  // A neck frill of spikes behind the skull.
  const std::array<Vec2, 3> spike1{P(0.18f, 0.44f), P(0.06f, 0.50f), P(0.20f, 0.56f)};
  const std::array<Vec2, 3> spike2{P(0.20f, 0.58f), P(0.08f, 0.70f), P(0.26f, 0.68f)};
  paint::FillPolygon(img, spike1, jaw);
  paint::FillPolygon(img, spike2, jaw);
  paint::FillCircle(img, P(0.50f, 0.38f), 0.065f * s, Paint::Solid(Hex(0xffd34d)));
  // The pupil sits slightly right of the eye's centre and stays inside it: offset 0.016 plus
  // radius 0.03 is under 0.065.
  paint::FillCircle(img, P(0.515f, 0.385f), 0.03f * s, Paint::Solid(Hex(0x1b1b1b)));
  paint::FillCircle(img, P(0.80f, 0.45f), 0.018f * s, Paint::Solid(Hex(0x1b1b1b)));  // nostril
  // Width follows the size, 1.6 at 64 pixels, and is held at 1 for icons under 40.
  paint::Outline(img, std::max(1.f, s / 40.f), Hex(0x1b1b1b));
  return img;
}

}  // namespace wyrm::app
