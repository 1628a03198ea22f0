/*
 * Gives a level its slot count and route at play time, and offers the authoring steps that copy a
 * look from the scene or edit the list above the level. Start sets the slot count at once, while
 * the route comes from a routine a second later. Added, Add and Remove share the list that
 * ParentList finds and keeps, and Add and Remove then renumber the object names.
 */
#include "game/flow/level.h"

#include <algorithm>

#include "engine/render/render_world.h"
#include "engine/scene/game_object.h"
#include "engine/scene/world.h"
#include "game/core/singleton.h"
#include "game/flow/game_manager.h"

namespace wyrm::game {

void Level::Start() {
  StartRoutine(StartDelay());
  SetElementCount();
}

void Level::SetElementCount() {
  GameManager* gm = InstanceFor<GameManager>(world(), "GameManager", "Level.SetElementCount");
  int unlocked = gm ? gm->elementsUnlocked : 1;
  // With no manager the level still gets one slot; 6 unlocked elements give 4.
  elementCount = std::min(unlocked, 4);
}

Routine Level::StartDelay() {
  co_await WaitSeconds(1.f);
  waypoints.clear();
  const TypeInfo* waypointType = world().types().Find(kWaypointType);
  if (!waypointType) co_return;
  // Depth-first, parent before children; inactive subtrees are skipped, so
  // only the current level gets a route.
  std::vector<GameObject*> stack{&gameObject()};
  while (!stack.empty()) {
    GameObject* o = stack.back();
    stack.pop_back();
    if (!o->activeInHierarchy() || o->destroyed()) continue;
    for (auto& b : o->behaviours())
      if (!b->destroyed() && b->Type().IsA(*waypointType)) waypoints.emplace_back(b.get());
    Transform& t = o->transform();
    // Children are pushed last to first so that the first is popped first: with children A and B,
    // all of A's subtree is collected before B.
    for (int i = t.childCount(); i-- > 0;) stack.push_back(&t.GetChild(i)->gameObject());
  }
}

void Level::Fetch() {
  RenderSettings& s = RenderWorld::Install(world()).settings();
  SkyboxMaterial = s.skybox ? s.skybox->name() : std::string();
  FogColor = s.fogColor;
}

void Level::Clear() {
  SkyboxMaterial.clear();
  FogColor = Color(0);
}

void Level::Toggle() {
  if (GameObject* root = level.get()) {
    root->SetActive(!root->activeSelf());
  } else {
    log().Warn("Level '{}': no content root to toggle", gameObject().path());
  }
}

Levels* Level::ParentList() {
  if (Levels* l = _levels.get()) return l;
  Levels* found = gameObject().GetComponentInParent<Levels>();
  // A failed search stores an empty reference, so the next call searches again and finds a list
  // added in the meantime.
  _levels = Ref<Levels>(found);
  if (!found) log().Warn("Level '{}': no Levels list on this object or above it", gameObject().path());
  return found;
}

bool Level::Added() {
  Levels* list = ParentList();
  if (!list) return false;
  return std::any_of(list->levels.begin(), list->levels.end(), [this](const Ref<Level>& r) { return r.get() == this; });
}

void Level::Add() {
  Levels* list = ParentList();
  if (!list || Added()) return;
  list->levels.emplace_back(this);
  list->RenameLevels();
}

void Level::Remove() {
  Levels* list = ParentList();
  if (!list) return;
  auto& v = list->levels;
  v.erase(std::remove_if(v.begin(), v.end(), [this](const Ref<Level>& r) { return r.get() == this; }), v.end());
  list->RenameLevels();
}

void Levels::RenameLevels() {
  // A gone entry still uses up its number: with the second entry gone, the third level is named
  // "Level 3".
  for (size_t i = 0; i < levels.size(); ++i)
    if (Level* l = levels[i].get()) l->gameObject().SetName("Level " + std::to_string(i + 1));
}

}  // namespace wyrm::game
