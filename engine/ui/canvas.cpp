/*
 * Fits screen canvases to the screen and registers canvases with the UI system while they are
 * enabled. Layout chooses the area, takes the scale from ScaleFor and writes both to the
 * transform.
 */
#include "engine/ui/canvas.h"

#include <cmath>

#include "engine/scene/game_object.h"
#include "engine/ui/ui_system.h"

namespace wyrm {

float Canvas::ScaleFor(Vec2 screen, Vec2 reference, float match) {
  if (!(reference.x > 0.f) || !(reference.y > 0.f) || !(screen.x > 0.f) || !(screen.y > 0.f)) return 1.f;
  float m = Clamp01(match);
  // With twice the reference width, equal height and match 0.5, the logs are 1 and 0, giving
  // 2^0.5, about 1.41.
  float lw = std::log2(screen.x / reference.x), lh = std::log2(screen.y / reference.y);
  return std::exp2(Lerp(lw, lh, m));
}

void Canvas::Layout(Vec2 screenSize) {
  if (worldSpace()) {
    _scale = 1;
    _size = referenceResolution;
    return;
  }
  _screenSize = screenSize;
  _screenMin = Vec2(0);
  // A 1920x1080 screen with maxAspect 0.5625 gives a width of 607.5, starting at x = 656.
  if (maxAspect > 0.f && screenSize.y > 0.f && screenSize.x > screenSize.y * maxAspect) {
    _screenSize.x = screenSize.y * maxAspect;
    _screenMin.x = std::floor((screenSize.x - _screenSize.x) * 0.5f);
  }
  _scale = ScaleFor(_screenSize, referenceResolution, match);
  _size = _screenSize / _scale;
  Transform& tr = transform();
  // Compared first, so an unchanged layout leaves the transform untouched.
  if (tr.position() != Vec3(_screenMin, 0)) tr.SetPosition(Vec3(_screenMin, 0));
  if (tr.rotation() != Quat(1, 0, 0, 0)) tr.SetRotation(Quat(1, 0, 0, 0));
  if (tr.localScale() != Vec3(_scale)) tr.SetLocalScale(Vec3(_scale));
}

void Canvas::SetRenderMode(CanvasRenderMode mode) {
  if (mode == _renderMode) return;
  UISystem* ui = isActiveAndEnabled() ? UISystem::Find(world()) : nullptr;
  // Removed while it still reports the old mode, because the UI keeps the two kinds apart.
  if (ui) ui->RemoveCanvas(*this);
  _renderMode = mode;
  if (ui) ui->AddCanvas(*this);
}

void Canvas::OnEnable() { UISystem::Install(world()).AddCanvas(*this); }

void Canvas::OnDisable() {
  if (UISystem* ui = UISystem::Find(world())) ui->RemoveCanvas(*this);
}

}  // namespace wyrm
