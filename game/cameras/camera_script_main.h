// CameraScriptMain: the camera rig that carries the camera between the
// travel view and the aiming view and turns it towards points of interest.
#pragma once

#include <cstdint>
#include <vector>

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
  void OnDestroy() override;

  /// To the travel view: 0.5 s to the third-person anchor, then its child.
  void ThirdPersonCamera();
  /// To the aiming view: 0.5 s to the first-person anchor; refused while
  /// the level is not in play.
  void FirstPersonCamera();
  /// Opens a focus window of `duration` seconds turning towards `point`:
  /// every physics step of it starts a look-at whose end is aimed again from
  /// the rig's position on each update, so the camera keeps the point in
  /// view while it moves.
  void SetToFocus(float duration, Vec3 point);
  /// Turns towards the first enemy of the waypoint the dragon stands at.
  void ResetParameters();
  /// The third-person anchor is designer data; code that builds a rig sets
  /// it here.
  void SetThirdPersonTransform(GameObject* anchor) { _thirdPersonTransform = anchor; }

  Ref<GameObject> firstPersonTransform;
  Ref<CameraControllerFPS> cameraControllerFPS;
  bool fpsState = false;
  bool tpsState = false;
  /// While true the focus window may turn the rig.
  bool lookAtActive = false;

  bool focusOpen() const { return _focusOnWaypoint; }
  Vec3 focusPoint() const { return _waypointTransform; }
  /// The most recent focus turn.
  TweenHandle dynamicTween() const { return _dynamicTween; }

 private:
  // One running focus look-at: its start orientation (taken on its first
  // update, as every tween takes its start) and the point it looks at.
  struct FocusLook {
    TweenHandle tween;
    Quat from{1, 0, 0, 0};
    Vec3 point{0};
    bool started = false;
  };
  void StartFocusLook();
  void StepFocusLook(uint32_t slot, float k);

  Ref<GameObject> _thirdPersonTransform;
  bool _inTransition = false;
  bool _focusOnWaypoint = false;
  Vec3 _waypointTransform{0};
  float _duration = 0;
  float _startTime = 0;
  TweenHandle _fpsTween;
  TweenHandle _dynamicTween;
  // Slots of the focus look-ats, reused once their tween has ended (the
  // tween's callback names its slot, so a busy window allocates nothing).
  std::vector<FocusLook> _focusLooks;
};

}  // namespace wyrm::game
