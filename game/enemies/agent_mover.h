// AgentMover: walks the soldier's nav agent to `target` and reports the
// arrival to its Enemy once in the soldier's life. Enabling it sends the
// agent (again) to target; the Enemy enables and disables it.
#pragma once

#include "engine/core/math.h"
#include "engine/scene/world.h"

namespace wyrm {
class NavMeshAgent;
}

namespace wyrm::game {

class Enemy;

class AgentMover : public Behaviour {
  WYRM_BEHAVIOUR(AgentMover, Behaviour)
 public:
  void Fields(FieldVisitor& v) override;
  void OnEnable() override;
  void Start() override;
  void Update() override;

  Vec3 target{0};
  Ref<Enemy> enemy;
  bool reached() const { return _reached; }

 private:
  void Move();
  void StopIfReached();

  Ref<NavMeshAgent> _navAgent;
  bool _reached = false;
  // An agent off the mesh is reported once, not on every stagger.
  bool _offMeshReported = false;
};

}  // namespace wyrm::game
