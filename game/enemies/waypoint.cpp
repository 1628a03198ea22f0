/*
 * Runs the fight at one route stop. Start gathers the enemies below it and gives each a pointer
 * back. EngageEnemies sends the living ones in after a delay, and EnemyDied counts down until the
 * group is beaten, which raises a signal and later switches the bodies off.
 */
#include "game/enemies/waypoint.h"

#include "game/core/route_links.h"
#include "game/core/sounds.h"
#include "game/enemies/enemy.h"

namespace wyrm::game {

void Waypoint::Describe(TypeBuilder<Waypoint>& t) {
  t.Method("EngageEnemies", &Waypoint::EngageEnemies);
  t.Method("EnemyDied", &Waypoint::EnemyDied);
  t.Method("StopFighting", &Waypoint::StopFighting);
  t.Method("RemoveEnemy", &Waypoint::RemoveEnemy);
  t.Method("OpenChest", &Waypoint::OpenChest);
}

void Waypoint::Start() { CollectEnemies(); }

void Waypoint::CollectEnemies() {
  // A second collection would reset enemyCount and undo the deaths already counted.
  if (_collected) return;
  _collected = true;
  std::vector<Enemy*> found;
  gameObject().GetComponentsInChildren(found, false);
  enemies.assign(found.begin(), found.end());
  enemyCount = static_cast<int>(enemies.size());
  for (Enemy* e : found) e->waypoint = this;
}

void Waypoint::EngageEnemies() { StartRoutine(EngageRoutine()); }

Routine Waypoint::EngageRoutine() {
  co_await WaitSeconds(1.f);
  for (const Ref<Enemy>& r : enemies) {
    Enemy* e = r.get();
    // Tested after the wait, so a member killed during that second isn't sent in.
    if (e && e->alive) e->Engage();
  }
}

void Waypoint::EnemyDied() {
  --enemyCount;
  // With three members, one RemoveEnemy and two deaths bring the count to 0, and the second death
  // completes the group.
  if (enemyCount != 0 || _completed) return;
  _completed = true;
  StartRoutine(OnCompleteWaypoint());
  // Raised at once; the bodies stay for the five seconds the routine waits.
  Links(world()).groupBeaten.Raise();
}

void Waypoint::RemoveEnemy() { --enemyCount; }

Routine Waypoint::OnCompleteWaypoint() {
  co_await WaitSeconds(5.f);
  // Members destroyed meanwhile are skipped, never dereferenced.
  for (const Ref<Enemy>& r : enemies)
    if (Enemy* e = r.get()) e->gameObject().SetActive(false);
}

void Waypoint::StopFighting() {
  for (const Ref<Enemy>& r : enemies)
    if (Enemy* e = r.get()) e->StopFighting();
}

namespace {
// Depth first, parent before children, active objects only.
Behaviour* FindOfType(GameObject& o, const TypeInfo& type) {
  // An inactive object ends the search of its whole branch, so a chest below it isn't found.
  if (!o.activeInHierarchy()) return nullptr;
  for (const auto& b : o.behaviours())
    if (!b->destroyed() && b->Type().IsA(type)) return b.get();
  Transform& t = o.transform();
  for (int i = 0; i < t.childCount(); ++i)
    if (Behaviour* b = FindOfType(t.GetChild(i)->gameObject(), type)) return b;
  return nullptr;
}
}  // namespace

void Waypoint::OpenChest() {
  Sounds::Of(world()).Play(Sfx::Chime);
  // The chest lives with the props; it is reached through its type and its
  // scene-callable "Action" so the encounter does not depend on the props.
  const TypeInfo* chest = world().types().Find("Chest");
  // Without a registered chest type the chime has still played and nothing opens.
  if (!chest) return;
  Behaviour* b = FindOfType(gameObject(), *chest);
  if (!b) return;
  if (const MethodInfo* action = b->Type().FindMethod("Action")) action->invoke(*b, MethodArg{});
}

}  // namespace wyrm::game
