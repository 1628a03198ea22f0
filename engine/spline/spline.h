// Spline: a Catmull-Rom curve through control points (centripetal, so it
// neither overshoots into loops nor cusps at uneven spacing), open or closed,
// with an arc-length table so positions can be asked for by distance and a
// follower moves at an even speed.
#pragma once

#include <string_view>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/result.h"

namespace wyrm {

class Spline {
 public:
  /// Builds the curve. Consecutive repeated points are merged. Errors name
  /// `name`: fewer than 2 distinct points (3 when closed), or a point that is
  /// not a number.
  static Result<Spline> Build(const std::vector<Vec3>& points, bool closed, std::string_view name);

  /// Total length along the curve.
  float length() const { return _cumulative.back(); }
  bool closed() const { return _closed; }
  const std::vector<Vec3>& points() const { return _points; }
  int segmentCount() const { return static_cast<int>(_segments.size()); }

  /// Point at `distance` along the curve: clamped to the ends when open,
  /// wrapped when closed.
  Vec3 PositionAt(float distance) const;
  /// Unit direction of travel at `distance`.
  Vec3 TangentAt(float distance) const;
  /// Point of a segment (0..segmentCount-1) at parameter t in 0..1; segment
  /// i runs from control point i to the next.
  Vec3 Evaluate(int segment, float t) const;

 private:
  struct Segment {
    Vec3 p1, p2, m1, m2;  // cubic Hermite form
  };
  static constexpr int kSamplesPerSegment = 32;
  Vec3 Derivative(int segment, float t) const;
  float ArcLength(int segment, float t0, float t1) const;
  /// Segment and parameter at a distance.
  void Locate(float distance, int& segment, float& t) const;

  std::vector<Vec3> _points;
  bool _closed = false;
  std::vector<Segment> _segments;
  std::vector<float> _cumulative;  // length at each sample, segments × samples + 1
};

}  // namespace wyrm
