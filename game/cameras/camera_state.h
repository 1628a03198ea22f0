// CameraState: an orientation as plain yaw, pitch and roll degrees, so a
// look can be accumulated and smoothed past 360 without wrapping.
#pragma once

#include "engine/scene/transform.h"

namespace wyrm::game {

struct CameraState {
  float yaw = 0;    ///< Euler y
  float pitch = 0;  ///< Euler x
  float roll = 0;   ///< Euler z

  /// The transform's world Euler angles, each in [0, 360).
  void SetFromTransform(const Transform& t);
  /// Each angle moves by the fraction `t` (clamped to [0, 1]) of the way to
  /// `target`'s, as numbers: 350 -> 370 passes 360, never wraps to 10.
  void LerpTowards(const CameraState& target, float t);
  /// Writes the angles to the transform unchanged.
  void UpdateTransformAfterReset(Transform& t) const;
  /// The clamped write: with `yawLimit` the yaw is held in -50..50 and kept;
  /// the pitch is always shown within -15..15 but not kept.
  void UpdateTransform(Transform& t, bool yawLimit);
};

}  // namespace wyrm::game
