// Cage: an iron cage with a captive dragon, freed when the player breathes
// on it. This holds the entry point the dragon's aim calls and what it was
// told; the rescue itself comes with the cage's own work.
#pragma once

#include "engine/core/hash.h"
#include "engine/core/math.h"
#include "engine/scene/world.h"

namespace wyrm {
struct RaycastHit;
}

namespace wyrm::game {

class Cage : public Behaviour {
  WYRM_BEHAVIOUR(Cage, Behaviour)
 public:
  static constexpr const char* kTag = "Cage";
  static constexpr uint32_t kTagId = HashName("Cage");

  /// Only `originatedFromPlayer` is read; the hit and direction ride along.
  void RescueDragon(bool originatedFromPlayer, const RaycastHit& hit, Vec3 direction);

  int rescueCalls = 0;
  bool lastFromPlayer = false;
};

}  // namespace wyrm::game
