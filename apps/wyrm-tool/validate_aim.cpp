/*
 * Works out what the player would see and hit from a waypoint, for checks run on a loaded scene.
 * AimPoint gives the eye position, ArrivalView builds a camera on top of it, and AimMisses casts a
 * ray from such a point towards a collider. ForEachLevelInPlay sets the scene up for these checks
 * by switching level contents on one at a time, so that another level's content does not stand in
 * the way.
 */
#include "apps/wyrm-tool/validate_aim.h"

#include <utility>
#include <vector>

#include <glm/geometric.hpp>

#include "engine/physics/collider.h"
#include "engine/physics/physics_world.h"
#include "engine/render/camera.h"
#include "game/cameras/camera_script_main.h"
#include "game/dragon/player.h"
#include "game/enemies/enemy.h"
#include "game/enemies/waypoint.h"
#include "game/flow/level.h"

namespace wyrm::tool {

namespace {
// Where the shipped dragon's anchor sits, for a scene without the rig.
const Vec3 kHeadOffset(0, 2.1f, 3.8f);
// 9:20, the tallest phone screen: the narrowest view across.
const Vec2 kNarrowScreen(1080, 2400);
}  // namespace

// The offset is the world-space difference between anchor and dragon as they stand in the scene,
// added to the waypoint without turning it. Both must exist; otherwise kHeadOffset is used.
Vec3 AimPoint(game::Waypoint& w) {
  World& world = w.world();
  Vec3 offset = kHeadOffset;
  game::CameraScriptMain* rig = game::CameraScriptMain::Instance(world);
  game::Player* dragon = game::Player::Instance(world);
  if (GameObject* anchor = rig ? rig->firstPersonTransform.get() : nullptr; anchor && dragon)
    offset = anchor->transform().position() - dragon->transform().position();
  // The dragon lands on the waypoint and keeps its facing.
  return w.transform().position() + offset;
}

std::optional<CameraProjection> ArrivalView(game::Waypoint& w) {
  game::Enemy* first = w.enemies.empty() ? nullptr : w.enemies.front().get();
  if (!first) return std::nullopt;
  CameraProjection view;
  view.position = AimPoint(w);
  view.rotation = LookRotation(first->transform().position() - view.position, kUp);
  view.screenSize = kNarrowScreen;
  game::CameraScriptMain* rig = game::CameraScriptMain::Instance(w.world());
  // Without a rig or a camera on it, the field of view and clip planes keep CameraProjection's
  // defaults.
  if (const Camera* cam = rig ? rig->gameObject().GetComponent<Camera>() : nullptr) {
    view.fieldOfView = cam->fieldOfView;
    view.nearClip = cam->nearClipPlane;
    view.farClip = cam->farClipPlane;
  }
  return view;
}

std::string AimMisses(PhysicsWorld& physics, Vec3 from, const Collider& target, RaycastHit* hitOut) {
  const Vec3 centre = target.transform().TransformPoint(target.center);
  RaycastHit local;
  // Lets the caller's hit be filled directly, with a local one standing in when none was passed.
  RaycastHit& hit = hitOut ? *hitOut : local;
  const bool got = physics.Raycast(from, centre - from, hit, 100.f, game::Player::kAimLayerMask);
  // A hit reports the collider's body's object, as the dragon's aim sees it.
  if (got && hit.collider == &target) return {};
  // The hit's object is read only when the ray met something. Colliders are compared by address,
  // so a different collider on the target's own object still counts as a miss.
  return got ? "it meets '" + hit.object()->path() + "' first" : "it meets nothing";
}

void ForEachLevelInPlay(World& world, const std::function<void(game::Level&, GameObject& content)>& check) {
  std::vector<game::Levels*> lists;
  world.FindObjectsOfType(lists, true);
  // Every active flag is noted before the first one is changed. A level listed twice is then
  // stored twice with the same original flag, and the restore at the end stays right.
  std::vector<std::pair<GameObject*, bool>> contents;
  for (game::Levels* l : lists)
    for (const Ref<game::Level>& level : l->levels)
      if (game::Level* lv = level.get(); lv && lv->level) contents.emplace_back(lv->level.get(), lv->level->activeSelf());
  for (auto& [content, active] : contents) content->SetActive(false);
  for (game::Levels* l : lists)
    for (const Ref<game::Level>& level : l->levels) {
      // The lists are walked again by raw pointer, so `check` must not destroy them or any level
      // content.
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
