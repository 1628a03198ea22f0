// Camera projection maths without a scene: a pose, a perspective and a
// screen, and the conversions between world, viewport and screen space.
// Screen space is in pixels with the origin at the bottom-left, y up;
// viewport space is 0..1 over the camera's viewport rectangle. In both, z is
// the distance in front of the camera along its forward axis.
#pragma once

#include "engine/core/math.h"

namespace wyrm {

struct Ray {
  Vec3 origin{0};
  Vec3 direction{0, 0, 1};  ///< unit length
  Vec3 GetPoint(float distance) const { return origin + direction * distance; }
};

/// What a camera sees: six planes facing inwards (xyz a unit normal, w the
/// offset), so a point p is inside when dot(xyz, p) + w >= 0 for all six.
struct ViewVolume {
  Vec4 planes[6];
  /// False only when the whole sphere is outside.
  bool Touches(Vec3 center, float radius) const;
};

struct CameraProjection {
  Vec3 position{0};
  Quat rotation{1, 0, 0, 0};
  float fieldOfView = 60.f;  ///< vertical, degrees
  float nearClip = 0.3f;
  float farClip = 1000.f;
  Vec2 screenSize{720, 1280};  ///< pixels of the whole screen
  /// Normalised rectangle of the screen the camera draws into (x, y, w, h).
  Vec4 viewport{0, 0, 1, 1};

  float aspect() const;
  Vec2 pixelOffset() const { return Vec2(viewport.x, viewport.y) * screenSize; }
  Vec2 pixelSize() const { return Vec2(viewport.z, viewport.w) * screenSize; }

  Mat4 View() const;
  /// Left-handed, depth 0..1.
  Mat4 Projection() const;
  Mat4 ViewProjection() const { return Projection() * View(); }
  /// The space the camera sees, its view widened by `marginDegrees` on
  /// every side (something a frame of camera motion will bring into view).
  ViewVolume Volume(float marginDegrees = 0) const;

  Vec3 WorldToViewportPoint(Vec3 world) const;
  Vec3 ViewportToWorldPoint(Vec3 viewportPoint) const;
  Vec3 WorldToScreenPoint(Vec3 world) const { return ViewportToScreenPoint(WorldToViewportPoint(world)); }
  Vec3 ScreenToWorldPoint(Vec3 screen) const { return ViewportToWorldPoint(ScreenToViewportPoint(screen)); }
  Vec3 ScreenToViewportPoint(Vec3 screen) const;
  Vec3 ViewportToScreenPoint(Vec3 viewportPoint) const;
  /// From the near plane through the point, direction unit length.
  Ray ViewportPointToRay(Vec2 viewportPoint) const;
  Ray ScreenPointToRay(Vec2 screen) const { return ViewportPointToRay(Vec2(ScreenToViewportPoint(Vec3(screen, 0)))); }
};

}  // namespace wyrm
