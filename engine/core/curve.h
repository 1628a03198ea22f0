// Curve: a float of a float given by keys with tangents, evaluated as a
// cubic Hermite between neighbouring keys and held at the end keys' values
// outside them (designer-tuned response curves).
#pragma once

#include <vector>

namespace wyrm {

struct CurveKey {
  float time = 0;
  float value = 0;
  float inTangent = 0;   ///< slope arriving at this key
  float outTangent = 0;  ///< slope leaving this key

  /// Declares the key's fields for any field visitor (scene data).
  template <class V>
  void Fields(V& v) {
    v.Field("time", time);
    v.Field("value", value);
    v.Field("inTangent", inTangent);
    v.Field("outTangent", outTangent);
  }
  bool operator==(const CurveKey&) const = default;
};

struct Curve {
  std::vector<CurveKey> keys;  ///< sorted by time

  /// 0 with no keys; the first key's value before it and the last's after it.
  float Evaluate(float t) const;
};

}  // namespace wyrm
