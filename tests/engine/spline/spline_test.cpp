/*
 * Checks the spline on its own, without a World: building it from control points, and looking up
 * positions and tangents by distance. Each test builds a curve, makes sure the build succeeded and
 * then compares samples with known points or with neighbouring samples. Input that gives no curve
 * must come back as an error that says what is wrong.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/spline/spline.h"

namespace wyrm {
namespace {

void ExpectNear(Vec3 a, Vec3 b, float tol, const std::string& what) {
  EXPECT_LT(glm::length(a - b), tol) << what << ": (" << a.x << "," << a.y << "," << a.z << ") vs (" << b.x << ","
                                     << b.y << "," << b.z << ")";
}

// Spacing varies widely: the last two points are about 1.4 apart, the two before them about 36.
const std::vector<Vec3> kWiggle = {{0, 0, 0}, {10, 2, 5}, {12, 0, 30}, {0, 8, 31}, {-20, 3, 60}, {-21, 3, 61}};

TEST(SplineTest, PassesThroughEveryControlPoint) {
  for (bool closed : {false, true}) {
    auto s = Spline::Build(kWiggle, closed, "wiggle");
    ASSERT_TRUE(s.ok()) << s.error();
    // A closed path has one more segment, from the last point back to the first.
    EXPECT_EQ(s->segmentCount(), closed ? 6 : 5);
    for (int i = 0; i < s->segmentCount(); ++i)
      ExpectNear(s->Evaluate(i, 0), kWiggle[static_cast<size_t>(i)], 1e-4f, "segment start");
    ExpectNear(s->PositionAt(0), kWiggle.front(), 1e-4f, "start");
    ExpectNear(s->PositionAt(s->length()), closed ? kWiggle.front() : kWiggle.back(), 1e-3f, "end");
  }
}

TEST(SplineTest, EqualDistancesAreEqualStepsAlongTheCurve) {
  // Uneven spacing (a long chord next to a 1.4-unit one) is the hard case.
  for (bool closed : {false, true}) {
    auto s = Spline::Build(kWiggle, closed, "wiggle");
    ASSERT_TRUE(s.ok());
    const int steps = 400, sub = 16;
    const float step = s->length() / steps;
    for (int k = 0; k < steps; ++k) {
      // The curve's length between two consecutive positions, measured on a
      // fine polyline (a plain chord is short wherever the path turns hard).
      float arc = 0;
      Vec3 prev = s->PositionAt(step * static_cast<float>(k));
      // Sixteen short chords stand in for the arc of one step, and the first of them starts at the
      // position taken above.
      for (int j = 1; j <= sub; ++j) {
        Vec3 p = s->PositionAt(step * (static_cast<float>(k) + static_cast<float>(j) / sub));
        arc += glm::length(p - prev);
        prev = p;
      }
      // Stepping evenly in the curve's own parameter would fail here, as equal parameter steps
      // cover very different lengths on long and short segments.
      EXPECT_NEAR(arc, step, step * 0.01f) << "step " << k << (closed ? " closed" : " open");
    }
  }
}

TEST(SplineTest, StraightTwoPointPathIsTheSegment) {
  auto s = Spline::Build({{0, 0, 0}, {0, 0, 10}}, false, "line");
  ASSERT_TRUE(s.ok());
  EXPECT_NEAR(s->length(), 10.f, 1e-3f);
  ExpectNear(s->PositionAt(2.5f), Vec3(0, 0, 2.5f), 1e-3f, "quarter");
  // The segment runs along +z, which is the forward direction.
  ExpectNear(s->TangentAt(5), kForward, 1e-4f, "tangent");
  ExpectNear(s->PositionAt(-3), Vec3(0), 1e-5f, "before the start clamps");
  ExpectNear(s->PositionAt(99), Vec3(0, 0, 10), 1e-4f, "past the end clamps");
  ExpectNear(s->PositionAt(std::nanf("")), Vec3(0), 1e-5f, "not-a-number is the start");
}

TEST(SplineTest, ClosedPathsWrapAndTangentsFollowTheCurve) {
  auto s = Spline::Build({{0, 0, 0}, {10, 0, 0}, {10, 0, 10}, {0, 0, 10}}, true, "square");
  ASSERT_TRUE(s.ok());
  const float len = s->length();
  ExpectNear(s->PositionAt(len * 1.25f), s->PositionAt(len * 0.25f), 1e-3f, "a lap later");
  ExpectNear(s->PositionAt(-len * 0.25f), s->PositionAt(len * 0.75f), 1e-3f, "backwards wraps");
  for (float d = 0; d < len; d += len / 37) {
    // The direction between two samples 0.02 apart approximates the tangent. At distance 0 the
    // earlier sample is negative and relies on the wrapping checked above.
    Vec3 ahead = s->PositionAt(d + 0.01f) - s->PositionAt(d - 0.01f);
    ExpectNear(s->TangentAt(d), glm::normalize(ahead), 2e-2f, "tangent at " + std::to_string(d));
  }
}

TEST(SplineTest, BadControlPointsAreRefusedNamingThePath) {
  struct Case {
    const char* name;
    std::vector<Vec3> points;
    bool closed;
    std::string expected;
  };
  // Counts are of distinct points, so three copies of one point count as 1. On a closed path a
  // last point equal to the first is dropped too, which leaves 2 of 3.
  const std::vector<Case> cases = {
      {"none", {}, false, "spline path 'Levels/Path': needs at least 2 distinct control points, it has 0"},
      {"one", {{1, 2, 3}}, false, "needs at least 2 distinct control points, it has 1"},
      {"repeats of one point", {{1, 2, 3}, {1, 2, 3}, {1, 2, 3}}, false, "it has 1"},
      {"closed with two", {{0, 0, 0}, {1, 0, 0}}, true, "needs at least 3 distinct control points when closed, it has 2"},
      {"closed repeating its start", {{0, 0, 0}, {1, 0, 0}, {0, 0, 0}}, true, "when closed, it has 2"},
      {"not a number", {{0, 0, 0}, {std::nanf(""), 0, 0}}, false, "control point 1 is not a number"},
  };
  for (const Case& c : cases) {
    auto s = Spline::Build(c.points, c.closed, "Levels/Path");
    ASSERT_FALSE(s.ok()) << c.name;
    // Matches part of the message. Only the first case spells out the path's name, the others
    // check the reason.
    EXPECT_NE(s.error().find(c.expected), std::string::npos) << c.name << ": " << s.error();
  }
  auto merged = Spline::Build({{0, 0, 0}, {0, 0, 0}, {0, 0, 5}, {0, 0, 5}, {0, 0, 9}}, false, "dups");
  ASSERT_TRUE(merged.ok());
  // Neighbouring repeats merge: five points become z 0, 5 and 9, so the length is 9.
  EXPECT_EQ(merged->points().size(), 3u);
  EXPECT_NEAR(merged->length(), 9.f, 1e-3f);
}

}  // namespace
}  // namespace wyrm
