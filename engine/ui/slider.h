// Slider: a horizontal UI control the pointer drags along its rectangle. It
// holds a value between a minimum and a maximum, shows it by stretching a
// fill and moving a handle, and tells code listeners while it moves and
// once when the finger lets go (the moment to store a setting).
#pragma once

#include "engine/scene/behaviour.h"
#include "engine/scene/event.h"
#include "engine/ui/rect_transform.h"

namespace wyrm {

class Slider : public Behaviour {
  WYRM_BEHAVIOUR(Slider, Behaviour)

 public:
  void Fields(FieldVisitor& v) override {
    v.Field("interactable", interactable, true);
    v.Field("minValue", minValue, 0.f);
    v.Field("maxValue", maxValue, 1.f);
    v.Field("value", _value, 0.f);
    v.Field("fillRect", fillRect);
    v.Field("handleRect", handleRect);
  }

  bool interactable = true;
  float minValue = 0;
  float maxValue = 1;
  /// Stretched from the left edge to the value (its anchorMax.x); optional.
  Ref<RectTransform> fillRect;
  /// Anchored at the value along the track; optional.
  Ref<RectTransform> handleRect;

  /// Raised with the new value whenever it changes, by the pointer or by code.
  Event<float> valueChanged;
  /// Raised with the value when a press on the slider ends.
  Event<float> released;

  float value() const { return _value; }
  /// Where the value sits between min and max, 0..1.
  float normalizedValue() const;
  /// Clamped to the range (either order of min and max); not-a-number is
  /// refused and the value stays. Raises valueChanged when it moved.
  void SetValue(float value);
  /// The same without telling listeners (showing a stored setting).
  void SetValueWithoutNotify(float value);
  void SetNormalizedValue(float t);
  bool dragging() const { return _dragging; }

  void OnPointerDown(const PointerEvent& e) override;
  void OnPointerDrag(const PointerEvent& e) override;
  void OnPointerUp(const PointerEvent& e) override;

 protected:
  void Awake() override;
  void OnDisable() override;

 private:
  float Clamped(float v) const;
  void FollowPointer(const PointerEvent& e);
  void ShowValue();

  float _value = 0;
  bool _dragging = false;
};

}  // namespace wyrm
