/*
 * Turns pointer positions into a clamped value and shows it through the anchors of two optional
 * rectangles. Down, drag and up all go through FollowPointer, which measures the pointer along the
 * track and ends in SetValue, so pointer and code share one path for clamping and notifying.
 */
#include "engine/ui/slider.h"

#include <algorithm>
#include <cmath>

#include "engine/scene/game_object.h"
#include "engine/ui/pointer_event.h"
#include "engine/ui/rect_transform.h"

namespace wyrm {

void Slider::Awake() {
  _value = Clamped(_value);
  ShowValue();
}

void Slider::OnDisable() {
  // A press cut short by the panel closing is over: no release is owed.
  _dragging = false;
}

float Slider::Clamped(float v) const {
  const float lo = std::min(minValue, maxValue), hi = std::max(minValue, maxValue);
  return std::clamp(v, lo, hi);
}

float Slider::normalizedValue() const {
  // With min 10 and max 0, a value of 4 gives (4 - 10) / -10 = 0.6; an empty range gives 0 instead
  // of dividing by zero.
  const float span = maxValue - minValue;
  return span != 0 ? std::clamp((_value - minValue) / span, 0.f, 1.f) : 0.f;
}

void Slider::SetValueWithoutNotify(float v) {
  // Not-a-number fails both comparisons in std::clamp and would come out of it unchanged.
  if (std::isnan(v)) return;
  _value = Clamped(v);
  ShowValue();
}

void Slider::SetValue(float v) {
  const float before = _value;
  SetValueWithoutNotify(v);
  if (_value != before) valueChanged.Raise(_value);
}

void Slider::SetNormalizedValue(float t) {
  if (std::isnan(t)) return;
  SetValue(minValue + (maxValue - minValue) * std::clamp(t, 0.f, 1.f));
}

void Slider::ShowValue() {
  // Only anchors are written; the rectangles move at their next layout.
  const float t = normalizedValue();
  if (RectTransform* f = fillRect.get()) f->anchorMax.x = t;
  if (RectTransform* h = handleRect.get()) h->anchorMin.x = h->anchorMax.x = t;
}

void Slider::FollowPointer(const PointerEvent& e) {
  RectTransform* rt = GetComponent<RectTransform>();
  if (!rt) return;
  const float width = rt->localMax().x - rt->localMin().x;
  if (width <= 0) return;
  const Vec2 p = rt->ScreenToLocal(e.position);
  SetNormalizedValue((p.x - rt->localMin().x) / width);
}

void Slider::OnPointerDown(const PointerEvent& e) {
  if (!interactable) return;
  _dragging = true;
  FollowPointer(e);
}

void Slider::OnPointerDrag(const PointerEvent& e) {
  if (_dragging) FollowPointer(e);
}

void Slider::OnPointerUp(const PointerEvent& e) {
  if (!_dragging) return;
  FollowPointer(e);
  _dragging = false;
  released.Raise(_value);
}

}  // namespace wyrm
