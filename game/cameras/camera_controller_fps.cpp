#include "game/cameras/camera_controller_fps.h"

#include <cmath>

#include "engine/input/input.h"
#include "game/core/settings.h"

namespace wyrm::game {

namespace {
constexpr InputName kPointer{"Fire1"};  // the first touch or the left mouse button
constexpr InputName kMouseX{"Mouse X"};
constexpr InputName kMouseY{"Mouse Y"};
// A press younger than this only tilts: a tap or a drag's start never turns sideways.
constexpr float kYawAfter = 0.2f;
constexpr float kLn001 = -4.605170186f;  // ln(0.01): rotationLerpTime covers 99 %
}  // namespace

const Curve& CameraControllerFPS::DefaultSensitivityCurve() {
  static const Curve kCurve{{{0.f, 0.5f, 0.f, 5.f}, {1.f, 2.5f, 0.f, 0.f}}};
  return kCurve;
}

void CameraControllerFPS::Describe(TypeBuilder<CameraControllerFPS>& t) {
  t.Method("ResetTargetCameraState", &CameraControllerFPS::ResetTargetCameraState);
  t.Method("LimitYaw", &CameraControllerFPS::LimitYaw);
  t.Method("LimitYawDelay", &CameraControllerFPS::LimitYawDelay);
  t.Method("UnlimitYaw", &CameraControllerFPS::UnlimitYaw);
}

void CameraControllerFPS::Fields(FieldVisitor& v) {
  v.Field("mouseSensitivityCurve", mouseSensitivityCurve.keys, &DefaultSensitivityCurve().keys);
  v.Field("rotationLerpTime", rotationLerpTime, 0.01f);
  v.Field("invertY", invertY, false);
}

void CameraControllerFPS::OnEnable() { CaptureFromCamera(); }

void CameraControllerFPS::CaptureFromCamera() {
  m_TargetCameraState.SetFromTransform(transform());
  m_InterpolatingCameraState.SetFromTransform(transform());
}

void CameraControllerFPS::ResetTargetCameraState() {
  m_TargetCameraState.SetFromTransform(transform());
  m_InterpolatingCameraState.UpdateTransformAfterReset(transform());
}

void CameraControllerFPS::LimitYaw() { StartRoutine(LimitYawRoutine()); }

Routine CameraControllerFPS::LimitYawRoutine() {
  co_await WaitSeconds(0.01f);
  LimitYawDelay();
}

void CameraControllerFPS::Update() {
  Input* in = world().FindService<Input>();
  const float dt = time().deltaTime;
  // Frozen game time (the pause panel is up) takes no look input: the
  // finger is on the panel, and the back key is the panel's.
  const bool frozen = !(time().timeScale > 0);
  if (in) {
    // The back key on phones; a press, so the one that resumed from the
    // pause panel and is still held does not quit.
    if (!frozen && in->GetKeyDown(Control::Escape)) world().Quit();
    if (in->GetButtonUp(kPointer)) t1 = 0;
    if (!frozen && in->GetButton(kPointer)) {
      const float aim = Settings::Of(world()).aimSensitivity();
      const float dx = in->GetAxis(kMouseX) * aim;
      const float dy = in->GetAxis(kMouseY) * aim * (invertY ? 1.f : -1.f);
      const float f = mouseSensitivityCurve.Evaluate(std::sqrt(dx * dx + dy * dy));
      t1 += dt;
      if (t1 > kYawAfter) m_TargetCameraState.yaw += f * dx;
      m_TargetCameraState.pitch += f * dy;
    }
  }
  // A zero (or negative) lerp time means no smoothing: the look is at the
  // target at once rather than dividing by zero.
  const float r = rotationLerpTime > 0 ? 1.f - std::exp(kLn001 * dt / rotationLerpTime) : 1.f;
  m_InterpolatingCameraState.LerpTowards(m_TargetCameraState, r);
  m_InterpolatingCameraState.UpdateTransformAfterReset(transform());
}

}  // namespace wyrm::game
