// Level: one level's root in the game scene (its sky, fog, content root,
// skill slot count and route). Levels: the ordered list of them; the index
// in the list is the build number of the progression store.
#pragma once

#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/scene/behaviour.h"
#include "engine/scene/game_object.h"
#include "engine/scene/routine.h"

namespace wyrm::game {

class Levels;

class Level : public Behaviour {
  WYRM_BEHAVIOUR(Level, Behaviour)

 public:
  /// Type name of the route's waypoint behaviours (collected by name, so a
  /// level needs nothing of the encounter code).
  static constexpr const char* kWaypointType = "Waypoint";

  void Fields(FieldVisitor& v) override {
    v.Field("SkyboxMaterial", SkyboxMaterial);
    v.Field("FogColor", FogColor, Color(0));
    v.Field("level", level);
  }

  /// Asset path of the sky material applied while this level is current;
  /// empty for none.
  std::string SkyboxMaterial;
  Color FogColor{0};
  /// Content root: inactive in the scene, activated when the level is current.
  Ref<GameObject> level;
  /// Skill slots: min(elementsUnlocked, 4), set before the first frame.
  int elementCount = 0;
  /// The route, collected 1 s after start from this object and its active
  /// descendants, parent before children.
  std::vector<Ref<Behaviour>> waypoints;

  void SetElementCount();
  Routine StartDelay();

  // Authoring operations (wyrm-tool level ... does the same on a file).
  /// Copies the scene's current sky material and fog colour.
  void Fetch();
  /// No sky material, fog (0, 0, 0, 0).
  void Clear();
  /// Flips the content root's active state.
  void Toggle();
  /// True when this level is in the parent list.
  bool Added();
  /// Appends this level to the parent list (when absent) and renames every
  /// listed level "Level <1-based position>".
  void Add();
  /// Takes this level out of the parent list and renames the rest.
  void Remove();

  static void Describe(TypeBuilder<Level>& t) {
    t.Method("Fetch", &Level::Fetch);
    t.Method("Clear", &Level::Clear);
    t.Method("Toggle", &Level::Toggle);
    t.Method("Add", &Level::Add);
    t.Method("Remove", &Level::Remove);
  }

 protected:
  void Start() override;

 private:
  /// `_levels` while it lives, else the nearest Levels up the hierarchy.
  Levels* ParentList();
  Ref<Levels> _levels;
};

class Levels : public Behaviour {
  WYRM_BEHAVIOUR(Levels, Behaviour)

 public:
  void Fields(FieldVisitor& v) override { v.Field("levels", levels); }

  std::vector<Ref<Level>> levels;

  /// Renames every listed level's object "Level <1-based position>".
  void RenameLevels();
};

}  // namespace wyrm::game
