// Crate: a wooden crate on the route that breaks when breathed on or caught
// in a blast. This holds the entry point hits arrive at and what it was told;
// the break-up itself comes with the crate's own work.
#pragma once

#include "engine/core/hash.h"
#include "engine/core/math.h"
#include "engine/scene/world.h"
#include "game/core/enums.h"

namespace wyrm::game {

class Crate : public Behaviour {
  WYRM_BEHAVIOUR(Crate, Behaviour)
 public:
  static constexpr const char* kTag = "Crate";
  static constexpr uint32_t kTagId = HashName("Crate");

  /// A hit; `direction` is read only when `tnt` is true.
  void DestroyCrate(bool tnt, Vec3 direction, Skills skill);

  /// Calls so far and the arguments of the last one.
  int hits = 0;
  bool lastTnt = false;
  Vec3 lastDirection{0};
  Skills lastSkill = Skills::Fire;
};

}  // namespace wyrm::game
