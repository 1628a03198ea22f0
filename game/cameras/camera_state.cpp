/*
 * Copies a transform's Euler angles into plain numbers, blends each on its own and writes them
 * back, either unchanged or clamped.
 */
#include "game/cameras/camera_state.h"

#include <algorithm>

namespace wyrm::game {

void CameraState::SetFromTransform(const Transform& t) {
  const Vec3 e = t.eulerAngles();
  pitch = e.x;
  yaw = e.y;
  roll = e.z;
}

void CameraState::LerpTowards(const CameraState& target, float t) {
  // NaN fails both tests and moves nothing.
  t = t > 0 ? std::min(t, 1.f) : 0.f;
  // No shortest-arc correction: from 350 towards 10 at t = 0.5 the yaw becomes 180, not 0.
  yaw += (target.yaw - yaw) * t;
  pitch += (target.pitch - pitch) * t;
  roll += (target.roll - roll) * t;
}

void CameraState::UpdateTransformAfterReset(Transform& t) const { t.SetEulerAngles(Vec3(pitch, yaw, roll)); }

void CameraState::UpdateTransform(Transform& t, bool yawLimit) {
  if (yawLimit) yaw = std::clamp(yaw, -50.f, 50.f);
  t.SetEulerAngles(Vec3(std::clamp(pitch, -15.f, 15.f), yaw, roll));
}

}  // namespace wyrm::game
