#include "engine/ui/fill.h"

#include <algorithm>
#include <cmath>

namespace wyrm {

namespace {

// Radial fills work in the unit square [-1, 1]^2 around the centre, with
// angles in degrees counter-clockwise from +x; the sweep follows the
// rectangle's edge, so a quarter fill of a wide rectangle is a quarter of
// its perimeter turn, as with a square.
float OriginAngle(FillOrigin o) {
  switch (o) {
    case FillOrigin::Right: return 0.f;
    case FillOrigin::Top: return 90.f;
    case FillOrigin::Left: return 180.f;
    case FillOrigin::Bottom: return 270.f;
  }
  return 270.f;
}

Vec2 EdgePoint(float degrees) {
  float r = degrees * kDeg2Rad;
  Vec2 d(std::cos(r), std::sin(r));
  float m = std::max(std::abs(d.x), std::abs(d.y));
  return d / m;
}

float Wrap360(float a) {
  a = std::fmod(a, 360.f);
  return a < 0.f ? a + 360.f : a;
}

FillPoint FromUnitSquare(Vec2 min, Vec2 max, Vec2 s) {
  Vec2 unit = (s + Vec2(1.f)) * 0.5f;
  return FillPoint{min + (max - min) * unit, unit};
}

FillPoint FromUnit(Vec2 min, Vec2 max, Vec2 unit) { return FillPoint{min + (max - min) * unit, unit}; }

}  // namespace

void BuildFillPolygon(Vec2 min, Vec2 max, const FillSpec& fill, std::vector<FillPoint>& out) {
  out.clear();
  float a = Clamp01(fill.amount);
  if (!(a > 0.f) || max.x <= min.x || max.y <= min.y) return;
  if (fill.method == FillMethod::Horizontal || fill.method == FillMethod::Vertical) {
    float u0 = 0.f, u1 = a;
    bool fromFar = fill.method == FillMethod::Horizontal ? fill.origin == FillOrigin::Right : fill.origin == FillOrigin::Top;
    if (fromFar) u0 = 1.f - a, u1 = 1.f;
    if (fill.method == FillMethod::Horizontal) {
      out = {FromUnit(min, max, {u0, 0}), FromUnit(min, max, {u1, 0}), FromUnit(min, max, {u1, 1}), FromUnit(min, max, {u0, 1})};
    } else {
      out = {FromUnit(min, max, {0, u0}), FromUnit(min, max, {1, u0}), FromUnit(min, max, {1, u1}), FromUnit(min, max, {0, u1})};
    }
    return;
  }
  // Radial: fan from the centre through the start edge point, every corner
  // the sweep passes, and the end edge point.
  float start = OriginAngle(fill.origin);
  float sweep = a * 360.f;
  float dir = fill.clockwise ? -1.f : 1.f;
  out.push_back(FromUnitSquare(min, max, Vec2(0)));
  out.push_back(FromUnitSquare(min, max, EdgePoint(start)));
  // Corners sit at 45 + 90k degrees; add those inside the sweep, in sweep order.
  float along[4];
  int order[4], n = 0;
  for (int k = 0; k < 4; ++k) {
    float d = Wrap360(dir * (45.f + 90.f * static_cast<float>(k) - start));
    if (d <= 0.f || d >= sweep) continue;
    along[n] = d;
    order[n++] = k;
  }
  for (int i = 1; i < n; ++i)
    for (int j = i; j > 0 && along[j] < along[j - 1]; --j) {
      std::swap(along[j], along[j - 1]);
      std::swap(order[j], order[j - 1]);
    }
  for (int i = 0; i < n; ++i) out.push_back(FromUnitSquare(min, max, EdgePoint(45.f + 90.f * static_cast<float>(order[i]))));
  out.push_back(FromUnitSquare(min, max, EdgePoint(start + dir * sweep)));
}

bool FillContains(Vec2 min, Vec2 max, const FillSpec& fill, Vec2 p) {
  if (p.x < min.x || p.y < min.y || p.x > max.x || p.y > max.y) return false;
  float a = Clamp01(fill.amount);
  if (!(a > 0.f)) return false;
  Vec2 unit = (p - min) / (max - min);
  switch (fill.method) {
    case FillMethod::Horizontal:
      return fill.origin == FillOrigin::Right ? unit.x >= 1.f - a : unit.x <= a;
    case FillMethod::Vertical:
      return fill.origin == FillOrigin::Top ? unit.y >= 1.f - a : unit.y <= a;
    case FillMethod::Radial360: {
      if (a >= 1.f) return true;
      Vec2 s = unit * 2.f - Vec2(1.f);
      if (s == Vec2(0)) return true;
      // Angle on the square's edge that this point projects to, the same
      // measure BuildFillPolygon sweeps in.
      float ang = std::atan2(s.y, s.x) * kRad2Deg;
      float along = Wrap360((fill.clockwise ? -1.f : 1.f) * (ang - OriginAngle(fill.origin)));
      return along <= a * 360.f;
    }
  }
  return false;
}

}  // namespace wyrm
