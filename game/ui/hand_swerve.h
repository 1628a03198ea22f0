// HandSwerve: moves the tutorial hand along a figure-eight (a lemniscate of
// Bernoulli) centred on its parent's origin.
#pragma once

#include "engine/scene/behaviour.h"

namespace wyrm {
class RectTransform;
}

namespace wyrm::game {

class HandSwerve : public Behaviour {
  WYRM_BEHAVIOUR(HandSwerve, Behaviour)

 public:
  void Fields(FieldVisitor& v) override {
    v.Field("speed", speed, 2.f);
    v.Field("sizeCoefficent", sizeCoefficent, 120.f);
  }

  /// Phase advance per second.
  float speed = 2;
  /// Amplitude, recomputed every frame.
  float size = 0;
  /// Amplitude relative to the screen's aspect.
  float sizeCoefficent = 120;
  /// The screen in pixels, taken when the hand is made.
  float y = 0, x = 0;
  /// The last offsets applied.
  float tX = 0, tY = 0;
  /// Phase in radians.
  float t = 0;

 protected:
  void Awake() override;
  void OnEnable() override;
  void Update() override;

 private:
  Ref<RectTransform> rect;
};

}  // namespace wyrm::game
