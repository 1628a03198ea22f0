// CameraControllerFPS: the drag-look controller of the aiming view. A drag
// turns a target orientation; a smoothed orientation follows it and is
// written to the camera every frame while the controller is enabled.
#pragma once

#include "engine/core/curve.h"
#include "engine/scene/routine.h"
#include "engine/scene/world.h"
#include "game/cameras/camera_state.h"

namespace wyrm::game {

class CameraControllerFPS : public Behaviour {
  WYRM_BEHAVIOUR(CameraControllerFPS, Behaviour)
 public:
  static void Describe(TypeBuilder<CameraControllerFPS>& t);
  void Fields(FieldVisitor& v) override;
  void OnEnable() override;
  void Update() override;

  /// The default response: 0.5 at rest rising to 2.5 degrees per axis unit
  /// at a drag speed of 1 and above (f(m) = m^3 - 4m^2 + 5m + 0.5 between).
  static const Curve& DefaultSensitivityCurve();

  /// Copies the camera's angles into the target, then shows the smoothed state.
  void ResetTargetCameraState();
  /// Both states from the camera, so the look goes on from where it points
  /// (on enabling, and when the rig has turned the camera).
  void CaptureFromCamera();
  /// Sets `yawLimit` 0.01 s later (through LimitYawDelay).
  void LimitYaw();
  void LimitYawDelay() { yawLimit = true; }
  void UnlimitYaw() { yawLimit = false; }

  Curve mouseSensitivityCurve = DefaultSensitivityCurve();
  /// Seconds in which the smoothed look covers 99 % of the way to the target.
  float rotationLerpTime = 0.01f;
  /// False: moving the finger up tilts the view down.
  bool invertY = false;
  /// Only the clamped write reads it; the per-frame step does not.
  bool yawLimit = true;

  const CameraState& target() const { return m_TargetCameraState; }
  const CameraState& smoothed() const { return m_InterpolatingCameraState; }
  float pressSeconds() const { return t1; }

 private:
  Routine LimitYawRoutine();

  CameraState m_TargetCameraState;
  CameraState m_InterpolatingCameraState;
  float t1 = 0;
};

}  // namespace wyrm::game
