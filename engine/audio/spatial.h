// Spatial sound: where a sound sits relative to the listener (the camera)
// becomes a volume and a pan for the mixer. No doppler, no occlusion: on a
// phone speaker only side and distance carry.
#pragma once

#include "engine/core/math.h"

namespace wyrm {

struct Listener {
  Vec3 position{0.f};
  /// The camera's right; need not be unit length. Zero leaves every sound
  /// centred.
  Vec3 right{1.f, 0.f, 0.f};
};

struct SpatialDesc {
  /// Full volume up to here (world units).
  float nearDistance = 8.f;
  /// Silent from here on; between, the volume falls as near / distance,
  /// faded to zero at `farDistance` so nothing pops off.
  float farDistance = 120.f;
  /// How far a sound at the side swings to one ear, 0..1 (a hard pan sounds
  /// wrong in headphones).
  float panWidth = 0.8f;
};

struct SpatialGain {
  float volume = 1;
  float pan = 0;
};

/// The volume factor and pan of a sound at `position`. Not-a-number
/// positions are heard at the listener.
SpatialGain Spatialize(const Listener& listener, Vec3 position, const SpatialDesc& desc = {});

}  // namespace wyrm
