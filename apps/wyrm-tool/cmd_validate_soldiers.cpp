// Soldier checks of `wyrm-tool validate`: every level has a nav mesh, and
// every soldier under its waypoints has the references its kind needs,
// stands on the mesh, can walk to its waypoint, is hit by the dragon's aim
// from that waypoint, and is in the aim view when the dragon arrives there,
// so the player sees the group walk in. (Not a command of its own: validate
// runs it.)
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "apps/wyrm-tool/validate_aim.h"
#include "engine/nav/nav_crowd.h"
#include "engine/nav/nav_world.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_world.h"
#include "engine/scene/world.h"
#include "engine/anim/animator.h"
#include "game/enemies/agent_mover.h"
#include "game/enemies/archer_model_animator.h"
#include "game/enemies/enemy.h"
#include "game/enemies/knight_helmet.h"
#include "game/enemies/nav_mesh_handler.h"
#include "game/enemies/sword.h"
#include "game/enemies/waypoint.h"
#include "game/flow/level.h"

namespace wyrm::tool {

namespace {

constexpr float kWalkStep = 0.1f;
constexpr int kWalkSteps = 600;  // a minute of walking

std::vector<std::string> MissingReferences(const game::Enemy& e) {
  std::vector<std::string> m;
  if (!e.animator) m.push_back("animator");
  if (!e.mainCollider) m.push_back("mainCollider");
  if (!e.navMeshAgent) m.push_back("navMeshAgent");
  if (!e.agentMover) m.push_back("agentMover");
  if (e.enemyType == game::EnemyTypes::Archer) {
    if (!e.archerModel) m.push_back("archerModel");
    else if (e.archerModel->arrows.empty()) m.push_back("archerModel's arrows");
  }
  if (e.enemyType == game::EnemyTypes::Knight && !e.sword) m.push_back("sword");
  if (e.wearsHelmet() && !e.helmet) m.push_back("helmet");
  return m;
}

// Empty when the soldier, feet to head, is on screen in `view`; else where
// it is instead.
std::string OffScreen(const CameraProjection& view, const game::Enemy& e) {
  const Vec3 feet = e.transform().position();
  const Vec3 centre = e.mainCollider->transform().TransformPoint(e.mainCollider->center);
  const Vec3 head(feet.x, feet.y + 2.f * (centre.y - feet.y), feet.z);
  for (Vec3 p : {feet, centre, head}) {
    const Vec3 v = view.WorldToViewportPoint(p);
    if (v.z < view.nearClip) return "behind the camera";
    if (v.x < 0 || v.x > 1 || v.y < 0 || v.y > 1)
      return fmt::format("{} at ({:.2f}, {:.2f}) of the screen", p == feet ? "its feet" : p == head ? "its head" : "its middle",
                         v.x, v.y);
  }
  return {};
}

bool Walks(NavCrowd& crowd, game::Enemy& e, Vec3 target, std::string& why) {
  NavMeshAgent& a = *e.navMeshAgent;
  NavAgentParams p;
  p.radius = a.radius;
  p.height = a.height;
  p.speed = a.speed;
  p.acceleration = a.acceleration;
  p.stoppingDistance = a.stoppingDistance;
  auto id = crowd.AddAgent(e.transform().position(), p, a.snapRadius);
  if (!id) {
    why = "does not stand on the nav mesh: " + id.error();
    return false;
  }
  bool arrived = false;
  if (!crowd.SetDestination(id.value(), target)) {
    why = "its waypoint is not near the nav mesh";
  } else {
    for (int i = 0; i < kWalkSteps && !arrived; ++i) {
      crowd.Update(kWalkStep);
      arrived = !crowd.pathPending(id.value()) &&
                crowd.remainingDistance(id.value()) <= std::max(p.stoppingDistance, 0.05f) + 0.01f;
    }
    if (!arrived) why = "cannot walk to its waypoint";
  }
  crowd.RemoveAgent(id.value());
  return arrived;
}

void CheckLevel(World& world, game::Level& level, GameObject& content, std::vector<std::string>& out) {
  const std::string where = "level '" + level.gameObject().path() + "'";
  game::NavMeshHandler* handler = content.GetComponent<game::NavMeshHandler>();
  if (!handler) {
    out.push_back(where + ": no NavMeshHandler on its content, so its soldiers cannot walk");
    return;
  }
  if (!handler->m_NavMeshData) {
    out.push_back(where + ": its nav mesh did not build (see the errors above)");
    return;
  }
  NavCrowd crowd;
  if (Status s = crowd.SetMesh(handler->m_NavMeshData); !s) out.push_back(where + ": " + s.error());
  PhysicsWorld& physics = PhysicsWorld::Install(world);
  std::vector<game::Waypoint*> stops;
  content.GetComponentsInChildren(stops, false);
  for (game::Waypoint* w : stops) {
    std::vector<game::Enemy*> group;
    w->gameObject().GetComponentsInChildren(group, false);
    const Vec3 aim = AimPoint(*w);
    const std::optional<CameraProjection> view = ArrivalView(*w);
    const Vec3 at = w->transform().position();
    for (game::Enemy* e : group) {
      const std::string who = where + ": soldier '" + e->gameObject().path() + "'";
      std::vector<std::string> missing = MissingReferences(*e);
      for (const std::string& m : missing) out.push_back(who + ": no " + m);
      if (!missing.empty()) continue;
      std::string why;
      if (!Walks(crowd, *e, Vec3(at.x, e->transform().position().y, at.z), why)) out.push_back(who + " " + why);
      if (std::string miss = AimMisses(physics, aim, *e->mainCollider); !miss.empty())
        out.push_back(who + ": the aim from its waypoint does not reach its main collider (" + miss + ")");
      if (std::string off = view ? OffScreen(*view, *e) : std::string(); !off.empty())
        out.push_back(who + ": out of the aim view when the dragon arrives (turned to '" +
                      w->enemies.front()->gameObject().name() + "'): " + off);
    }
  }
}

}  // namespace

/// Problems of every level's soldiers in the scene's level lists.
std::vector<std::string> CheckSoldiers(World& world) {
  std::vector<std::string> out;
  // One level at a time, as in play: no other level's soldiers or mesh.
  ForEachLevelInPlay(world, [&](game::Level& level, GameObject& content) { CheckLevel(world, level, content, out); });
  return out;
}

}  // namespace wyrm::tool
