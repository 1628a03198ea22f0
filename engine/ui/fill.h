// Filled images: the part of a rectangle a fill amount covers (horizontal,
// vertical, or a 360° sweep around the centre), as triangles to draw and as
// the area pointer hits are tested against, from one definition.
#pragma once

#include <vector>

#include "engine/core/math.h"

namespace wyrm {

enum class FillMethod : int { Horizontal = 0, Vertical = 1, Radial360 = 2 };

/// Where the fill starts. Horizontal: Left, Right; vertical: Bottom, Top;
/// radial: the side of the rectangle the sweep starts from.
enum class FillOrigin : int { Bottom = 0, Right = 1, Top = 2, Left = 3 };

struct FillSpec {
  FillMethod method = FillMethod::Radial360;
  FillOrigin origin = FillOrigin::Bottom;
  bool clockwise = true;  ///< radial only; clockwise as seen on screen (y up)
  float amount = 1.f;     ///< 0..1 (clamped)
};

/// Point of a fill polygon: position in the rectangle's space and the same
/// point as 0..1 across the rectangle (for texture coordinates).
struct FillPoint {
  Vec2 position;
  Vec2 unit;
};

/// The filled area of the rectangle [min, max] (y up) as a convex-or-fan
/// polygon: out[0] is the fan centre for radial fills; triangles are
/// (out[0], out[i], out[i+1]). Empty when nothing is filled.
void BuildFillPolygon(Vec2 min, Vec2 max, const FillSpec& fill, std::vector<FillPoint>& out);

/// True when `p` lies in the filled part of [min, max].
bool FillContains(Vec2 min, Vec2 max, const FillSpec& fill, Vec2 p);

}  // namespace wyrm
