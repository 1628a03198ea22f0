/*
 * Checks that a camera's world, screen, viewport and clip-space conversions agree with one another
 * and with geometry worked out by hand. Cam builds a camera for a 720x1280 screen, and ExpectNear
 * compares two vectors one component at a time. The round trip runs over several poses and
 * viewports, while the later tests use simple poses whose answers are plain numbers.
 */
#include "engine/render/camera_math.h"

#include <gtest/gtest.h>

namespace wyrm {
namespace {

void ExpectNear(Vec3 a, Vec3 b, float eps, const std::string& what) {
  EXPECT_NEAR(a.x, b.x, eps) << what;
  EXPECT_NEAR(a.y, b.y, eps) << what;
  EXPECT_NEAR(a.z, b.z, eps) << what;
}

CameraProjection Cam(Vec3 pos, Vec3 euler, Vec4 viewport = {0, 0, 1, 1}) {
  CameraProjection c;
  c.position = pos;
  c.rotation = EulerToQuat(euler);
  c.screenSize = {720, 1280};
  c.viewport = viewport;
  return c;
}

TEST(CameraProjection, ScreenAndWorldRoundTrip) {
  const CameraProjection cams[] = {
      Cam({0, 0, 0}, {0, 0, 0}),
      Cam({3, 5, -10}, {20, 45, 0}),
      Cam({-2, 1, 4}, {-10, 200, 15}),
      Cam({0, 2, 0}, {0, 0, 0}, {0.5f, 0.25f, 0.5f, 0.5f}),
  };
  // x and y are pixels and z is depth. The fourth camera's viewport spans x 360 to 720 and y 320
  // to 960, so {0, 0} lies outside it; the mapping has to carry on past the viewport's edge
  // instead of clamping, or the round trip fails.
  const Vec3 screens[] = {{360, 640, 5}, {0, 0, 1}, {719, 1279, 50}, {100, 900, 0.5f}};
  for (size_t ci = 0; ci < std::size(cams); ++ci) {
    const CameraProjection& c = cams[ci];
    for (const Vec3& s : screens) {
      const Vec3 w = c.ScreenToWorldPoint(s);
      ExpectNear(c.WorldToScreenPoint(w), s, 1e-2f, "cam " + std::to_string(ci));
      // The ray through the pixel passes through the same world point.
      const Ray r = c.ScreenPointToRay(Vec2(s));
      EXPECT_NEAR(glm::length(r.direction), 1.f, 1e-5f);
      const float along = glm::dot(w - r.origin, r.direction);
      ExpectNear(r.GetPoint(along), w, 1e-3f, "ray of cam " + std::to_string(ci));
      // Depth is distance along the camera's forward axis.
      const Vec3 fwd = c.rotation * Vec3(0, 0, 1);
      EXPECT_NEAR(glm::dot(w - c.position, fwd), s.z, 1e-3f);
    }
  }
}

TEST(CameraProjection, CentreRayIsForwardAndAxesKeepTheirSense) {
  const CameraProjection c = Cam({1, 2, 3}, {0, 90, 0});  // looking along +X
  const Ray r = c.ScreenPointToRay({360, 640});
  ExpectNear(r.direction, {1, 0, 0}, 1e-5f, "centre ray");
  // The ray starts on the near plane. Only the centre ray starts exactly nearClip away; an
  // off-centre one starts farther out.
  EXPECT_NEAR(glm::distance(r.origin, c.position), c.nearClip, 1e-4f);
  // Above the camera is up on screen; to its right (camera +X = world -Z) is right.
  EXPECT_GT(c.WorldToScreenPoint({11, 4, 3}).y, 640);
  EXPECT_GT(c.WorldToScreenPoint({11, 2, 1}).x, 360);
  EXPECT_LT(c.WorldToScreenPoint({-5, 2, 3}).z, 0);  // behind
}

TEST(CameraProjection, FieldOfViewFramesTheVerticalExtent) {
  CameraProjection c = Cam({0, 0, 0}, {0, 0, 0});
  c.fieldOfView = 90.f;  // the top edge at depth d is d units up
  EXPECT_NEAR(c.WorldToViewportPoint({0, 10, 10}).y, 1.f, 1e-5f);
  // At depth 10 the half height is 10, so the half width is 10 * 720 / 1280 = 5.625, which is the
  // right edge.
  EXPECT_NEAR(c.WorldToViewportPoint({10 * 720.f / 1280.f, 0, 10}).x, 1.f, 1e-5f);
  ExpectNear(c.ViewportToScreenPoint({0.5f, 0.5f, 3}), {360, 640, 3}, 1e-4f, "viewport to screen");
  c.viewport = {0.5f, 0, 0.5f, 1};
  ExpectNear(c.ViewportToScreenPoint({0, 0, 1}), {360, 0, 1}, 1e-4f, "offset viewport");
  // This viewport begins at pixel 360 and is 360 wide, so 540 is halfway across.
  ExpectNear(c.ScreenToViewportPoint({540, 640, 2}), {0.5f, 0.5f, 2}, 1e-5f, "screen to viewport");
}

TEST(CameraProjection, ProjectionMapsNearAndFarToDepthZeroAndOne) {
  CameraProjection c = Cam({0, 0, 0}, {0, 0, 0});
  c.nearClip = 0.5f;
  c.farClip = 200.f;
  const Mat4 vp = c.ViewProjection();
  Vec4 n = vp * Vec4(0, 0, 0.5f, 1), f = vp * Vec4(0, 0, 200.f, 1);
  EXPECT_NEAR(n.z / n.w, 0.f, 1e-5f);
  EXPECT_NEAR(f.z / f.w, 1.f, 1e-5f);
  // Degenerate settings are clamped rather than producing NaN.
  c.nearClip = 0;
  c.farClip = 0;
  c.fieldOfView = 0;
  // Equal clip distances leave no depth range, a zero angle has a zero tangent, and an empty
  // screen has no aspect ratio; unclamped, each would lead to a division by zero.
  c.screenSize = {0, 0};
  const Mat4 m = c.ViewProjection();
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_TRUE(std::isfinite(m[i][j]));
}

}  // namespace
}  // namespace wyrm
