/*
 * Turns a sound's offset from the listener into a distance volume and a left-right pan, keeping no
 * state between calls.
 */
#include "engine/audio/spatial.h"

#include <algorithm>
#include <cmath>

namespace wyrm {

SpatialGain Spatialize(const Listener& listener, Vec3 position, const SpatialDesc& desc) {
  Vec3 d = position - listener.position;
  float dist = glm::length(d);
  if (!std::isfinite(dist)) return {};
  SpatialGain g;
  const float nearD = std::max(desc.nearDistance, 1e-3f);
  const float farD = std::max(desc.farDistance, nearD);
  if (dist > nearD) {
    float fade = farD > nearD ? std::clamp((farD - dist) / (farD - nearD), 0.f, 1.f) : 0.f;
    // With the defaults, distance 64 gives 8 / 64 = 0.125 times a fade of 56 / 112 = 0.5, so
    // 0.0625.
    g.volume = nearD / dist * fade;
  }
  float rightLen = glm::length(listener.right);
  if (dist > 1e-4f && rightLen > 1e-6f && std::isfinite(rightLen)) {
    float side = glm::dot(d, listener.right) / (rightLen * dist);
    g.pan = std::clamp(side, -1.f, 1.f) * std::clamp(desc.panWidth, 0.f, 1.f);
  }
  return g;
}

}  // namespace wyrm
