/*
 * Finds the two keys around t by a linear scan and blends their values and slopes with the cubic
 * Hermite weights.
 */
#include "engine/core/curve.h"

#include <cstddef>

namespace wyrm {

float Curve::Evaluate(float t) const {
  if (keys.empty()) return 0;
  if (!(t > keys.front().time)) return keys.front().value;  // also NaN: the start, never garbage
  if (t >= keys.back().time) return keys.back().value;
  std::size_t i = 1;
  while (keys[i].time < t) ++i;
  const CurveKey& a = keys[i - 1];
  const CurveKey& b = keys[i];
  const float span = b.time - a.time;
  if (!(span > 0)) return b.value;
  const float u = (t - a.time) / span;
  const float u2 = u * u, u3 = u2 * u;
  // Slopes are per unit of time, so span rescales them to u. At u = 0.5 each value weighs 0.5 and
  // the slopes weigh span/8 and -span/8.
  return (2 * u3 - 3 * u2 + 1) * a.value + (u3 - 2 * u2 + u) * span * a.outTangent + (-2 * u3 + 3 * u2) * b.value +
         (u3 - u2) * span * b.inTangent;
}

}  // namespace wyrm
