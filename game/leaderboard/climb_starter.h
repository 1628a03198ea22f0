// ClimbStarter: on the success screen, starts the leaderboard's climb when
// the screen comes up after a won level. A longer route passes more
// players: one card for each waypoint beyond the second, 1 to maxCards.
#pragma once

#include "engine/scene/behaviour.h"

namespace wyrm::game {

class Leaderboard;

class ClimbStarter : public Behaviour {
  WYRM_BEHAVIOUR(ClimbStarter, Behaviour)

 public:
  void Fields(FieldVisitor& v) override;

  /// Cards passed after a route of `waypoints` stops.
  static int CardsToPass(int waypoints, int maxCards);

  Ref<Leaderboard> leaderboard;
  int maxCards = 4;

 protected:
  void OnEnable() override;

 private:
  bool _climbed = false;  // one climb per scene load
};

}  // namespace wyrm::game
