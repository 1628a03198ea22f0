// CameraScriptMain: the camera rig that carries the camera between the
// travel view and the aiming view and turns it towards points of interest.
#pragma once

#include "engine/core/math.h"
#include "engine/scene/world.h"
#include "engine/tween/tween.h"
#include "game/cameras/camera_controller_fps.h"

namespace wyrm::game {


class CameraScriptMain : public Behaviour {
  WYRM_BEHAVIOUR(CameraScriptMain, Behaviour)
 public:
  /// The registered rig (registers without the duplicate test).
  static CameraScriptMain* Instance(World& world);
  void Fields(FieldVisitor& v) override {
    v.Field("firstPersonTransform", firstPersonTransform);
    v.Field("thirdPersonTransform", _thirdPersonTransform);
    v.Field("cameraControllerFPS", cameraControllerFPS);
  }
  void Awake() override;
  void Start() override;
  void FixedUpdate() override;
  void OnDisable() override;

  /// To the travel view: 0.5 s to the third-person anchor, then its child.
  void ThirdPersonCamera();
  /// To the aiming view: 0.5 s to the first-person anchor.
  void FirstPersonCamera();
  /// Opens a focus window of `duration` seconds turning towards `point`.
  void SetToFocus(float duration, Vec3 point);
  /// Turns towards the first enemy of the waypoint the dragon stands at.
  void ResetParameters();

  Ref<GameObject> firstPersonTransform;
  Ref<CameraControllerFPS> cameraControllerFPS;
  bool fpsState = false;
  bool tpsState = false;
  /// While true the focus window may turn the rig.
  bool lookAtActive = false;

  bool focusOpen() const { return _focusOnWaypoint; }
  Vec3 focusPoint() const { return _waypointTransform; }

 private:
  Ref<GameObject> _thirdPersonTransform;
  bool _inTransition = false;
  bool _focusOnWaypoint = false;
  Vec3 _waypointTransform{0};
  float _duration = 0;
  float _startTime = 0;
  TweenHandle _fpsTween;
  TweenHandle _dynamicTween;
};

}  // namespace wyrm::game
