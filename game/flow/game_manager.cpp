#include "game/flow/game_manager.h"

#include <algorithm>
#include <limits>

#include "engine/platform/preferences.h"
#include "engine/scene/world.h"
#include "game/core/dragon_links.h"
#include "game/core/progression_links.h"
#include "game/core/singleton.h"

namespace wyrm::game {

GameManager* GameManager::instance(World& world) { return Instance<GameManager>(world); }

void GameManager::Awake() {
  if (!RegisterSingleton(*this)) return;
  Dragon(world()).loopCount = [](World& w) {
    GameManager* g = GameManager::instance(w);
    return g ? g->loopCount : 0;
  };
  LoadAllData();
  InstallProgressionLinks(world());
}

void GameManager::InstallProgressionLinks(World& world) {
  ProgressionLinks& p = Progression(world);
  // Through the registered manager, so a later scene's manager answers.
  auto read = [](int GameManager::*field) {
    return [field](World& w) {
      GameManager* gm = instance(w);
      return gm ? gm->*field : 0;
    };
  };
  p.levelNumberToDisplay = read(&GameManager::levelNumberToDisplay);
  p.eggsUnlocked = read(&GameManager::eggsUnlocked);
  p.elementsUnlocked = read(&GameManager::elementsUnlocked);
  p.spriteUnlockProgression = read(&GameManager::spriteUnlockProgression);
  p.rewardAbility = [](World& w) {
    if (GameManager* gm = instance(w)) gm->RewardAbility();
  };
  p.rewardEgg = [](World& w) {
    if (GameManager* gm = instance(w)) gm->RewardEgg();
  };
}

void GameManager::LoadAllData() {
  if (_isLoaded) return;
  _isLoaded = true;
  LoadLevelNumber();
  LoadProgression();
}

int GameManager::Read(const char* key, int def) {
  Preferences* prefs = world().FindService<Preferences>();
  if (!prefs) {
    log().Once(LogLevel::Warning, "GameManager.noPrefs",
               "GameManager: no preference store; progress starts fresh and is not kept");
    return def;
  }
  return prefs->GetInt(key, def);
}

void GameManager::Write(std::span<const Counter> values) {
  Preferences* prefs = world().FindService<Preferences>();
  if (!prefs) {
    log().Once(LogLevel::Warning, "GameManager.noPrefs",
               "GameManager: no preference store; progress starts fresh and is not kept");
    return;
  }
  // A failed disk write is logged by the store, kept in memory and retried
  // with the next write; play goes on.
  (void)prefs->SetInts(values);
}

void GameManager::LoadLevelNumber() {
  levelNumberToDisplay = Read(kKeyDisplay, 0);
  levelNumberToBuildLevel = Read(kKeyBuild, 0);
  loopCount = Read(kKeyLoop, 0);
  // In memory only: it reaches the store with the next SaveLevelNumber, so
  // loading again at display 15 gives stored + 1, never + 2.
  if (levelNumberToDisplay == 15) ++loopCount;
}

void GameManager::LoadProgression() {
  eggsUnlocked = Read(kKeyEggs, 1);
  elementsUnlocked = Read(kKeyElements, 1);
  unlockProgression = Read(kKeyUnlock, 0);
  spriteUnlockProgression = Read(kKeySpriteUnlock, 0);
}

void GameManager::LevelUp() {
  // The display number is shown and reported; at the int's end it stays.
  if (levelNumberToDisplay < std::numeric_limits<int>::max()) {
    ++levelNumberToDisplay;
  } else {
    log().Once(LogLevel::Warning, "GameManager.displayAtMax",
               fmt::format("GameManager.LevelUp: the display number is at its largest ({}); it stays there",
                           levelNumberToDisplay));
  }
  ++levelNumberToBuildLevel;
  LoopLevels();
  SaveAllData();
}

void GameManager::RewardAbility() {
  ++elementsUnlocked;
  SaveProgression();
}

void GameManager::RewardEgg() {
  ++eggsUnlocked;
  SaveProgression();
}

void GameManager::LoopLevels() {
  if (levelNumberToBuildLevel > _levelLoopMax) levelNumberToBuildLevel = _levelLoopMin;
}

// A win's counters go to the store in one transaction: a kill between
// separate writes would leave the display number and build index apart.
std::array<GameManager::Counter, 3> GameManager::LevelNumberCounters() const {
  return {{{kKeyDisplay, levelNumberToDisplay}, {kKeyBuild, levelNumberToBuildLevel}, {kKeyLoop, loopCount}}};
}

std::array<GameManager::Counter, 4> GameManager::ProgressionCounters() const {
  return {{{kKeyEggs, eggsUnlocked},
           {kKeyElements, elementsUnlocked},
           {kKeyUnlock, unlockProgression},
           {kKeySpriteUnlock, spriteUnlockProgression}}};
}

void GameManager::SaveLevelNumber() { Write(LevelNumberCounters()); }

void GameManager::SaveProgression() { Write(ProgressionCounters()); }

void GameManager::SaveAllData() {
  auto level = LevelNumberCounters();
  auto progression = ProgressionCounters();
  std::array<Counter, level.size() + progression.size()> all;
  std::copy(progression.begin(), progression.end(), std::copy(level.begin(), level.end(), all.begin()));
  Write(all);
}

int GameManager::PlayableBuildIndex(int stored, size_t levelCount) {
  if (levelCount == 0) return -1;
  const int count = static_cast<int>(levelCount > 1000000 ? 1000000 : levelCount);
  if (stored < 0) return 0;
  if (stored < count) return stored;
  return _levelLoopMin < count ? _levelLoopMin : 0;
}

}  // namespace wyrm::game
