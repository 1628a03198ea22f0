// Easing curves: map progress t in [0, 1] to eased progress; every curve
// starts at 0 and ends at 1.
#pragma once

#include <algorithm>
#include <cstdint>

namespace wyrm {

enum class Ease : uint8_t {
  OutQuad,  ///< the default
  Linear,
  InSine,
  InOutSine,
  InQuad,
  OutQuart,
  OutSine,
  /// Flickers between start and end twice, decaying, and settles on the end.
  Flash,
};

float EvaluateCurve(Ease ease, float t);
/// Inline for the default curve, which most tweens use.
inline float Evaluate(Ease ease, float t) {
  if (ease == Ease::OutQuad) {
    t = std::min(std::max(t, 0.f), 1.f);  // as t < 0 ? 0 : (t > 1 ? 1 : t), without branches
    return t * (2 - t);
  }
  return EvaluateCurve(ease, t);
}

}  // namespace wyrm
