/*
 * Links a camera component to its World's RenderWorld and gathers its fields, transform and screen
 * size into a CameraProjection, which does the maths. Enabling adds the camera and disabling
 * removes it, with _registered keeping the two paired.
 */
#include "engine/render/camera.h"

#include "engine/render/render_world.h"
#include "engine/scene/world.h"

namespace wyrm {

void Camera::Fields(FieldVisitor& v) {
  v.Field("fieldOfView", fieldOfView, 60.f);
  v.Field("nearClipPlane", nearClipPlane, 0.3f);
  v.Field("farClipPlane", farClipPlane, 1000.f);
  v.Field("rect", rect, Vec4(0, 0, 1, 1));
  v.Field("depth", depth, 0.f);
  v.Field("clearWithSky", clearWithSky, true);
  v.Field("backgroundColor", backgroundColor, Color(0.2f, 0.3f, 0.45f, 1.f));
}

void Camera::OnEnable() {
  if (!_registered) {
    RenderWorld::Install(world()).Add(*this);
    _registered = true;
  }
}

void Camera::OnDisable() {
  if (_registered) {
    // The RenderWorld may be absent, and then there is no list to leave; the flag is cleared
    // either way so that a later OnEnable registers again.
    if (RenderWorld* rw = RenderWorld::Find(world())) rw->Remove(*this);
    _registered = false;
  }
}

Camera* Camera::main(World& world) {
  RenderWorld* rw = RenderWorld::Find(world);
  return rw ? rw->mainCamera() : nullptr;
}

CameraProjection Camera::projection() const {
  CameraProjection p;
  p.position = transform().position();
  p.rotation = transform().rotation();
  p.fieldOfView = fieldOfView;
  p.nearClip = nearClipPlane;
  p.farClip = farClipPlane;
  p.viewport = rect;
  // Without a RenderWorld the size comes from a default Screen.
  Screen s;
  if (RenderWorld* rw = RenderWorld::Find(world())) s = rw->screen();
  p.screenSize = Vec2(static_cast<float>(s.width), static_cast<float>(s.height));
  return p;
}

}  // namespace wyrm
