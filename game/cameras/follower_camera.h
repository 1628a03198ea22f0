// FollowerCamera: keeps the camera at a fixed offset from a target with a
// critically damped spring while the dragon travels.
#pragma once

#include "engine/core/math.h"
#include "engine/scene/world.h"

namespace wyrm::game {

class FollowerCamera : public Behaviour {
  WYRM_BEHAVIOUR(FollowerCamera, Behaviour)
 public:
  void Fields(FieldVisitor& v) override {
    v.Field("followCameraTransform", _followCameraTransform);
    v.Field("target", target);
    v.Field("offset", offset);
    v.Field("smoothTime", smoothTime, 0.5f);
  }
  void Start() override;
  void LateUpdate() override;

  /// Moves to the follow anchor in 1 s, then follows.
  void GoFollowCameraPosition();
  /// offset.z = -10.
  void AdjustGameOffset() { offset.z = -10; }
  /// The follow anchor is designer data; code that builds a rig sets it here.
  void SetFollowCameraTransform(GameObject* anchor) { _followCameraTransform = anchor; }

  Ref<GameObject> target;
  Vec3 offset{0};
  float smoothTime = 0.5f;
  bool followEnabled() const { return _followEnabled; }

 private:
  void TakeOffset();

  Ref<GameObject> _followCameraTransform;
  Vec3 _velocity{0};
  bool _istargetNotNull = false;
  bool _followEnabled = false;
};

/// One critically damped smoothing step (no speed limit) of a float and of a
/// vector; `velocity` is carried between calls.
float SmoothDamp(float current, float target, float& velocity, float smoothTime, float dt);
Vec3 SmoothDamp(Vec3 current, Vec3 target, Vec3& velocity, float smoothTime, float dt);

}  // namespace wyrm::game
