/*
 * Expands a 64-bit seed into four words of state and derives every value from NextU32. Each draw
 * advances that state, so adding or reordering calls changes all later results. The sphere and
 * circle samplers retry until a point fits, so they use a varying number of draws.
 */
#include "engine/core/random.h"

namespace wyrm {

static uint64_t SplitMix(uint64_t& x) {
  uint64_t z = (x += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

void Random::Seed(uint64_t seed) {
  uint64_t x = seed;
  uint64_t a = SplitMix(x), b = SplitMix(x);
  _s[0] = uint32_t(a);
  _s[1] = uint32_t(a >> 32);
  _s[2] = uint32_t(b);
  _s[3] = uint32_t(b >> 32);
  // From an all-zero state the generator would return 0 forever.
  if ((_s[0] | _s[1] | _s[2] | _s[3]) == 0) _s[0] = 1;
}

static inline uint32_t Rotl(uint32_t x, int k) { return (x << k) | (x >> (32 - k)); }

// xoshiro128**
uint32_t Random::NextU32() {
  uint32_t result = Rotl(_s[1] * 5, 7) * 9;
  uint32_t t = _s[1] << 9;
  _s[2] ^= _s[0];
  _s[3] ^= _s[1];
  _s[1] ^= _s[2];
  _s[0] ^= _s[3];
  _s[2] ^= t;
  _s[3] = Rotl(_s[3], 11);
  return result;
}

// Range(2, 5) has span 3: a draw of 0x80000000 scales to 1 and returns 3.
int Random::Range(int min, int max) {
  if (max <= min) return min;
  uint64_t span = uint64_t(int64_t(max) - int64_t(min));
  // Multiply-shift keeps it unbiased enough for games and identical everywhere.
  uint64_t r = (uint64_t(NextU32()) * span) >> 32;
  return int(int64_t(min) + int64_t(r));
}

float Random::Value() { return float(NextU32() >> 8) / float((1u << 24) - 1); }

float Random::Range(float min, float max) { return min + (max - min) * Value(); }

Vec3 Random::InsideUnitSphere() {
  for (;;) {
    // Braces fix the order of the three draws; constructor parentheses would not.
    Vec3 p{Range(-1.f, 1.f), Range(-1.f, 1.f), Range(-1.f, 1.f)};
    if (glm::dot(p, p) <= 1.f) return p;
  }
}

Vec3 Random::OnUnitSphere() {
  for (;;) {
    Vec3 p = InsideUnitSphere();
    float l = glm::length(p);
    if (l > 1e-4f) return p / l;
  }
}

Vec2 Random::InsideUnitCircle() {
  for (;;) {
    Vec2 p{Range(-1.f, 1.f), Range(-1.f, 1.f)};
    if (glm::dot(p, p) <= 1.f) return p;
  }
}

}  // namespace wyrm
