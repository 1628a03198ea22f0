// A game killed at any moment of a win keeps the level numbers in step: the
// display number and the build index are stored together or not at all.
#include <gtest/gtest.h>

#include <random>

#include "engine/core/log.h"
#include "engine/platform/preferences.h"
#include "engine/platform/services.h"
#include "engine/platform/store.h"
#include "game/flow/game_manager.h"
#include "tests/engine/platform/temp_dir.h"
#include "tests/support/kill_harness.h"
#include "tests/support/test_world.h"

namespace wyrm {
namespace {

using game::GameManager;

// Child: wins level after level, reporting each display number once LevelUp
// has returned and the store's flush says its writes are committed. Between
// the two a kill may take the newest win, never half of it.
[[noreturn]] void Winner(const std::filesystem::path& dir, const test::KillReporter& report) {
  test::TestWorld tw([](TypeRegistry& r) { r.Add(GameManager::StaticType()); });
  if (!InstallPlatformServices(*tw, {.dataDir = dir})) _exit(3);
  auto* gm = tw->CreateObject("GameManager").AddComponent<GameManager>();
  Store* store = tw->FindService<Store>();
  if (!gm || !store) _exit(4);
  for (int won = 1;; ++won) {
    gm->LevelUp();
    // Every few wins, so kills also land among writes not yet committed.
    if (won % 4 == 0) {
      if (!store->Flush()) _exit(5);
      report.Send('W', gm->levelNumberToDisplay);
    }
  }
}

// The build index a display number goes with: 0..14, then 8..14 for ever.
int BuildIndexFor(int display) {
  const int min = GameManager::levelLoopMin(), max = GameManager::levelLoopMax();
  return display <= max ? display : min + (display - max - 1) % (max - min + 1);
}

TEST(WinUnderKill, TheDisplayNumberAndBuildIndexAlwaysMoveTogether) {
  test::TempDir dir;
  std::mt19937 rng(20240611);
  int lastWon = 0;
  for (int round = 0; round < 40; ++round) {
    auto killed = test::RunAndKill([&](const test::KillReporter& r) { Winner(dir.path(), r); }, rng, 20000, true);
    ASSERT_TRUE(killed.killedBySignal) << "round " << round << ": the game ended by itself with " << killed.exitCode;
    for (const auto& r : killed.reports) lastWon = std::max(lastWon, r.value);

    Log log;
    log.SetEcho(false);
    auto store = Store::Open({.dataDir = dir.path()}, log);
    ASSERT_TRUE(store) << store.error();
    auto prefs = Preferences::Load(**store, log);
    ASSERT_TRUE(prefs) << prefs.error();
    int display = (*prefs)->GetInt(GameManager::kKeyDisplay);
    int build = (*prefs)->GetInt(GameManager::kKeyBuild);
    ASSERT_GE(display, lastWon) << "round " << round << ": a reported win was lost";
    ASSERT_EQ(build, BuildIndexFor(display)) << "round " << round << ": display " << display << " stored with build "
                                             << build;
    lastWon = display;
  }
}

}  // namespace
}  // namespace wyrm
