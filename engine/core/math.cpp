/*
 * Converts between Euler degrees and quaternions, builds look rotations and takes capped steps
 * between points. EulerToQuat and QuatToEuler depend on the same product, Y * X * Z, so its order
 * can't change in one alone.
 */
#include "engine/core/math.h"

namespace wyrm {

Quat EulerToQuat(Vec3 d) {
  Quat qx = glm::angleAxis(d.x * kDeg2Rad, kRight);
  Quat qy = glm::angleAxis(d.y * kDeg2Rad, kUp);
  Quat qz = glm::angleAxis(d.z * kDeg2Rad, kForward);
  return qy * qx * qz;
}

static float Wrap360(float deg) {
  float r = std::fmod(deg, 360.f);
  if (r < 0) r += 360.f;
  // A tiny negative angle such as -0.0001 becomes 359.9999 above; snapping it to 0 keeps rounding
  // noise from reading as a full turn.
  if (r >= 359.9995f) r = 0.f;
  return r;
}

Vec3 QuatToEuler(Quat q) {
  // M = Ry * Rx * Rz; m[col][row] in glm.
  Mat3 m = glm::mat3_cast(glm::normalize(q));
  float sx = -m[2][1];  // row 1, col 2
  // Rounding can push the sine just past 1, where asin would return NaN.
  sx = sx < -1.f ? -1.f : (sx > 1.f ? 1.f : sx);
  float x = std::asin(sx);
  float y, z;
  if (std::abs(sx) < 0.9999f) {
    y = std::atan2(m[2][0], m[2][2]);
    z = std::atan2(m[0][1], m[1][1]);
  } else {
    // Gimbal lock: put everything in Y.
    y = std::atan2(-m[0][2], m[0][0]);
    z = 0.f;
  }
  return {Wrap360(x * kRad2Deg), Wrap360(y * kRad2Deg), Wrap360(z * kRad2Deg)};
}

Quat LookRotation(Vec3 forward, Vec3 up) {
  float len = glm::length(forward);
  // Written as a negated test so that a NaN length also gives the identity.
  if (!(len > 1e-6f) || !IsFinite(forward)) return Quat(1, 0, 0, 0);
  Vec3 f = forward / len;
  Vec3 r = glm::cross(up, f);
  if (glm::length(r) < 1e-6f) {
    // Looking straight along up: pick any stable right.
    r = glm::cross(std::abs(f.y) < 0.9f ? kUp : kForward, f);
  }
  r = glm::normalize(r);
  Vec3 u = glm::cross(f, r);
  Mat3 m(r, u, f);
  return glm::normalize(glm::quat_cast(m));
}

Vec3 MoveTowards(Vec3 a, Vec3 b, float maxDelta) {
  Vec3 d = b - a;
  float len = glm::length(d);
  if (len <= maxDelta || len < 1e-9f) return b;
  return a + d / len * maxDelta;
}

}  // namespace wyrm
