// Route checks of `wyrm-tool validate`: every level of a scene's level list
// has a route the dragon can finish — at least one waypoint, each reached by
// flying, each but the last holding a group, a chest and nobody to fight at
// the last stop (the dragon finishes on arriving there), a fly-in path that
// ends over the first stop, and soldiers' tuning within a fightable
// range. (Not a command of its own: validate runs it.)
#include <string>
#include <vector>

#include "engine/scene/world.h"
#include "engine/spline/spline_path.h"
#include "game/enemies/enemy.h"
#include "game/enemies/level_tuning.h"
#include "game/enemies/waypoint.h"
#include "game/flow/level.h"

namespace wyrm::tool {

namespace {

bool HasChest(GameObject& o) {
  if (o.name() == "Chest") return true;
  for (const auto& b : o.behaviours())
    if (b->Type().name == "Chest") return true;
  Transform& t = o.transform();
  for (int i = 0; i < t.childCount(); ++i)
    if (HasChest(t.GetChild(i)->gameObject())) return true;
  return false;
}

SplinePath* FlyInBeside(game::Waypoint& first) {
  Transform* route = first.transform().parent();
  if (!route) return nullptr;
  for (int i = 0; i < route->childCount(); ++i)
    if (auto* p = route->GetChild(i)->gameObject().GetComponent<SplinePath>()) return p;
  return nullptr;
}

void CheckRoute(game::Level& level, std::vector<std::string>& out) {
  GameObject* content = level.level.get();
  const std::string where = "level '" + level.gameObject().path() + "'";
  if (!content) return;  // the level list check names a missing content root
  std::vector<game::LevelTuning*> tunings;
  content->GetComponentsInChildren(tunings, true);
  for (game::LevelTuning* t : tunings)
    for (const std::string& problem : t->Check())
      out.push_back(where + ": tuning on '" + t->gameObject().path() + "': " + problem);
  std::vector<game::Waypoint*> stops;
  content->GetComponentsInChildren(stops, true);
  if (stops.empty()) {
    out.push_back(where + ": the route has no waypoints (the dragon has nowhere to go)");
    return;
  }
  for (size_t i = 0; i < stops.size(); ++i) {
    game::Waypoint& w = *stops[i];
    const std::string stop = where + ": waypoint '" + w.gameObject().path() + "'";
    std::vector<game::Enemy*> group;
    w.gameObject().GetComponentsInChildren(group, true);
    const bool last = i + 1 == stops.size();
    if (!last && group.empty()) out.push_back(stop + ": its enemy group is empty, so the route never moves on from it");
    if (last && !group.empty())
      out.push_back(stop + ": the last waypoint holds " + std::to_string(group.size()) +
                    " soldiers, who are never fought: the dragon finishes on arriving there, and they would strike "
                    "it after the win");
    if (w.movementType != game::MovementType::Fly)
      out.push_back(stop + ": movementType must be Fly (2); walking and jumping never arrive");
  }
  if (!HasChest(stops.back()->gameObject()))
    out.push_back(where + ": no chest under the last waypoint '" + stops.back()->gameObject().path() + "'");

  game::Waypoint& first = *stops.front();
  SplinePath* path = FlyInBeside(first);
  if (!path) {
    out.push_back(where + ": no fly-in path (a SplinePath beside the waypoints)");
    return;
  }
  const Spline* curve = path->spline();
  if (!curve) {
    out.push_back(where + ": fly-in path '" + path->gameObject().path() + "': " + path->error());
    return;
  }
  Vec3 end = curve->PositionAt(curve->length());
  Vec3 at = first.transform().position();
  float across = glm::length(Vec2(end.x - at.x, end.z - at.z));
  if (across > 1.f || end.y < at.y - 0.01f)
    out.push_back(where + ": fly-in path '" + path->gameObject().path() + "' ends at (" + std::to_string(end.x) +
                  ", " + std::to_string(end.y) + ", " + std::to_string(end.z) +
                  "), not over the first waypoint '" + first.gameObject().path() + "'");
}

}  // namespace

/// Problems of every level's route in the scene's level lists.
std::vector<std::string> CheckRoutes(World& world) {
  std::vector<std::string> out;
  std::vector<game::Levels*> lists;
  world.FindObjectsOfType(lists, true);
  for (game::Levels* l : lists)
    for (const Ref<game::Level>& level : l->levels)
      if (game::Level* lv = level.get()) CheckRoute(*lv, out);
  return out;
}

}  // namespace wyrm::tool
