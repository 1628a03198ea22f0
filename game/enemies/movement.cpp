// Walking on the nav mesh: the soldier's mover and the level's mesh.
#include "engine/nav/nav_world.h"
#include "game/enemies/agent_mover.h"
#include "game/enemies/enemy.h"
#include "game/enemies/nav_mesh_handler.h"

namespace wyrm::game {

// ------------------------------------------------------------- AgentMover

void AgentMover::Fields(FieldVisitor& v) {
  v.Field("target", target);
  v.Field("_navAgent", _navAgent);
}

// Runs at each enabling, so the destination is requested again when a soldier is switched back on.
void AgentMover::OnEnable() { Move(); }

void AgentMover::Start() {
  if (Enemy* e = GetComponent<Enemy>()) enemy = Ref<Enemy>(e);
}

void AgentMover::Move() {
  NavMeshAgent* agent = _navAgent.get();
  if (!agent) {
    log().Error("AgentMover on '{}': no _navAgent; the soldier stands", gameObject().path());
    return;
  }
  if (!agent->isActiveAndEnabled()) agent->SetEnabled(true);
  if (!agent->isOnNavMesh()) {
    // The flag limits the error to one per mover, while each later Move still tests the mesh
    // again.
    if (!_offMeshReported)
      log().Error("AgentMover on '{}': its agent is off the navigation mesh; the soldier stands", gameObject().path());
    _offMeshReported = true;
    return;
  }
  agent->SetDestination(target);
}

void AgentMover::Update() {
  if (!_reached) StopIfReached();
}

void AgentMover::StopIfReached() {
  NavMeshAgent* agent = _navAgent.get();
  if (!agent) return;
  // While the path is still being computed, the remaining distance can't be relied on to show
  // arrival.
  if (agent->pathPending()) return;
  if (!agent->remainingWithin(agent->stoppingDistance)) return;
  // Being within stopping distance isn't enough: an agent with a path must also have come to rest.
  // One without a path counts as arrived whatever its velocity.
  if (agent->hasPath() && agent->velocity() != Vec3(0)) return;
  // Set before the call below, so ReachedTarget is called once and Update stops testing.
  _reached = true;
  if (Enemy* e = enemy.get()) e->ReachedTarget();
  agent->speed = 0;
  agent->ApplyParams();
}

// --------------------------------------------------------- NavMeshHandler

void NavMeshHandler::OnEnable() {
  NavWorld& nav = NavWorld::Install(world());
  // Data kept from an earlier enabling is added again without a build. A failed build leaves it
  // null, so the next enabling tries again.
  if (!m_NavMeshData) {
    auto data = nav.BuildBelow(gameObject(), agentSettings);
    if (!data) {
      log().Error("NavMeshHandler on '{}': {}", gameObject().path(), data.error());
      return;
    }
    m_NavMeshData = data.value();
  }
  m_NavMeshInstance = nav.Add(m_NavMeshData);
}

void NavMeshHandler::BuildAhead() {
  if (m_NavMeshData) return;
  if (Status s = NavWorld::Install(world()).BuildAhead(gameObject(), agentSettings); !s)
    log().Error("NavMeshHandler on '{}': {}", gameObject().path(), s.error());
}

void NavMeshHandler::OnDisable() {
  // Find may return null, and then there is nothing to remove.
  if (NavWorld* nav = NavWorld::Find(world()); nav && m_NavMeshInstance) nav->Remove(m_NavMeshInstance);
  // Clearing the handle keeps a repeated disable from removing it twice; the mesh data stays for
  // the next enabling.
  m_NavMeshInstance = {};
}

}  // namespace wyrm::game
