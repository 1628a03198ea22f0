/*
 * Clamps progress to [0, 1] and shapes it by the chosen curve; values the switch does not name
 * fall back to OutQuad.
 */
#include "engine/tween/easing.h"

#include <cmath>

namespace wyrm {

float EvaluateCurve(Ease ease, float t) {
  constexpr float kHalfPi = 1.57079632679f;
  constexpr float kPi = 3.14159265359f;
  t = t < 0 ? 0 : (t > 1 ? 1 : t);
  switch (ease) {
    case Ease::Linear: return t;
    case Ease::InSine: return 1 - std::cos(t * kHalfPi);
    case Ease::InOutSine: return -0.5f * (std::cos(kPi * t) - 1);
    case Ease::InQuad: return t * t;
    case Ease::OutQuart: {
      float u = 1 - t;
      return 1 - u * u * u * u;
    }
    case Ease::OutSine: return std::sin(t * kHalfPi);
    // The cosine is zero at t = 0.25 and 0.75, giving 1; at 0.5 the result is 0.5.
    case Ease::Flash: return 1 - (1 - t) * std::fabs(std::cos(2 * kPi * t));
    case Ease::OutQuad:
    default: return t * (2 - t);
  }
}

}  // namespace wyrm
