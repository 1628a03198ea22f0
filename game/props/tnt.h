// TNT: the explosive barrel's charge (on the barrel or one of its children).
// This holds the entry point the dragon's aim calls and what it was told; the
// blast itself comes with the barrel's own work.
#pragma once

#include "engine/core/hash.h"
#include "engine/scene/world.h"
#include "game/core/enums.h"

namespace wyrm::game {

class TNT : public Behaviour {
  WYRM_BEHAVIOUR(TNT, Behaviour)
 public:
  static constexpr const char* kTag = "TNT";
  static constexpr uint32_t kTagId = HashName("TNT");

  void Explode(Skills skill);

  int explodeCalls = 0;
  Skills lastSkill = Skills::Fire;
};

}  // namespace wyrm::game
