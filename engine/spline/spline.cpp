#include "engine/spline/spline.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace wyrm {

namespace {

// Knot spacing of the centripetal form: sqrt of the chord length.
float Knot(Vec3 a, Vec3 b) { return std::max(std::sqrt(glm::length(b - a)), 1e-4f); }

}  // namespace

Result<Spline> Spline::Build(const std::vector<Vec3>& input, bool closed, std::string_view name) {
  Spline s;
  s._closed = closed;
  for (size_t i = 0; i < input.size(); ++i) {
    if (!IsFinite(input[i]))
      return MakeError(fmt::format("spline path '{}': control point {} is not a number", name, i));
    if (s._points.empty() || glm::length(input[i] - s._points.back()) > 1e-5f) s._points.push_back(input[i]);
  }
  if (closed && s._points.size() > 1 && glm::length(s._points.front() - s._points.back()) <= 1e-5f)
    s._points.pop_back();  // a closed path listing its start again at the end
  const size_t need = closed ? 3 : 2;
  if (s._points.size() < need)
    return MakeError(fmt::format("spline path '{}': needs at least {} distinct control points{}, it has {}", name,
                                 need, closed ? " when closed" : "", s._points.size()));

  const auto n = static_cast<int>(s._points.size());
  auto at = [&](int i) -> Vec3 {
    if (closed) return s._points[static_cast<size_t>(((i % n) + n) % n)];
    // Open ends continue straight, so the curve starts and ends along its
    // first and last chords.
    if (i < 0) return 2.f * s._points[0] - s._points[1];
    if (i >= n) return 2.f * s._points[static_cast<size_t>(n - 1)] - s._points[static_cast<size_t>(n - 2)];
    return s._points[static_cast<size_t>(i)];
  };
  const int segments = closed ? n : n - 1;
  for (int i = 0; i < segments; ++i) {
    Vec3 p0 = at(i - 1), p1 = at(i), p2 = at(i + 1), p3 = at(i + 2);
    float d01 = Knot(p0, p1), d12 = Knot(p1, p2), d23 = Knot(p2, p3);
    // Non-uniform Catmull-Rom tangents, scaled to the segment's own knot span.
    Vec3 m1 = ((p1 - p0) / d01 - (p2 - p0) / (d01 + d12) + (p2 - p1) / d12) * d12;
    Vec3 m2 = ((p2 - p1) / d12 - (p3 - p1) / (d12 + d23) + (p3 - p2) / d23) * d12;
    s._segments.push_back(Segment{p1, p2, m1, m2});
  }

  s._cumulative.reserve(static_cast<size_t>(segments * kSamplesPerSegment + 1));
  s._cumulative.push_back(0.f);
  float total = 0;
  for (int i = 0; i < segments; ++i) {
    for (int k = 0; k < kSamplesPerSegment; ++k) {
      total += s.ArcLength(i, static_cast<float>(k) / kSamplesPerSegment, static_cast<float>(k + 1) / kSamplesPerSegment);
      s._cumulative.push_back(total);
    }
  }
  return s;
}

float Spline::ArcLength(int segment, float t0, float t1) const {
  // Five-point Gauss-Legendre on the speed: exact enough on a cubic that
  // the follower's speed error is far below what anyone sees.
  static constexpr float kX[5] = {0.f, -0.5384693101f, 0.5384693101f, -0.9061798459f, 0.9061798459f};
  static constexpr float kW[5] = {0.5688888889f, 0.4786286705f, 0.4786286705f, 0.2369268851f, 0.2369268851f};
  float half = (t1 - t0) * 0.5f, mid = (t0 + t1) * 0.5f, sum = 0;
  for (int j = 0; j < 5; ++j) sum += kW[j] * glm::length(Derivative(segment, mid + half * kX[j]));
  return sum * half;
}

Vec3 Spline::Evaluate(int segment, float t) const {
  const Segment& g = _segments[static_cast<size_t>(std::clamp(segment, 0, segmentCount() - 1))];
  t = Clamp01(t);
  float t2 = t * t, t3 = t2 * t;
  return (2 * t3 - 3 * t2 + 1) * g.p1 + (t3 - 2 * t2 + t) * g.m1 + (-2 * t3 + 3 * t2) * g.p2 + (t3 - t2) * g.m2;
}

Vec3 Spline::Derivative(int segment, float t) const {
  const Segment& g = _segments[static_cast<size_t>(std::clamp(segment, 0, segmentCount() - 1))];
  t = Clamp01(t);
  float t2 = t * t;
  return (6 * t2 - 6 * t) * g.p1 + (3 * t2 - 4 * t + 1) * g.m1 + (-6 * t2 + 6 * t) * g.p2 + (3 * t2 - 2 * t) * g.m2;
}

void Spline::Locate(float distance, int& segment, float& t) const {
  const float len = length();
  if (!std::isfinite(distance)) distance = 0;
  if (_closed && len > 0) {
    distance = std::fmod(distance, len);
    if (distance < 0) distance += len;
  }
  distance = std::clamp(distance, 0.f, len);
  // The sample interval holding the distance.
  auto it = std::upper_bound(_cumulative.begin(), _cumulative.end(), distance);
  size_t k = it == _cumulative.begin() ? 0 : static_cast<size_t>(it - _cumulative.begin()) - 1;
  k = std::min(k, _cumulative.size() - 2);
  float a = _cumulative[k], b = _cumulative[k + 1];
  float frac = b > a ? (distance - a) / (b - a) : 0.f;
  segment = static_cast<int>(k / kSamplesPerSegment);
  const float ta = static_cast<float>(k % kSamplesPerSegment) / kSamplesPerSegment;
  const float tb = ta + 1.f / kSamplesPerSegment;
  t = ta + frac / kSamplesPerSegment;
  // The speed varies within an interval (most next to a much shorter
  // segment), so refine the parameter with Newton steps on the arc length.
  for (int iter = 0; iter < 3; ++iter) {
    float speed = glm::length(Derivative(segment, t));
    if (!(speed > 1e-6f)) break;
    float err = a + ArcLength(segment, ta, t) - distance;
    t = std::clamp(t - err / speed, ta, tb);
  }
}

Vec3 Spline::PositionAt(float distance) const {
  int seg;
  float t;
  Locate(distance, seg, t);
  return Evaluate(seg, t);
}

Vec3 Spline::TangentAt(float distance) const {
  int seg;
  float t;
  Locate(distance, seg, t);
  Vec3 d = Derivative(seg, t);
  float len = glm::length(d);
  if (len > 1e-6f) return d / len;
  // A standstill in the parameter (a sharp reversal): use the chord.
  Vec3 c = _segments[static_cast<size_t>(seg)].p2 - _segments[static_cast<size_t>(seg)].p1;
  return glm::length(c) > 1e-6f ? glm::normalize(c) : kForward;
}

}  // namespace wyrm
