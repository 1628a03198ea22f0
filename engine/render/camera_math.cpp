#include "engine/render/camera_math.h"

#include <algorithm>

namespace wyrm {

float CameraProjection::aspect() const {
  const Vec2 px = pixelSize();
  return px.y > 0.f ? px.x / px.y : 1.f;
}

Mat4 CameraProjection::View() const {
  // Inverse of the camera's rigid pose.
  const Mat4 rot = glm::mat4_cast(glm::conjugate(glm::normalize(rotation)));
  return rot * glm::translate(Mat4(1.f), -position);
}

Mat4 CameraProjection::Projection() const {
  const float fov = std::clamp(fieldOfView, 0.01f, 179.f) * kDeg2Rad;
  const float n = std::max(nearClip, 1e-4f);
  const float f = std::max(farClip, n * 1.001f);
  return glm::perspectiveLH_ZO(fov, aspect(), n, f);
}

ViewVolume CameraProjection::Volume(float marginDegrees) const {
  CameraProjection wide = *this;
  wide.fieldOfView = fieldOfView + 2.f * marginDegrees;
  const Mat4 m = wide.ViewProjection();
  auto row = [&m](int i) { return Vec4(m[0][i], m[1][i], m[2][i], m[3][i]); };
  // Depth runs 0..1: near is z >= 0, far z <= w.
  const Vec4 raw[6] = {row(3) + row(0), row(3) - row(0), row(3) + row(1),
                       row(3) - row(1), row(2),          row(3) - row(2)};
  ViewVolume v;
  for (int i = 0; i < 6; ++i) {
    const float len = glm::length(Vec3(raw[i]));
    v.planes[i] = len > 0.f ? raw[i] / len : Vec4(0, 0, 0, 1);
  }
  return v;
}

bool ViewVolume::Touches(Vec3 center, float radius) const {
  for (const Vec4& p : planes)
    if (glm::dot(Vec3(p), center) + p.w < -radius) return false;
  return true;
}

Vec3 CameraProjection::WorldToViewportPoint(Vec3 world) const {
  const Vec4 clip = ViewProjection() * Vec4(world, 1.f);
  const float depth = (View() * Vec4(world, 1.f)).z;
  // Behind the camera w is negative; dividing by |w| would mirror the point
  // onto the screen, so keep the sign and let callers test z.
  const float w = std::abs(clip.w) > 1e-12f ? clip.w : 1e-12f;
  const Vec2 ndc = Vec2(clip) / w;
  return Vec3(ndc * 0.5f + 0.5f, depth);
}

Vec3 CameraProjection::ViewportToWorldPoint(Vec3 v) const {
  // The point at view depth v.z on the ray through (v.x, v.y).
  const float t = std::tan(std::clamp(fieldOfView, 0.01f, 179.f) * kDeg2Rad * 0.5f);
  const Vec2 ndc = Vec2(v) * 2.f - 1.f;
  const Vec3 viewPos(ndc.x * t * aspect() * v.z, ndc.y * t * v.z, v.z);
  return position + glm::normalize(rotation) * viewPos;
}

Vec3 CameraProjection::ScreenToViewportPoint(Vec3 s) const {
  const Vec2 off = pixelOffset(), size = pixelSize();
  return Vec3((s.x - off.x) / std::max(size.x, 1e-6f), (s.y - off.y) / std::max(size.y, 1e-6f), s.z);
}

Vec3 CameraProjection::ViewportToScreenPoint(Vec3 v) const {
  return Vec3(pixelOffset() + Vec2(v) * pixelSize(), v.z);
}

Ray CameraProjection::ViewportPointToRay(Vec2 v) const {
  const Vec3 nearPoint = ViewportToWorldPoint(Vec3(v, std::max(nearClip, 1e-4f)));
  return Ray{nearPoint, glm::normalize(nearPoint - position)};
}

}  // namespace wyrm
