// Waypoint: one stop on the dragon's route. It owns the enemy group placed
// under it, sends the group in when the dragon arrives, counts the deaths,
// sends the dragon on when the last one dies, clears the bodies away and
// opens the chest under the last stop.
#pragma once

#include <vector>

#include "engine/scene/world.h"
#include "game/core/enums.h"

namespace wyrm::game {

class Enemy;

class Waypoint : public Behaviour {
  WYRM_BEHAVIOUR(Waypoint, Behaviour)
 public:
  static void Describe(TypeBuilder<Waypoint>& t);
  void Fields(FieldVisitor& v) override {
    v.Field("movementType", movementType, MovementType::Fly);
    v.Field("NextWaypoint", NextWaypoint);
    v.Field("tps", tps, false);
  }
  void Start() override;

  /// Starts EngageRoutine: 1 s later every living member engages.
  void EngageEnemies();
  /// One member died. The count reaching exactly 0 completes the group once.
  void EnemyDied();
  void StopFighting();
  /// Lowers the count with no completion test (for scene events).
  void RemoveEnemy();
  /// Opens the first chest under this waypoint, if there is one.
  void OpenChest();

  /// How the dragon travels to this waypoint.
  MovementType movementType = MovementType::Fly;
  /// The following stop; only for the guide line in an editor.
  Ref<Waypoint> NextWaypoint;
  /// The leg that ends here is flown in the third-person view.
  bool tps = false;
  /// The group in scene order, collected before the first frame.
  std::vector<Ref<Enemy>> enemies;
  int enemyCount = 0;

  /// Collects the group now (Start does it; tests and tools may call it).
  void CollectEnemies();
  bool completed() const { return _completed; }

 private:
  Routine EngageRoutine();
  Routine OnCompleteWaypoint();

  bool _collected = false;
  bool _completed = false;
};

}  // namespace wyrm::game
