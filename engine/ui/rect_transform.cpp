#include "engine/ui/rect_transform.h"

#include "engine/scene/game_object.h"

namespace wyrm {

void RectTransform::Layout(Vec2 parentMin, Vec2 parentSize) {
  Transform& tr = transform();
  Vec2 local(tr.localPosition());
  Vec2 a0 = parentMin + parentSize * anchorMin;
  Vec2 a1 = parentMin + parentSize * anchorMax;
  Vec2 reference = a0 + (a1 - a0) * pivot;
  // Code moved the object since the last layout (a button shifting when
  // selected, a tween, a reparent) or since it was built and before its
  // first layout (a card placed at once): keep the move by making it the
  // offset from this parent's anchors.
  if ((_laidOut && local != _written) || (!_laidOut && local != _builtLocal)) anchoredPosition = local - reference;
  _size = glm::max(a1 - a0 + sizeDelta, Vec2(0));
  Vec2 p = reference + anchoredPosition;
  if (p != local) tr.SetLocalPosition(Vec3(p, tr.localPosition().z));
  _written = p;
  _laidOut = true;
}

void RectTransform::Awake() { _builtLocal = Vec2(transform().localPosition()); }

void RectTransform::SetAnchoredPosition(Vec2 position) {
  const Vec2 delta = position - anchoredPosition;
  anchoredPosition = position;
  if (!_laidOut) return;
  // A code move still waiting for the next layout stays waiting.
  Transform& tr = transform();
  tr.SetLocalPosition(tr.localPosition() + Vec3(delta, 0));
  _written += delta;
}

void RectTransform::Stretch(Vec2 minInset, Vec2 maxInset) {
  anchorMin = Vec2(0);
  anchorMax = Vec2(1);
  sizeDelta = -(minInset + maxInset);
  // The inset rectangle's pivot sits minInset*(1-p) - maxInset*p from the anchors' pivot point.
  anchoredPosition = minInset * (Vec2(1) - pivot) - maxInset * pivot;
}

void RectTransform::GetScreenCorners(Vec2 out[4]) const {
  const Mat4& m = transform().localToWorldMatrix();
  Vec2 mn = localMin(), mx = localMax();
  out[0] = Vec2(m * Vec4(mn.x, mn.y, 0, 1));
  out[1] = Vec2(m * Vec4(mn.x, mx.y, 0, 1));
  out[2] = Vec2(m * Vec4(mx.x, mx.y, 0, 1));
  out[3] = Vec2(m * Vec4(mx.x, mn.y, 0, 1));
}

Vec2 RectTransform::ScreenToLocal(Vec2 screen) const {
  return Vec2(transform().worldToLocalMatrix() * Vec4(screen, 0, 1));
}

bool RectTransform::ContainsScreenPoint(Vec2 screen) const {
  Vec2 p = ScreenToLocal(screen);
  Vec2 mn = localMin(), mx = localMax();
  return p.x >= mn.x && p.y >= mn.y && p.x <= mx.x && p.y <= mx.y;
}

}  // namespace wyrm
