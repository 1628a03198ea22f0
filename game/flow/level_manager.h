// LevelManager: runs one level from the load of the game scene to its next
// load — the level list, the current level's look and content, the element
// phase and the game phase, the picked skills, completion, failure and the
// reload.
#pragma once

#include <vector>

#include "engine/scene/behaviour.h"
#include "game/core/enums.h"
#include "game/flow/level.h"

namespace wyrm::game {

class ElementScreen;
class Waypoint;

class LevelManager : public Behaviour {
  WYRM_BEHAVIOUR(LevelManager, Behaviour)

 public:
  /// The level list must reach the end of the endless loop.
  static constexpr size_t kMinLevels = 15;

  void Fields(FieldVisitor& v) override;

  static LevelManager* instance(World& world);
  /// Points the route and combat links of game/core at the level manager
  /// of whatever scene is loaded (Awake does it).
  static void InstallLinks(World& world);
  /// The level being played, or null (no manager, or no level shown).
  static Level* CurrentLevel(World& world);

  /// Copy of the scene's level list, taken before the first frame.
  std::vector<Ref<Level>> levels;
  Ref<Level> currentLevel;
  bool gameState = false;
  bool elementsState = false;
  /// Skill slots of this level, known 0.2 s after start.
  int elementCount = 0;
  /// In the order the elements were dropped into the egg.
  std::vector<Skills> pickedSkills;
  /// Not read by the flow yet.
  int firstLevelToReward = 2;
  int rewardLevelIntervalCount = 2;

  /// The list index actually shown; -1 when none. It differs from the
  /// stored build number only when that number is outside the list.
  int buildIndex() const { return _buildIndex; }

  void AddToSkills(Skills skill);
  void ElementsComplete();
  void LevelComplete();
  void LevelFailed();
  void ReLoadScene();

  // Alternate unlock steps; no flow calls them and nothing is saved.
  void Unlock();
  void SpriteUnlock();
  static bool IsEven(int input) { return input % 2 == 0; }

  static void Describe(TypeBuilder<LevelManager>& t) {
    t.Method("AddToSkills", &LevelManager::AddToSkillsNumber);
    t.Method("ElementsComplete", &LevelManager::ElementsComplete);
    t.Method("LevelComplete", &LevelManager::LevelComplete);
    t.Method("LevelFailed", &LevelManager::LevelFailed);
    t.Method("ReLoadScene", &LevelManager::ReLoadScene);
  }

 protected:
  void Awake() override;
  void Start() override;

 private:
  void AddToSkillsNumber(int skill) { AddToSkills(static_cast<Skills>(skill)); }
  void ShowElementScreen();  // the element phase's entry step
  Routine ElementGetterRoutine();
  void BuildLevel();
  void Unsubscribe();
  void ApplyLook(const Level& level);
  void BuildLevelsAhead();

  Ref<Levels> levelsScript;
  Ref<::wyrm::game::ElementScreen> startScene;
  std::vector<Ref<Waypoint>> _route;  // backing store of the waypoints link
  int _buildIndex = -1;
  bool _repairedIndex = false;  // the stored index was outside the list
  bool _lost = false;
  bool _won = false;
};

}  // namespace wyrm::game
