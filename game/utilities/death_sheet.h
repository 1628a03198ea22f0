// DeathSheet: the showcase of the nine deaths. After `delay` seconds each
// listed soldier dies by its skill at once, through the soldiers' own death
// entry, so the sheet shows exactly what a kill in a level shows.
#pragma once

#include <vector>

#include "engine/scene/behaviour.h"
#include "engine/scene/ref.h"
#include "game/core/enums.h"

namespace wyrm::game {

class Enemy;

class DeathSheet : public Behaviour {
  WYRM_BEHAVIOUR(DeathSheet, Behaviour)
 public:
  struct Kill {
    Ref<Enemy> enemy;
    Skills skill = Skills::Fire;
    void Fields(FieldVisitor& v);
  };

  void Fields(FieldVisitor& v) override;
  void Start() override;

  std::vector<Kill> kills;
  float delay = 1;

 private:
  Routine KillRoutine();
};

}  // namespace wyrm::game
