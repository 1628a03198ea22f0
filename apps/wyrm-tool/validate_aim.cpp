#include "apps/wyrm-tool/validate_aim.h"

#include <utility>
#include <vector>

#include <glm/geometric.hpp>

#include "engine/physics/collider.h"
#include "engine/physics/physics_world.h"
#include "game/dragon/player.h"
#include "game/enemies/enemy.h"
#include "game/enemies/waypoint.h"
#include "game/flow/level.h"

namespace wyrm::tool {

namespace {
constexpr float kHeadHeight = 2.1f, kHeadAhead = 3.8f;
}

Vec3 AimPoint(game::Waypoint& w) {
  std::vector<game::Enemy*> group;
  w.gameObject().GetComponentsInChildren(group, false);
  const Vec3 at = w.transform().position();
  Vec3 ahead(0);
  for (game::Enemy* e : group) ahead += e->transform().position() - at;
  ahead.y = 0;
  const float len = glm::length(ahead);
  return at + Vec3(0, kHeadHeight, 0) + (len > 1e-4f ? ahead / len * kHeadAhead : Vec3(0));
}

std::string AimMisses(PhysicsWorld& physics, Vec3 from, const Collider& target, RaycastHit* hitOut) {
  const Vec3 centre = target.transform().TransformPoint(target.center);
  RaycastHit local;
  RaycastHit& hit = hitOut ? *hitOut : local;
  const bool got = physics.Raycast(from, centre - from, hit, 100.f, game::Player::kAimLayerMask);
  // A hit reports the collider's body's object, as the dragon's aim sees it.
  if (got && hit.collider == &target) return {};
  return got ? "it meets '" + hit.object()->path() + "' first" : "it meets nothing";
}

void ForEachLevelInPlay(World& world, const std::function<void(game::Level&, GameObject& content)>& check) {
  std::vector<game::Levels*> lists;
  world.FindObjectsOfType(lists, true);
  std::vector<std::pair<GameObject*, bool>> contents;
  for (game::Levels* l : lists)
    for (const Ref<game::Level>& level : l->levels)
      if (game::Level* lv = level.get(); lv && lv->level) contents.emplace_back(lv->level.get(), lv->level->activeSelf());
  for (auto& [content, active] : contents) content->SetActive(false);
  for (game::Levels* l : lists)
    for (const Ref<game::Level>& level : l->levels) {
      game::Level* lv = level.get();
      GameObject* content = lv ? lv->level.get() : nullptr;
      if (!content) continue;  // the level list check names it
      content->SetActive(true);
      check(*lv, *content);
      content->SetActive(false);
    }
  for (auto& [content, active] : contents) content->SetActive(active);
}

}  // namespace wyrm::tool
