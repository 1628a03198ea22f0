// Prop checks of `wyrm-tool validate`: every level has a crate to break and
// a barrel to blow up; every crate, barrel, cage and chest has the
// references its behaviour reads; and the dragon's aim from the nearest
// waypoint reaches each crate, barrel and cage the way a hit needs it (its
// main collider first, on an object with the prop's tag and behaviour).
// (Not a command of its own: validate runs it.)
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

#include <glm/geometric.hpp>

#include "apps/wyrm-tool/validate_aim.h"
#include "engine/anim/animator.h"
#include "engine/anim/clip_player.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/rigidbody.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/particle_system.h"
#include "game/enemies/waypoint.h"
#include "game/flow/level.h"
#include "game/props/cage.h"
#include "game/props/crate.h"
#include "game/props/tnt.h"

namespace wyrm::tool {

namespace {

using Missing = std::vector<std::string>;

template <class R>
void Need(const R& ref, const char* name, Missing& m) {
  if (!ref) m.push_back(name);
}

// A list that does nothing when empty is as broken as an unset reference.
template <class T>
void NeedAll(const std::vector<Ref<T>>& list, const char* name, Missing& m) {
  if (list.empty()) m.push_back(std::string(name) + " (empty)");
  for (size_t i = 0; i < list.size(); ++i)
    if (!list[i]) m.push_back(std::string(name) + "[" + std::to_string(i) + "]");
}

Missing MissingReferences(const game::Crate& c) {
  Missing m;
  NeedAll(c.crateRbs, "crateRbs", m);
  NeedAll(c.crateColliders, "crateColliders", m);
  NeedAll(c.meshes, "meshes", m);
  Need(c.mainCollider, "mainCollider", m);
  Need(c.burnFx, "burnFx", m);
  NeedAll(c.icePieces, "icePieces", m);
  NeedAll(c.stonePieces, "stonePieces", m);
  return m;
}

Missing MissingReferences(const game::TNT& t) {
  Missing m;
  Need(t.mainCollider, "mainCollider", m);
  Need(t.sphereCollider, "sphereCollider", m);
  Need(t.boomFx, "boomFx", m);
  NeedAll(t.fireFx, "fireFx", m);
  NeedAll(t.meshes, "meshes", m);
  NeedAll(t.icePieces, "icePieces", m);
  NeedAll(t.stonePieces, "stonePieces", m);
  // The blast swells and finally hides the barrel's root.
  if (!t.transform().parent()) m.push_back("parent (the barrel root)");
  return m;
}

Missing MissingReferences(const game::Cage& c) {
  Missing m;
  Need(c.animator, "animator", m);
  Need(c.center, "center", m);
  NeedAll(c.rigidbodies, "rigidbodies", m);
  NeedAll(c.colliders, "colliders", m);
  Need(c.mainCollider, "mainCollider", m);
  Need(c.sadBubble, "sadBubble", m);
  Need(c.happyBubble, "happyBubble", m);
  return m;
}

Missing MissingReferences(const game::Chest& c) {
  Missing m;
  Need(c.glow, "glow", m);
  if (!c.animation()) m.push_back("_animation");
  else if (!c.animation()->clip()) m.push_back("_animation's clip");
  return m;
}

game::Waypoint* Nearest(const std::vector<game::Waypoint*>& stops, Vec3 p) {
  game::Waypoint* best = nullptr;
  float bestDistance = std::numeric_limits<float>::max();
  for (game::Waypoint* w : stops)
    if (float d = glm::length(w->transform().position() - p); d < bestDistance) bestDistance = d, best = w;
  return best;
}

// The object the dragon's hit is told about must carry the prop's tag and
// the prop where the dragon looks for it (on that object, or below it for
// a barrel).
template <class P>
bool HitFinds(GameObject& hitObject, const P& prop) {
  if (!hitObject.HasTag(P::kTagId)) return false;
  if constexpr (std::is_same_v<P, game::TNT>) return hitObject.GetComponentInChildren<game::TNT>() == &prop;
  else return hitObject.GetComponent<P>() == &prop;
}

template <class P>
void CheckProps(PhysicsWorld& physics, GameObject& content, const std::vector<game::Waypoint*>& stops,
                const std::string& where, const char* kind, std::vector<std::string>& out) {
  std::vector<P*> props;
  content.GetComponentsInChildren(props, false);
  for (P* p : props) {
    const std::string who = where + ": " + kind + " '" + p->gameObject().path() + "'";
    Missing missing = MissingReferences(*p);
    for (const std::string& m : missing) out.push_back(who + ": no " + m);
    if (!missing.empty() || stops.empty()) continue;
    const Collider& main = *p->mainCollider;
    const Vec3 centre = main.transform().TransformPoint(main.center);
    game::Waypoint& from = *Nearest(stops, centre);
    const std::string aim = who + ": the aim from the nearest waypoint '" + from.gameObject().path() + "' ";
    RaycastHit hit;
    if (std::string miss = AimMisses(physics, AimPoint(from), main, &hit); !miss.empty())
      out.push_back(aim + "does not reach its main collider (" + miss + ")");
    else if (!HitFinds(*hit.object(), *p))
      out.push_back(aim + "reaches '" + hit.object()->path() + "', which is not tagged \"" + P::kTag +
                    "\" with this " + kind + " where the dragon's hit looks for it");
  }
}

void CheckLevel(World& world, game::Level& level, GameObject& content, std::vector<std::string>& out) {
  const std::string where = "level '" + level.gameObject().path() + "'";
  PhysicsWorld& physics = PhysicsWorld::Install(world);
  std::vector<game::Waypoint*> stops;
  content.GetComponentsInChildren(stops, false);
  CheckProps<game::Crate>(physics, content, stops, where, "crate", out);
  CheckProps<game::TNT>(physics, content, stops, where, "barrel", out);
  CheckProps<game::Cage>(physics, content, stops, where, "cage", out);
  std::vector<game::Chest*> chests;
  content.GetComponentsInChildren(chests, false);
  for (game::Chest* c : chests)
    for (const std::string& m : MissingReferences(*c)) out.push_back(where + ": chest '" + c->gameObject().path() + "': no " + m);
  // Every level gives the player something to break and something to blow up.
  std::vector<game::Crate*> crates;
  std::vector<game::TNT*> barrels;
  content.GetComponentsInChildren(crates, false);
  content.GetComponentsInChildren(barrels, false);
  if (crates.empty()) out.push_back(where + ": no crate to break");
  if (barrels.empty()) out.push_back(where + ": no barrel to blow up");
}

}  // namespace

/// Problems of every level's props in the scene's level lists.
std::vector<std::string> CheckProps(World& world) {
  std::vector<std::string> out;
  ForEachLevelInPlay(world, [&](game::Level& level, GameObject& content) { CheckLevel(world, level, content, out); });
  return out;
}

}  // namespace wyrm::tool
