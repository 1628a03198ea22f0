/*
 * Takes one level from scene load to reload and connects the lower layers to the flow. Awake fills
 * the empty links on the world with small functions that look up the live object on each call.
 * Start copies the level list, then picks, dresses and activates the current level;
 * ElementsComplete turns the element phase into the game phase. Play ends in LevelComplete or
 * LevelFailed, where the first outcome recorded shuts out the other, and ReLoadScene starts again
 * from the build index the progression store then holds.
 */
#include "game/flow/level_manager.h"

#include <utility>

#include "engine/render/material.h"
#include "engine/render/render_world.h"
#include "engine/scene/world.h"
#include "engine/tween/tween.h"
#include "game/cameras/camera_script_main.h"
#include "game/core/combat_links.h"
#include "game/core/hud_links.h"
#include "game/core/route_links.h"
#include "game/core/selection_links.h"
#include "game/core/singleton.h"
#include "game/core/sounds.h"
#include "game/dragon/player.h"
#include "game/enemies/nav_mesh_handler.h"
#include "game/enemies/waypoint.h"
#include "game/flow/game_manager.h"
#include "game/flow/loading.h"
#include "game/flow/sdk_manager.h"
#include "game/input/input_manager.h"
#include "game/selection/element_screen.h"
#include "game/selection/main_egg.h"
#include "game/ui/ui_manager.h"

namespace wyrm::game {

void LevelManager::Fields(FieldVisitor& v) {
  v.Field("levelsScript", levelsScript);
  v.Field("startScene", startScene);
  v.Field("firstLevelToReward", firstLevelToReward, 2);
  v.Field("rewardLevelIntervalCount", rewardLevelIntervalCount, 2);
}

LevelManager* LevelManager::instance(World& world) { return Instance<LevelManager>(world); }

Level* LevelManager::CurrentLevel(World& world) {
  LevelManager* lm = instance(world);
  return lm ? lm->currentLevel.get() : nullptr;
}

void LevelManager::Awake() {
  RegisterAlways(*this);
  // Elements are picked mid-level, each a skill; room for all of them.
  pickedSkills.reserve(kSkillCount);
  InstallLinks(world());
}

void LevelManager::InstallLinks(World& world) {
  // The links outlive a scene: each call goes to the manager of the scene
  // loaded now. A link a test or tool has set is left alone.
  RouteLinks& route = Links(world);
  // The returned span points into the manager's _route, which the next call clears and refills, so
  // callers must not keep it across calls.
  if (!route.waypoints)
    route.waypoints = [](World& w) -> std::span<const Ref<Waypoint>> {
      LevelManager* lm = instance(w);
      if (!lm) return {};
      // The level keeps its route by type name; a gone waypoint stays a
      // null entry so the indices match the level's.
      lm->_route.clear();
      if (Level* level = lm->currentLevel.get())
        for (const Ref<Behaviour>& b : level->waypoints) lm->_route.emplace_back(dynamic_cast<Waypoint*>(b.get()));
      return lm->_route;
    };
  if (!route.elementsComplete)
    route.elementsComplete = [](World& w) {
      if (LevelManager* lm = instance(w)) lm->ElementsComplete();
    };
  if (!route.levelComplete)
    route.levelComplete = [](World& w) {
      if (LevelManager* lm = instance(w)) lm->LevelComplete();
    };
  SelectionLinks& sel = Selection(world);
  // With no player the slots count as full, whereas the model index link below falls back to 0.
  if (!sel.areSlotsFull)
    sel.areSlotsFull = [](World& w) {
      Player* p = Player::Instance(w);
      return !p || p->AreSlotsFull();
    };
  if (!sel.fillSkillSlots)
    sel.fillSkillSlots = [](World& w) {
      if (Player* p = InstanceFor<Player>(w, "Player", "FillSkillSlots")) p->FillSkillSlots();
    };
  if (!sel.addToSkills)
    sel.addToSkills = [](World& w, Skills s) {
      if (LevelManager* lm = instance(w)) lm->AddToSkills(s);
    };
  if (!sel.setDragonModel)
    sel.setDragonModel = [](World& w, int id) {
      if (Player* p = InstanceFor<Player>(w, "Player", "SetDragonModel")) p->SetDragonModel(id);
    };
  if (!sel.dragonModelIndex)
    sel.dragonModelIndex = [](World& w) {
      Player* p = Player::Instance(w);
      return p ? p->dragonModelIndex : 0;
    };
  if (!sel.startLevel)
    sel.startLevel = [](World& w) {
      if (Player* p = InstanceFor<Player>(w, "Player", "StartGameState")) p->StartGameState();
    };
  CombatLinks& combat = Combat(world);
  if (!combat.gameState)
    combat.gameState = [](World& w) {
      LevelManager* lm = instance(w);
      return lm && lm->gameState;
    };
  if (!combat.elementCount)
    combat.elementCount = [](World& w) {
      LevelManager* lm = instance(w);
      return lm ? lm->elementCount : 0;
    };
  if (!combat.levelFailed)
    combat.levelFailed = [](World& w) {
      if (LevelManager* lm = instance(w)) lm->LevelFailed();
    };
  HudLinks& hud = Hud(world);
  // Copies whatever combat.gameState holds now, so a link a test has set there serves the HUD as
  // well. This must stay after the combat block, or the copy could be empty.
  if (!hud.gameState) hud.gameState = combat.gameState;
  if (!hud.pickedSkills)
    hud.pickedSkills = [](World& w) -> std::span<const Skills> {
      LevelManager* lm = instance(w);
      return lm ? std::span<const Skills>(lm->pickedSkills) : std::span<const Skills>();
    };
  if (!hud.levelNumberToDisplay)
    hud.levelNumberToDisplay = [](World& w) {
      GameManager* gm = InstanceFor<GameManager>(w, "GameManager", "levelNumberToDisplay");
      return gm ? gm->levelNumberToDisplay : 0;
    };
  if (!hud.reloadScene)
    hud.reloadScene = [](World& w) {
      if (LevelManager* lm = instance(w)) lm->ReLoadScene();
    };
  if (!hud.finishSelection)
    hud.finishSelection = [](World& w) {
      if (MainEgg* egg = InstanceFor<MainEgg>(w, "MainEgg", "FinishSelection")) egg->FinishSelection();
    };
}

void LevelManager::Start() {
  // The routine is started on the Loading object, not on this manager, and only while that object
  // is active and enabled.
  if (auto* loading = Brambleworks::Loading::Instance(world()); loading && loading->isActiveAndEnabled())
    loading->StartRoutine(loading->TurnOff());
  // The copy must be made before ShowElementScreen, which picks the level from it. A missing list
  // leaves the copy empty, and that call then logs and returns early.
  if (Levels* list = levelsScript.get()) {
    levels = list->levels;
  } else {
    levels.clear();
    log().Error("LevelManager: no Levels list set ('levelsScript'); there is nothing to play");
  }
  ShowElementScreen();
}

// Both flags are set before any check, so an early return still leaves the manager in the element
// phase, with no level to play.
void LevelManager::ShowElementScreen() {
  gameState = false;
  elementsState = true;
  if (levels.empty()) {
    log().Error("LevelManager: the level list is empty; there is nothing to play");
    return;
  }
  // A short list is only logged; play goes on with the levels there are.
  if (levels.size() < kMinLevels)
    log().Once(LogLevel::Error, "LevelManager.shortList",
               fmt::format("LevelManager: the level list holds {} levels; it needs at least {} (build indices 0 to {})",
                           levels.size(), kMinLevels, kMinLevels - 1));
  GameManager* gm = InstanceFor<GameManager>(world(), "GameManager", "LevelManager.ElementScreen");
  const int stored = gm ? gm->levelNumberToBuildLevel : 0;
  // The list is not empty here, so the result is an index inside it even when the stored number is
  // not: a stored 20 gives 8 with 15 levels and 0 with 5.
  _buildIndex = GameManager::PlayableBuildIndex(stored, levels.size());
  // Kept for LevelComplete; the stored number itself is not changed here, so a level that is shown
  // but not won leaves it as it was.
  _repairedIndex = _buildIndex != stored;
  if (_repairedIndex)
    log().Once(LogLevel::Warning, "LevelManager.buildIndex",
               fmt::format("LevelManager: stored build index {} is outside the level list of {}; playing index {}",
                           stored, levels.size(), _buildIndex));
  currentLevel = levels[static_cast<size_t>(_buildIndex)];
  Level* level = currentLevel.get();
  if (!level) {
    log().Error("LevelManager: level list entry {} is gone; nothing to show", _buildIndex);
    return;
  }
  ApplyLook(*level);
  if (GameObject* content = level->level.get()) {
    content->SetActive(true);
  } else {
    log().Warn("LevelManager: level '{}' has no content root", level->gameObject().path());
  }
  // Needs currentLevel set first, since it leaves that level out.
  BuildLevelsAhead();
  StartRoutine(ElementGetterRoutine());
  // Widened before the 1 is added: LevelUp lets the display number reach the largest int, where an
  // int sum would overflow.
  log().Info("LevelManager: element phase, level {} (build index {})", gm ? int64_t{gm->levelNumberToDisplay} + 1 : 1,
             _buildIndex);
}

// The other levels' meshes are built on the nav module's own thread while
// this one is played, so that the next level's first showing builds nothing
// in its frame. Once per world: its meshes outlive the scene's reloads.
void LevelManager::BuildLevelsAhead() {
  struct Asked {
    bool done = false;
  };
  // The exchange sets the mark and returns its old value, so the first call in a world gets false
  // and goes on, and later ones return here.
  if (std::exchange(world().Persistent<Asked>().done, true)) return;
  // Entries that are gone, have no content root or hold no nav mesh handler are passed over
  // silently.
  for (const Ref<Level>& r : levels)
    if (Level* l = r.get(); l && l != currentLevel.get())
      if (GameObject* content = l->level.get())
        if (auto* handler = content->GetComponentInChildren<NavMeshHandler>(true)) handler->BuildAhead();
}

// An empty path removes the sky. A material that fails to load leaves the previous sky in place,
// while the fog and the music still change to this level's.
void LevelManager::ApplyLook(const Level& level) {
  RenderSettings& s = RenderWorld::Install(world()).settings();
  if (level.SkyboxMaterial.empty()) {
    s.skybox = nullptr;
  } else if (auto m = world().assets().Load<Material>(level.SkyboxMaterial)) {
    s.skybox = *m;
  } else {
    log().Error("LevelManager: level '{}' field 'SkyboxMaterial': {}", level.gameObject().path(), m.error());
  }
  s.fogColor = level.FogColor;
  Sounds::Of(world()).PlayMusic(ThemeOfSky(level.SkyboxMaterial));
}

// Level::Start works out the count, and the wait gives it time to run. Until then elementCount
// stays 0, which is also what the combat link reports. The level is looked up after the wait
// because it may be gone by then.
Routine LevelManager::ElementGetterRoutine() {
  co_await WaitSeconds(0.2f);
  if (Level* level = currentLevel.get()) elementCount = level->elementCount;
}

// Does not check for duplicates, so a skill added twice is listed twice. Growing past the reserved
// kSkillCount moves the storage and invalidates spans handed out by the pickedSkills link.
void LevelManager::AddToSkills(Skills skill) { pickedSkills.push_back(skill); }

// Builds nothing itself: the content was activated in ShowElementScreen, and here only the phase
// flags swap, which turns the gameState links true.
void LevelManager::BuildLevel() {
  gameState = true;
  elementsState = false;
  log().Info("LevelManager: game phase");
  if (SDKManager* sdk = SDKManager::instance(world())) sdk->LevelStarted();
}

void LevelManager::ElementsComplete() {
  // Comes first so that gameState is already true when the UI sets its sprites and the egg cracks.
  BuildLevel();
  if (UIManager* ui = InstanceFor<UIManager>(world(), "UIManager", "SetSprites")) ui->SetSprites();
  if (ElementScreen* screen = startScene.get()) {
    screen->CrackEgg();
  } else {
    log().Once(LogLevel::Warning, "LevelManager.startScene", "LevelManager: no ElementScreen ('startScene'): CrackEgg skipped");
  }
}

void LevelManager::LevelComplete() {
  // A lost level stays lost: no completion report, no level-up, no success
  // screen, whatever calls this later.
  if (_lost) {
    log().Warn("LevelManager: LevelComplete after the level was lost; ignored");
    return;
  }
  _won = true;
  log().Info("LevelManager: level complete");
  // Reported before LevelUp, while the display number still belongs to the level just won; the UI
  // call at the end runs after it has been raised and handed to the store.
  if (SDKManager* sdk = SDKManager::instance(world())) sdk->LevelComplete();
  // With 15 levels and a stored 20, index 8 was played, so LevelUp moves on to 9. Counting from 20
  // would give 21, which wraps to 8 and repeats the level.
  if (GameManager* gm = InstanceFor<GameManager>(world(), "GameManager", "LevelUp")) {
    // A stored index outside the list was left alone at load; the save that
    // follows a win carries on from the level actually played.
    if (_repairedIndex) gm->levelNumberToBuildLevel = _buildIndex;
    _repairedIndex = false;
    gm->LevelUp();
  }
  if (UIManager* ui = InstanceFor<UIManager>(world(), "UIManager", "OnLevelComplete")) ui->OnLevelComplete();
}

void LevelManager::LevelFailed() {
  // A won level stays won: a stray blow after the win (an arrow let go
  // before the last soldier fell) must not report a failure over it.
  if (_won) {
    log().Warn("LevelManager: LevelFailed after the level was won; ignored");
    return;
  }
  // Set before the calls below, so a LevelComplete they might trigger is already ignored. Neither
  // outcome flag is cleared again in this class; a verdict lasts as long as the manager.
  _lost = true;
  log().Info("LevelManager: level failed");
  if (SDKManager* sdk = SDKManager::instance(world())) sdk->LevelFailed();
  if (UIManager* ui = InstanceFor<UIManager>(world(), "UIManager", "OnLevelFailed")) ui->OnLevelFailed();
}

// Each of the three is looked up on its own, so one that is missing does not keep the others
// subscribed.
void LevelManager::Unsubscribe() {
  if (Player* p = InstanceFor<Player>(world(), "Player", "Unsubscribe")) p->Unsubscribe();
  if (InputManager* im = InstanceFor<InputManager>(world(), "InputManager", "Unsubscribe")) im->Unsubscribe();
  if (UIManager* ui = InstanceFor<UIManager>(world(), "UIManager", "Unsubscribe")) ui->Unsubscribe();
}

void LevelManager::ReLoadScene() {
  log().Info("LevelManager: reloading the scene");
  if (CameraScriptMain* cam = InstanceFor<CameraScriptMain>(world(), "CameraScriptMain", "lookAtActive"))
    cam->lookAtActive = false;
  // Tweens are killed and subscriptions dropped before the load is requested, so they do not go on
  // acting on objects of the scene being replaced.
  Tweens::Of(world()).KillAll();
  Unsubscribe();
  if (auto* loading = Brambleworks::Loading::Instance(world())) loading->BeforeLoadScene();
  auto op = world().scenes().LoadSceneAsync(world().scenes().activeBuildIndex());
  // The load runs asynchronously; this catches only a failure known at once.
  if (op->isDone && !op->error.empty()) log().Error("LevelManager: reloading failed: {}", op->error);
}

// Odd steps give an egg, even steps an element. From eggs 1, elements 1 and step 0, the first call
// gives 2 eggs and the second 2 elements. The eleventh brings the eggs to 7, and from there odd
// steps add an element as well.
void LevelManager::Unlock() {
  GameManager* gm = InstanceFor<GameManager>(world(), "GameManager", "Unlock");
  if (!gm) return;
  ++gm->unlockProgression;
  if (!IsEven(gm->unlockProgression)) {
    ++gm->eggsUnlocked;
    if (gm->eggsUnlocked >= 7) ++gm->elementsUnlocked;
  } else {
    ++gm->elementsUnlocked;
  }
}

// Changes the counter in memory; it reaches the store with the manager's next LevelUp, RewardEgg
// or RewardAbility, which write all progression counters.
void LevelManager::SpriteUnlock() {
  if (GameManager* gm = InstanceFor<GameManager>(world(), "GameManager", "SpriteUnlock")) ++gm->spriteUnlockProgression;
}

}  // namespace wyrm::game
