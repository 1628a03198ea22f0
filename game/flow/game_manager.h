// GameManager: the progression store. Holds every counter that outlives a
// level, loads them from the preference store at creation and writes them
// back whenever it changes them.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string_view>
#include <utility>

#include "engine/scene/behaviour.h"

namespace wyrm::game {

class GameManager : public Behaviour {
  WYRM_BEHAVIOUR(GameManager, Behaviour)

 public:
  // Preference keys; the mixed capitalisation is part of the stored format.
  static constexpr const char* kKeyDisplay = "levelNumberToDisplay";
  static constexpr const char* kKeyBuild = "levelNumberToBuildLevel";
  static constexpr const char* kKeyLoop = "loopCount";
  static constexpr const char* kKeyEggs = "EggsUnlocked";
  static constexpr const char* kKeyElements = "ElementsUnlocked";
  static constexpr const char* kKeyUnlock = "UnlockProgression";
  static constexpr const char* kKeySpriteUnlock = "SpriteUnlockProgression";
  /// Every preference key the game reads, the reward card's "LastIndex"
  /// included; tools refuse to write others by mistake.
  static constexpr std::array<const char*, 8> kKnownKeys = {
      kKeyDisplay, kKeyBuild, kKeyLoop, kKeyEggs, kKeyElements, kKeyUnlock, kKeySpriteUnlock, "LastIndex"};

  // Scene values are allowed, but loading replaces all of them at creation.
  void Fields(FieldVisitor& v) override {
    v.Field("levelNumberToDisplay", levelNumberToDisplay, 0);
    v.Field("levelNumberToBuildLevel", levelNumberToBuildLevel, 0);
    v.Field("loopCount", loopCount, 0);
    v.Field("eggsUnlocked", eggsUnlocked, 1);
    v.Field("elementsUnlocked", elementsUnlocked, 1);
    v.Field("unlockProgression", unlockProgression, 0);
    v.Field("spriteUnlockProgression", spriteUnlockProgression, 0);
  }

  static GameManager* instance(World& world);

  /// Levels won so far; shown plus one, reported raw.
  int levelNumberToDisplay = 0;
  /// Index into the level list of the level to build.
  int levelNumberToBuildLevel = 0;
  /// Loops of the level list; bosses scale their hit points by it.
  int loopCount = 0;
  int eggsUnlocked = 1;
  int elementsUnlocked = 1;
  /// Step of the alternating egg/element unlock.
  int unlockProgression = 0;
  /// Next card of the second reward card variant.
  int spriteUnlockProgression = 0;

  /// Both level numbers advance (the build index wraps past the loop's end)
  /// and every counter is saved.
  void LevelUp();
  /// One more element, then every progression counter is saved.
  void RewardAbility();
  /// One more egg, then every progression counter is saved.
  void RewardEgg();
  /// Reads the three level keys; a stored display number of 15 adds one to
  /// the loop count in memory only.
  void LoadLevelNumber();
  /// Points the progression links of the layers below at the registered
  /// manager (the reward cards read and raise the counters through them).
  static void InstallProgressionLinks(World& world);

  /// The level list index to play for a stored build index, for a list of
  /// `levelCount` levels: the stored value when it indexes the list; one
  /// past the end goes through the loop's own wrap (to the loop's first
  /// level, or the first level when the list is shorter than that); a
  /// negative one starts at 0. -1 for an empty list.
  static int PlayableBuildIndex(int stored, size_t levelCount);
  static constexpr int levelLoopMin() { return _levelLoopMin; }
  static constexpr int levelLoopMax() { return _levelLoopMax; }

  static void Describe(TypeBuilder<GameManager>& t) {
    t.Method("LevelUp", &GameManager::LevelUp);
    t.Method("RewardAbility", &GameManager::RewardAbility);
    t.Method("RewardEgg", &GameManager::RewardEgg);
  }

 protected:
  void Awake() override;

 private:
  static constexpr int _levelLoopMin = 8;
  static constexpr int _levelLoopMax = 14;

  void LoadAllData();
  void LoadProgression();
  void SaveLevelNumber();
  void SaveProgression();
  void SaveAllData();
  void LoopLevels();
  int Read(const char* key, int def);
  using Counter = std::pair<std::string_view, int>;
  /// Stored together, in one transaction.
  void Write(std::span<const Counter> values);
  std::array<Counter, 3> LevelNumberCounters() const;
  std::array<Counter, 4> ProgressionCounters() const;

  bool _isLoaded = false;
};

}  // namespace wyrm::game
