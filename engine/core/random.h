// Seeded random numbers owned by a World, identical on every platform
// (the standard distributions are not, so they are not used).
#pragma once

#include <cstdint>

#include "engine/core/math.h"

namespace wyrm {

class Random {
 public:
  explicit Random(uint64_t seed = 1) { Seed(seed); }
  void Seed(uint64_t seed);

  uint32_t NextU32();
  /// Integer in [min, max); returns min when max <= min.
  int Range(int min, int max);
  /// Float in [min, max], both ends reachable.
  float Range(float min, float max);
  /// Float in [0, 1].
  float Value();
  Vec3 InsideUnitSphere();
  Vec3 OnUnitSphere();
  Vec2 InsideUnitCircle();

 private:
  uint32_t _s[4];
};

}  // namespace wyrm
