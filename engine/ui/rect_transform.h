// RectTransform: the UI layout of an object (anchors in its parent's
// rectangle, pivot, size, offsets), next to its Transform. Layout writes the
// Transform's local position (the pivot, in canvas units); moving the
// Transform from code moves the rectangle with it.
#pragma once

#include "engine/core/math.h"
#include "engine/scene/behaviour.h"

namespace wyrm {

class RectTransform : public Behaviour {
  WYRM_BEHAVIOUR(RectTransform, Behaviour)

 public:
  void Fields(FieldVisitor& v) override {
    v.Field("anchorMin", anchorMin, Vec2(0.5f));
    v.Field("anchorMax", anchorMax, Vec2(0.5f));
    v.Field("pivot", pivot, Vec2(0.5f));
    v.Field("anchoredPosition", anchoredPosition, Vec2(0));
    v.Field("sizeDelta", sizeDelta, Vec2(100));
  }

  Vec2 anchorMin{0.5f};  ///< 0..1 in the parent rectangle
  Vec2 anchorMax{0.5f};
  Vec2 pivot{0.5f};             ///< 0..1 in this rectangle
  Vec2 anchoredPosition{0};     ///< pivot offset from the anchor point
  Vec2 sizeDelta{100};          ///< size beyond the anchors' span

  /// Moves the pivot's offset from the anchors now (the Transform too, once
  /// laid out), rather than at the next layout.
  void SetAnchoredPosition(Vec2 position);
  /// Size from the last layout, canvas units.
  Vec2 size() const { return _size; }
  /// This rectangle in its own space (relative to the pivot): min corner.
  Vec2 localMin() const { return -_size * pivot; }
  Vec2 localMax() const { return _size * (Vec2(1) - pivot); }
  /// The rectangle's corners on screen (bottom-left, top-left, top-right, bottom-right).
  void GetScreenCorners(Vec2 out[4]) const;
  /// Screen point in this rectangle's own space.
  Vec2 ScreenToLocal(Vec2 screen) const;
  bool ContainsScreenPoint(Vec2 screen) const;

  /// Stretches the rectangle over its parent with the given insets.
  void Stretch(Vec2 minInset = Vec2(0), Vec2 maxInset = Vec2(0));

  /// Places this rectangle in a parent rectangle given in the parent's own
  /// space (UISystem's layout pass).
  void Layout(Vec2 parentMin, Vec2 parentSize);

 protected:
  void Awake() override;

 private:
  Vec2 _size{0};
  Vec2 _written{0};
  Vec2 _builtLocal{0};
  bool _laidOut = false;
};

}  // namespace wyrm
