// Camera: a perspective view from its object's transform onto the screen.
// The main camera is the active one tagged "MainCamera".
#pragma once

#include "engine/render/camera_math.h"
#include "engine/scene/behaviour.h"

namespace wyrm {

class Camera : public Behaviour {
  WYRM_BEHAVIOUR(Camera, Behaviour)
 public:
  void Fields(FieldVisitor& v) override;
  void OnEnable() override;
  void OnDisable() override;

  /// The World's main camera, or null.
  static Camera* main(World& world);

  float fieldOfView = 60.f;  ///< vertical, degrees
  float nearClipPlane = 0.3f;
  float farClipPlane = 1000.f;
  Vec4 rect{0, 0, 1, 1};  ///< normalised viewport
  float depth = 0;        ///< cameras draw in increasing depth
  bool clearWithSky = true;
  Color backgroundColor{0.2f, 0.3f, 0.45f, 1.f};

  /// Pose, lens and the World's current screen.
  CameraProjection projection() const;
  float aspect() const { return projection().aspect(); }

  Ray ScreenPointToRay(Vec2 screen) const { return projection().ScreenPointToRay(screen); }
  Ray ViewportPointToRay(Vec2 v) const { return projection().ViewportPointToRay(v); }
  Vec3 WorldToScreenPoint(Vec3 p) const { return projection().WorldToScreenPoint(p); }
  Vec3 ScreenToWorldPoint(Vec3 p) const { return projection().ScreenToWorldPoint(p); }
  Vec3 WorldToViewportPoint(Vec3 p) const { return projection().WorldToViewportPoint(p); }
  Vec3 ViewportToWorldPoint(Vec3 p) const { return projection().ViewportToWorldPoint(p); }
  Vec3 ScreenToViewportPoint(Vec3 p) const { return projection().ScreenToViewportPoint(p); }
  Vec3 ViewportToScreenPoint(Vec3 p) const { return projection().ViewportToScreenPoint(p); }

 private:
  bool _registered = false;
};

}  // namespace wyrm
