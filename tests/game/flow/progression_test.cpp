#include <gtest/gtest.h>

#include <set>

#include "engine/render/render_world.h"
#include "game/flow/game_manager.h"
#include "game/flow/level_manager.h"
#include "game/input/input_manager.h"
#include "tests/game/flow/game_fixture.h"

namespace wyrm::test {
namespace {

using game::GameManager;
using game::LevelManager;

constexpr int kGame = 1;

TEST(Progression, ANewPlayerStartsAtTheFirstLevelWithOneEggAndOneElement) {
  Game g;
  ASSERT_NO_FATAL_FAILURE(g.Load(kGame));
  GameManager* gm = GameManager::instance(g.world());
  ASSERT_NE(gm, nullptr);
  EXPECT_EQ(gm->levelNumberToDisplay, 0);
  EXPECT_EQ(gm->levelNumberToBuildLevel, 0);
  EXPECT_EQ(gm->loopCount, 0);
  EXPECT_EQ(gm->eggsUnlocked, 1);
  EXPECT_EQ(gm->elementsUnlocked, 1);
  EXPECT_EQ(gm->unlockProgression, 0);
  EXPECT_EQ(gm->spriteUnlockProgression, 0);
  LevelManager* lm = LevelManager::instance(g.world());
  ASSERT_NE(lm, nullptr);
  EXPECT_TRUE(lm->elementsState);
  EXPECT_FALSE(lm->gameState);
  EXPECT_EQ(lm->buildIndex(), 0);
  EXPECT_EQ(lm->elementCount, 0);  // known 0.2 s in
  g.tw.Seconds(0.25f);
  EXPECT_EQ(lm->elementCount, 1);
  // Only the current level's content is shown.
  for (size_t i = 0; i < lm->levels.size(); ++i)
    EXPECT_EQ(lm->levels[i]->level->activeSelf(), i == 0) << "level " << i;
}

TEST(Progression, SkillSlotsFollowTheUnlockedElementsUpToFour) {
  const struct {
    int unlocked, slots;
  } cases[] = {{1, 1}, {3, 3}, {4, 4}, {7, 4}};
  for (auto c : cases) {
    Game g;
    ASSERT_TRUE(g.prefs().SetInt(GameManager::kKeyElements, c.unlocked));
    ASSERT_NO_FATAL_FAILURE(g.Load(kGame));
    g.tw.Seconds(0.25f);
    EXPECT_EQ(LevelManager::instance(g.world())->elementCount, c.slots) << c.unlocked << " unlocked";
  }
}

// Thirty wins: the display number grows without limit, the build index
// runs 0..14 and then loops 8..14, and the loop count picks up its in-memory
// increment when display 15 is loaded, which reaches the store with the
// next win. Every win reloads the store's values as a fresh scene does; a
// few of them go through the real reload and check the level shown.
TEST(Progression, ThirtyWinsWalkTheLevelListAndItsLoop) {
  Game g;
  ASSERT_NO_FATAL_FAILURE(g.Load(kGame));
  const std::set<int> reloadAfter = {1, 14, 15, 16, 22, 30};
  std::set<std::string> skies;
  for (int win = 1; win <= 30; ++win) {
    LevelManager* lm = LevelManager::instance(g.world());
    ASSERT_NE(lm, nullptr);
    lm->LevelComplete();
    if (reloadAfter.count(win)) {
      lm->ReLoadScene();
      ASSERT_TRUE(g.FramesUntilLoaded()) << "win " << win;
    } else {
      GameManager::instance(g.world())->LoadLevelNumber();
    }

    const int build = win <= 14 ? win : 8 + (win - 15) % 7;
    const int storedLoop = win <= 15 ? 0 : 1;
    const int loadedLoop = win < 15 ? 0 : 1;
    EXPECT_EQ(g.prefs().GetInt("levelNumberToDisplay"), win) << "win " << win;
    EXPECT_EQ(g.prefs().GetInt("levelNumberToBuildLevel"), build) << "win " << win;
    EXPECT_EQ(g.prefs().GetInt("loopCount"), storedLoop) << "win " << win;
    GameManager* gm = GameManager::instance(g.world());
    EXPECT_EQ(gm->levelNumberToDisplay, win);
    EXPECT_EQ(gm->levelNumberToBuildLevel, build);
    EXPECT_EQ(gm->loopCount, loadedLoop) << "win " << win;
    if (!reloadAfter.count(win)) continue;
    lm = LevelManager::instance(g.world());
    EXPECT_EQ(lm->buildIndex(), build);
    EXPECT_EQ(lm->currentLevel.get(), lm->levels[static_cast<size_t>(build)].get());
    // The level's own sky and fog are applied.
    RenderSettings& rs = RenderWorld::Install(g.world()).settings();
    ASSERT_TRUE(rs.skybox);
    EXPECT_EQ(rs.skybox->name(), lm->currentLevel->SkyboxMaterial);
    EXPECT_EQ(rs.fogColor, lm->currentLevel->FogColor);
    skies.insert(rs.skybox->name());
  }
  EXPECT_EQ(skies.size(), 4u) << "builds 1, 14, 8 and 9 have skies of their own";
}

TEST(Progression, LevelUpWrapsOnlyPastTheLoopEnd) {
  const struct {
    int build, next;
  } cases[] = {{0, 1}, {13, 14}, {14, 8}, {8, 9}};
  for (auto c : cases) {
    Game g;
    ASSERT_TRUE(g.prefs().SetInt("levelNumberToBuildLevel", c.build));
    ASSERT_NO_FATAL_FAILURE(g.Load(kGame));
    GameManager::instance(g.world())->LevelUp();
    EXPECT_EQ(g.prefs().GetInt("levelNumberToBuildLevel"), c.next) << "from " << c.build;
  }
}

TEST(Progression, LoadingAtDisplayFifteenAddsTheLoopInMemoryOnly) {
  Game g;
  ASSERT_TRUE(g.prefs().SetInt("levelNumberToDisplay", 15));
  ASSERT_TRUE(g.prefs().SetInt("levelNumberToBuildLevel", 8));
  ASSERT_NO_FATAL_FAILURE(g.Load(kGame));
  GameManager* gm = GameManager::instance(g.world());
  EXPECT_EQ(gm->loopCount, 1);
  EXPECT_EQ(g.prefs().GetInt("loopCount"), 0);
  gm->LoadLevelNumber();  // again: stored + 1, not + 2
  EXPECT_EQ(gm->loopCount, 1);
  gm->LevelUp();
  EXPECT_EQ(g.prefs().GetInt("loopCount"), 1);
  gm->LoadLevelNumber();  // display 16 now
  EXPECT_EQ(gm->loopCount, 1);
}

TEST(Progression, RewardsWriteEveryProgressionKey) {
  Game g;
  ASSERT_NO_FATAL_FAILURE(g.Load(kGame));
  GameManager* gm = GameManager::instance(g.world());
  gm->unlockProgression = 5;  // a direct write stays in memory...
  gm->spriteUnlockProgression = 2;
  EXPECT_FALSE(g.prefs().HasKey("UnlockProgression"));
  gm->RewardEgg();  // ...until the next save of the progression
  EXPECT_EQ(g.prefs().GetInt("EggsUnlocked"), 2);
  EXPECT_EQ(g.prefs().GetInt("ElementsUnlocked"), 1);
  EXPECT_EQ(g.prefs().GetInt("UnlockProgression"), 5);
  EXPECT_EQ(g.prefs().GetInt("SpriteUnlockProgression"), 2);
  gm->RewardAbility();
  EXPECT_EQ(g.prefs().GetInt("ElementsUnlocked"), 2);
  EXPECT_FALSE(g.prefs().HasKey("levelNumberToDisplay"));
}

TEST(Progression, AlternateUnlockStepsChangeMemoryOnly) {
  const struct {
    int progression, eggs, elements;
    int wantProgression, wantEggs, wantElements;
  } cases[] = {
      {0, 6, 1, 1, 7, 2},  // odd: an egg, and past six eggs an element too
      {0, 2, 1, 1, 3, 1},  // odd: an egg only
      {1, 3, 2, 2, 3, 3},  // even: an element
  };
  for (auto c : cases) {
    Game g;
    ASSERT_NO_FATAL_FAILURE(g.Load(kGame));
    GameManager* gm = GameManager::instance(g.world());
    gm->unlockProgression = c.progression;
    gm->eggsUnlocked = c.eggs;
    gm->elementsUnlocked = c.elements;
    LevelManager::instance(g.world())->Unlock();
    EXPECT_EQ(gm->unlockProgression, c.wantProgression);
    EXPECT_EQ(gm->eggsUnlocked, c.wantEggs) << "from progression " << c.progression << ", " << c.eggs << " eggs";
    EXPECT_EQ(gm->elementsUnlocked, c.wantElements) << "from progression " << c.progression << ", " << c.eggs << " eggs";
    LevelManager::instance(g.world())->SpriteUnlock();
    EXPECT_EQ(gm->spriteUnlockProgression, 1);
    EXPECT_TRUE(g.prefs().entries().empty()) << "the unlock steps save nothing";
  }
}

TEST(Progression, ASecondManagerRemovesItselfAndANewLoadReplacesTheOld) {
  Game g;
  ASSERT_NO_FATAL_FAILURE(g.Load(kGame));
  GameManager* first = GameManager::instance(g.world());
  game::InputManager* firstInput = game::InputManager::instance(g.world());
  ASSERT_NE(first, nullptr);
  ASSERT_NE(firstInput, nullptr);
  first->levelNumberToDisplay = 41;
  const size_t relays = game::InputManager::Events(g.world()).Clicked.size();

  GameObject& extra = g.world().CreateObject("Extra");
  extra.AddComponent<GameManager>();
  extra.AddComponent<game::InputManager>();
  EXPECT_TRUE(extra.destroyed());
  EXPECT_EQ(GameManager::instance(g.world()), first);
  EXPECT_EQ(first->levelNumberToDisplay, 41);
  EXPECT_EQ(game::InputManager::instance(g.world()), firstInput);
  EXPECT_EQ(game::InputManager::Events(g.world()).Clicked.size(), relays) << "the newcomer subscribed";

  // The old scene's managers go with it: the new ones register and load.
  ASSERT_TRUE(g.prefs().SetInt("levelNumberToDisplay", 3));
  LevelManager::instance(g.world())->ReLoadScene();
  ASSERT_TRUE(g.FramesUntilLoaded());
  GameManager* second = GameManager::instance(g.world());
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->levelNumberToDisplay, 3);
  EXPECT_NE(game::InputManager::instance(g.world()), nullptr);
}

// A stored build index outside the list is not used to index it: past the
// end goes through the loop's wrap, negative starts at 0, the stored values
// stay as they are until the next save, and that save carries on from the
// level actually played.
TEST(Progression, AStoredBuildIndexOutsideTheListPicksASafeLevel) {
  const struct {
    int stored, played, afterWin;
  } cases[] = {{-3, 0, 1}, {15, 8, 9}, {99, 8, 9}, {14, 14, 8}};
  for (auto c : cases) {
    Game g;
    ASSERT_TRUE(g.prefs().SetInt("levelNumberToBuildLevel", c.stored));
    ASSERT_NO_FATAL_FAILURE(g.Load(kGame));
    LevelManager* lm = LevelManager::instance(g.world());
    EXPECT_EQ(lm->buildIndex(), c.played) << "stored " << c.stored;
    EXPECT_EQ(lm->currentLevel.get(), lm->levels[static_cast<size_t>(c.played)].get());
    EXPECT_EQ(GameManager::instance(g.world())->levelNumberToBuildLevel, c.stored);
    EXPECT_EQ(g.prefs().GetInt("levelNumberToBuildLevel"), c.stored);
    EXPECT_EQ(g.world().log().CountCaptured("is outside the level list"), c.stored == c.played ? 0 : 1);
    lm->LevelComplete();
    EXPECT_EQ(g.prefs().GetInt("levelNumberToBuildLevel"), c.afterWin) << "stored " << c.stored;
  }
}

}  // namespace
}  // namespace wyrm::test
