#include <fmt/format.h>
#include <gtest/gtest.h>

#include <limits>

#include "engine/nav/nav_world.h"
#include "engine/render/render_world.h"
#include "engine/scene/compiled_scene.h"
#include "engine/scene/scene_file.h"
#include "engine/scene/game_object.h"
#include "engine/tween/tween.h"
#include "game/cameras/camera_script_main.h"
#include "game/dragon/player.h"
#include "game/enemies/enemy.h"
#include "game/enemies/route.h"
#include "game/enemies/waypoint.h"
#include "game/flow/game_manager.h"
#include "game/flow/level_check.h"
#include "game/flow/level_manager.h"
#include "game/flow/loading.h"
#include "game/input/input_manager.h"
#include "game/selection/element_screen.h"
#include "engine/ui/button.h"
#include "game/ui/skill_button.h"
#include "game/ui/ui_manager.h"
#include "tests/game/flow/game_fixture.h"

namespace wyrm::test {
namespace {

using game::GameManager;
using game::LevelManager;
using game::Skills;
using Loading = game::Brambleworks::Loading;

constexpr int kGame = 1;

TEST(LevelFlow, OneWonLevelFromElementsToTheNextLevelAfterTheReload) {
  Game g;
  ASSERT_NO_FATAL_FAILURE(g.Load(kGame));
  World& w = g.world();
  LevelManager* lm = LevelManager::instance(w);
  ASSERT_NE(lm, nullptr);
  lm->AddToSkills(Skills::Ice);
  lm->AddToSkills(Skills::Fire);
  EXPECT_EQ(lm->pickedSkills, (std::vector<Skills>{Skills::Ice, Skills::Fire}));

  lm->ElementsComplete();
  EXPECT_TRUE(lm->gameState);
  EXPECT_FALSE(lm->elementsState);
  game::UIManager* ui = game::UIManager::instance(w);
  ASSERT_NE(ui, nullptr);
  EXPECT_TRUE(ui->skillButtons[1]->active) << "both picked skills reach the skill row";
  EXPECT_EQ(ui->skillButtons[1]->selectedSkill, Skills::Fire);
  EXPECT_EQ(w.log().CountCaptured("CrackEgg with no egg handed over"), 1) << "the level asked for the crack; no egg was chosen here";

  lm->LevelComplete();
  EXPECT_TRUE(ui->successScreen->activeSelf());
  EXPECT_TRUE(ui->next->gameObject().activeSelf());
  EXPECT_TRUE(lm->gameState) << "completion leaves the phase flags";
  EXPECT_EQ(g.prefs().GetInt("levelNumberToDisplay"), 1);
  // Analytics report the display number of the level just won.
  EXPECT_EQ(g.ProgressionEvents(), (std::vector<std::string>{"start Level 0", "complete Level 0"}));
  // A blow that lands after the win (an arrow let go before the last
  // soldier fell) kills the dragon but does not lose the level won.
  game::Player* dragon = game::Player::Instance(w);
  ASSERT_NE(dragon, nullptr);
  dragon->TakeDamage(dragon->totalHitPoints);
  EXPECT_TRUE(dragon->dead());
  EXPECT_TRUE(ui->successScreen->activeSelf());
  EXPECT_FALSE(ui->failScreen->activeSelf());
  EXPECT_FALSE(ui->retry->gameObject().activeSelf());
  EXPECT_EQ(g.ProgressionEvents(), (std::vector<std::string>{"start Level 0", "complete Level 0"}));
  EXPECT_EQ(w.log().CountCaptured("LevelFailed after the level was won"), 1);

  lm->ReLoadScene();
  Loading* loading = Loading::Instance(w);
  ASSERT_NE(loading, nullptr);
  EXPECT_TRUE(loading->gameObject().activeSelf()) << "the loading screen covers the reload";
  ASSERT_TRUE(g.FramesUntilLoaded());

  LevelManager* next = LevelManager::instance(w);
  ASSERT_NE(next, nullptr);
  EXPECT_TRUE(next->elementsState);
  EXPECT_TRUE(next->pickedSkills.empty());
  EXPECT_EQ(GameManager::instance(w)->levelNumberToDisplay, 1);
  EXPECT_EQ(next->buildIndex(), 1);
  RenderSettings& rs = RenderWorld::Install(w).settings();
  ASSERT_TRUE(rs.skybox);
  EXPECT_EQ(rs.skybox->name(), next->levels[1]->SkyboxMaterial);
  EXPECT_EQ(rs.fogColor, next->levels[1]->FogColor);
  EXPECT_NE(next->levels[1]->SkyboxMaterial, next->levels[0]->SkyboxMaterial);
  EXPECT_TRUE(next->levels[1]->level->activeSelf());
  EXPECT_FALSE(next->levels[0]->level->activeSelf());
  EXPECT_EQ(Loading::Instance(w), loading) << "the loading screen persists";
  g.tw.Seconds(0.6f);
  EXPECT_FALSE(loading->gameObject().activeSelf()) << "turned off by the fresh level manager";

  next->ElementsComplete();
  EXPECT_EQ(g.ProgressionEvents().back(), "start Level 1");
}

// The game scene loaded again, as the next level, into `level`.
void ReloadInto(Game& g, int level) {
  ASSERT_TRUE(g.prefs().SetInt("levelNumberToDisplay", level));
  ASSERT_TRUE(g.prefs().SetInt("levelNumberToBuildLevel", level));
  Status s = g.world().scenes().LoadScene(kGame);
  ASSERT_TRUE(s) << s.error();
  g.tw.Frames(1);
  ASSERT_EQ(LevelManager::instance(g.world())->buildIndex(), level);
}

// A reload keeps what of the last build nobody woke or moved (most of the
// levels not played): whichever level it goes to, the game is then the same
// as after the same reload building everything again.
TEST(LevelFlow, AReloadIntoAnyLevelIsTheSameGameAsOneBuildingItAllAgain) {
  Game kept, rebuilt;
  rebuilt.world().scenes().SetKeepAsBuilt(false);
  for (Game* g : {&kept, &rebuilt}) ASSERT_NO_FATAL_FAILURE(g->Load(kGame));
  ASSERT_EQ(kept.world().StateHash(), rebuilt.world().StateHash());
  for (int level : {1, 9, 14}) {
    SCOPED_TRACE(fmt::format("level {}", level));
    for (Game* g : {&kept, &rebuilt}) {
      ASSERT_NO_FATAL_FAILURE(ReloadInto(*g, level));
      EXPECT_TRUE(LevelManager::instance(g->world())->levels[static_cast<size_t>(level)]->level->activeInHierarchy());
    }
    // The 14 levels nobody saw are most of the scene.
    const size_t objects = kept.world().objectCount();
    EXPECT_GT(kept.world().scenes().keptObjects(), objects * 3 / 4);
    EXPECT_LT(kept.world().scenes().keptObjects(), objects);
    EXPECT_EQ(rebuilt.world().scenes().keptObjects(), 0u);
    EXPECT_EQ(objects, rebuilt.world().objectCount());
    EXPECT_EQ(kept.world().StateHash(), rebuilt.world().StateHash());
    // The first level shown built its mesh in the frame; every level after
    // it takes the one built ahead on the nav module's thread.
    for (Game* g : {&kept, &rebuilt}) {
      const NavWorld* nav = NavWorld::Find(g->world());
      ASSERT_TRUE(nav);
      EXPECT_EQ(nav->buildCount(), nav->takenFromAhead() + 1);
      EXPECT_GE(nav->takenFromAhead(), 1);
    }
  }
}

// The build compiles the game scene; loaded through that file it is the
// same game as loaded from its JSON, on its first load and on reloads into
// other levels.
TEST(LevelFlow, TheCompiledGameSceneIsTheGameItsJsonMakes) {
  const std::filesystem::path file = CompiledScenePath(app::DefaultCompiledDir(), "scenes/game.json");
  ASSERT_TRUE(std::filesystem::exists(file)) << file << " is missing: the build's compile step writes it";
  Game compiled, json;
  compiled.world().templates().SetCompiledDir(app::DefaultCompiledDir(), &compiled.world().log());
  for (Game* g : {&compiled, &json}) ASSERT_NO_FATAL_FAILURE(g->Load(kGame));
  auto fromFile = [](World& w) { return w.templates().PrototypeOf(*w.scenes().activeSceneDesc()).fromFile; };
  ASSERT_TRUE(fromFile(compiled.world())) << compiled.world().log().captured().back();
  EXPECT_FALSE(fromFile(json.world()));
  EXPECT_EQ(compiled.world().objectCount(), json.world().objectCount());
  EXPECT_EQ(compiled.world().StateHash(), json.world().StateHash());
  for (int level : {3, 9, 14}) {
    SCOPED_TRACE(fmt::format("level {}", level));
    for (Game* g : {&compiled, &json}) ASSERT_NO_FATAL_FAILURE(ReloadInto(*g, level));
    EXPECT_GT(compiled.world().scenes().keptObjects(), compiled.world().objectCount() * 3 / 4);
    EXPECT_EQ(compiled.world().scenes().keptObjects(), json.world().scenes().keptObjects());
    EXPECT_EQ(compiled.world().objectCount(), json.world().objectCount());
    EXPECT_EQ(compiled.world().StateHash(), json.world().StateHash());
    EXPECT_EQ(compiled.world().Find("Levels")->transform().childCount(),
              json.world().Find("Levels")->transform().childCount());
  }
  EXPECT_EQ(compiled.world().log().CountCaptured("compiled scene"), 0);
}

TEST(LevelFlow, AFailedLevelIsPlayedAgainAfterTheRetry) {
  Game g;
  ASSERT_TRUE(g.prefs().SetInt("levelNumberToDisplay", 4));
  ASSERT_TRUE(g.prefs().SetInt("levelNumberToBuildLevel", 4));
  ASSERT_NO_FATAL_FAILURE(g.Load(kGame));
  LevelManager* lm = LevelManager::instance(g.world());
  lm->ElementsComplete();
  lm->LevelFailed();
  EXPECT_TRUE(game::UIManager::instance(g.world())->failScreen->activeSelf());
  EXPECT_EQ(g.prefs().GetInt("levelNumberToDisplay"), 4);
  lm->ReLoadScene();
  ASSERT_TRUE(g.FramesUntilLoaded());
  LevelManager* retry = LevelManager::instance(g.world());
  EXPECT_EQ(retry->buildIndex(), 4);
  retry->ElementsComplete();
  EXPECT_EQ(g.ProgressionEvents(), (std::vector<std::string>{"start Level 4", "fail Level 4", "start Level 4"}));
}

// The dragon dies at the first waypoint and then every group still dies (a
// barrel's blast outlives the dragon): the dead dragon flies nowhere, the
// route never finishes and the lost level never completes or levels up.
TEST(LevelFlow, ALostLevelStaysLostWhenTheGroupsDieAfterTheDragon) {
  Game g;
  ASSERT_NO_FATAL_FAILURE(g.Load(kGame));
  World& w = g.world();
  LevelManager* lm = LevelManager::instance(w);
  game::Player* dragon = game::Player::Instance(w);
  ASSERT_TRUE(lm && dragon);
  g.tw.Seconds(1.5f);  // the level's slot count and route are known by then
  for (int i = 0; i < lm->elementCount; ++i) {
    lm->AddToSkills(Skills::Fire);
    dragon->FillSkillSlots();
  }
  dragon->StartGameState();
  for (int i = 0; i < 60 * 30 && dragon->currentWaypointNumber < 1; ++i) g.tw.Frames(1);
  ASSERT_EQ(dragon->currentWaypointNumber, 1) << "the fly-in never landed";
  std::span<const Ref<game::Waypoint>> route = game::CurrentWaypoints(w);
  ASSERT_GE(route.size(), 2u);

  g.tw.Seconds(2.f);  // the landing settles; the group fights
  dragon->TakeDamage(dragon->totalHitPoints);
  ASSERT_TRUE(dragon->dead());
  EXPECT_TRUE(game::UIManager::instance(w)->failScreen->activeSelf());
  const Vec3 diedAt = dragon->transform().position();
  for (const Ref<game::Waypoint>& stop : route)
    if (game::Waypoint* at = stop.get())
      for (const Ref<game::Enemy>& e : at->enemies)
        if (e && e->alive) e->Die(Skills::Fire, false, Vec3(0));
  // Every group is beaten (the chest's stop holds none, so it never completes).
  for (const Ref<game::Waypoint>& stop : route)
    if (stop && !stop->enemies.empty()) {
      EXPECT_TRUE(stop->completed());
    }

  bool flew = false;
  for (int i = 0; i < 60 * 30; ++i) {
    g.tw.Frames(1);
    flew = flew || dragon->inTransition;
  }
  EXPECT_FALSE(flew) << "a dead dragon took off";
  EXPECT_EQ(dragon->currentWaypointNumber, 1);
  EXPECT_NEAR(glm::distance(dragon->transform().position(), diedAt), 0, 1e-3f);
  EXPECT_FALSE(dragon->finished());
  EXPECT_FALSE(game::UIManager::instance(w)->successScreen->activeSelf());
  EXPECT_TRUE(game::UIManager::instance(w)->failScreen->activeSelf());
  EXPECT_EQ(g.prefs().GetInt("levelNumberToDisplay"), 0) << "a lost level levelled up";
  EXPECT_EQ(g.ProgressionEvents(), (std::vector<std::string>{"start Level 0", "fail Level 0"}));

  // Nor does a late completion call from anywhere else.
  lm->LevelComplete();
  EXPECT_FALSE(game::UIManager::instance(w)->successScreen->activeSelf());
  EXPECT_EQ(g.prefs().GetInt("levelNumberToDisplay"), 0);
}

// The display number stops at the largest int (a signed step past it is
// undefined), says so once, and the level still completes.
TEST(LevelFlow, TheDisplayNumberSaturatesAtItsLargestAndSaysSoOnce) {
  Game g;
  constexpr int kMax = std::numeric_limits<int>::max();
  ASSERT_TRUE(g.prefs().SetInt("levelNumberToDisplay", kMax - 1));
  ASSERT_NO_FATAL_FAILURE(g.Load(kGame));
  World& w = g.world();
  w.log().SetCapture(true);
  GameManager* gm = GameManager::instance(w);
  ASSERT_NE(gm, nullptr);
  for (int i = 0; i < 3; ++i) gm->LevelUp();
  EXPECT_EQ(gm->levelNumberToDisplay, kMax);
  EXPECT_EQ(g.prefs().GetInt("levelNumberToDisplay"), kMax);
  EXPECT_EQ(w.log().CountCaptured("GameManager.LevelUp: the display number is at its largest (2147483647); it stays there"), 1);
  LevelManager::instance(w)->LevelComplete();
  EXPECT_TRUE(game::UIManager::instance(w)->successScreen->activeSelf());
  EXPECT_EQ(g.prefs().GetInt("levelNumberToDisplay"), kMax);
}

TEST(LevelFlow, MissingManagersAreSkippedAndReportedOnce) {
  Game g;
  ASSERT_NO_FATAL_FAILURE(g.Load(kGame));
  World& w = g.world();
  w.Destroy(*w.Find("UIManager"));
  w.Destroy(*w.Find("SDKManager"));
  w.Destroy(*w.Find("ElementScreen"));
  g.tw.Frames(1);
  LevelManager* lm = LevelManager::instance(w);
  lm->ElementsComplete();
  lm->LevelFailed();
  lm->LevelFailed();
  EXPECT_TRUE(g.ProgressionEvents().empty());
  EXPECT_EQ(w.log().CountCaptured("UIManager is missing: OnLevelFailed skipped"), 1);
  EXPECT_EQ(w.log().CountCaptured("CrackEgg skipped"), 1);
}

// A scene whose list is shorter than the loop needs: the game says so, plays
// a level that exists, and the validator's check rejects the list.
TEST(LevelFlow, AShortLevelListIsReportedAndNeverIndexedPast) {
  TempDir assets;
  std::filesystem::create_directories(assets / "scenes");
  WriteFile(assets / "build.json", R"({"scenes": ["scenes/short.json"]})");
  std::string levels, list;
  for (int i = 1; i <= 3; ++i) {
    list += (i > 1 ? "," : "") + std::string("\"Levels/Level ") + std::to_string(i) + "\"";
    levels += (i > 1 ? "," : "") + std::string(R"({"name":"Level )") + std::to_string(i) +
              R"(","behaviours":[{"type":"Level","fields":{"FogColor":[0.)" + std::to_string(i) +
              R"(,0,0,1],"level":"Levels/Level )" + std::to_string(i) +
              R"(/Content"}}],"children":[{"name":"Content","active":false}]})";
  }
  WriteFile(assets / "scenes/short.json",
            R"({"objects":[{"name":"GameManager","behaviours":[{"type":"GameManager"}]},)"
            R"({"name":"LevelManager","behaviours":[{"type":"LevelManager","fields":{"levelsScript":"Levels"}}]},)"
            R"({"name":"Levels","behaviours":[{"type":"Levels","fields":{"levels":[)" +
                list + "]}}],\"children\":[" + levels + "]}]}");
  Game g(assets.path());
  ASSERT_TRUE(g.prefs().SetInt("levelNumberToBuildLevel", 12));
  ASSERT_NO_FATAL_FAILURE(g.Load(0));
  LevelManager* lm = LevelManager::instance(g.world());
  ASSERT_NE(lm, nullptr);
  EXPECT_EQ(lm->buildIndex(), 0);
  EXPECT_EQ(lm->currentLevel.get(), lm->levels[0].get());
  EXPECT_EQ(g.world().log().CountCaptured("the level list holds 3 levels; it needs at least 15"), 1);

  auto problems = game::CheckLevelList(g.world(), *g.world().FindObjectOfType<game::Levels>());
  ASSERT_FALSE(problems.empty());
  EXPECT_NE(problems[0].find("holds 3 levels; it needs at least 15 (build indices 0 to 14)"), std::string::npos)
      << problems[0];
}

TEST(LevelFlow, TheRealLevelListPassesTheChecks) {
  Game g;
  ASSERT_NO_FATAL_FAILURE(g.Load(kGame));
  auto* list = g.world().FindObjectOfType<game::Levels>(true);
  ASSERT_NE(list, nullptr);
  EXPECT_GE(list->levels.size(), LevelManager::kMinLevels);
  auto problems = game::CheckLevelList(g.world(), *list);
  EXPECT_TRUE(problems.empty()) << problems.front();
}


// A scene of its own in a fresh asset directory, as the only build entry.
struct OneScene {
  TempDir assets;
  explicit OneScene(const nlohmann::json& scene) {
    std::filesystem::create_directories(assets / "scenes");
    WriteFile(assets / "build.json", R"({"scenes": ["scenes/one.json"]})");
    WriteFile(assets / "scenes/one.json", scene.dump());
  }
};

nlohmann::json Managers(const nlohmann::json& levelManagerFields) {
  nlohmann::json objects = nlohmann::json::parse(R"([{"name":"GameManager","behaviours":[{"type":"GameManager"}]}])");
  objects.push_back({{"name", "LevelManager"}, {"behaviours", {{{"type", "LevelManager"}, {"fields", levelManagerFields}}}}});
  return objects;
}

// With nothing to play the manager stays in the element phase: no current
// level, no slots, and the later calls still do not index the empty list.
TEST(LevelFlow, NoLevelsLeavesTheElementPhaseWithNothingShown) {
  const struct {
    const char* what;
    bool listSet;
  } cases[] = {{"an empty list", true}, {"no list set", false}};
  for (auto c : cases) {
    SCOPED_TRACE(c.what);
    nlohmann::json objects = Managers(c.listSet ? nlohmann::json{{"levelsScript", "Levels"}} : nlohmann::json::object());
    objects.push_back(nlohmann::json::parse(R"({"name":"Levels","behaviours":[{"type":"Levels","fields":{"levels":[]}}]})"));
    OneScene scene(nlohmann::json{{"objects", objects}});
    Game g(scene.assets.path());
    ASSERT_NO_FATAL_FAILURE(g.Load(0));
    LevelManager* lm = LevelManager::instance(g.world());
    ASSERT_NE(lm, nullptr);
    EXPECT_TRUE(lm->elementsState);
    EXPECT_FALSE(lm->gameState);
    EXPECT_EQ(lm->currentLevel.get(), nullptr);
    EXPECT_EQ(LevelManager::CurrentLevel(g.world()), nullptr);
    EXPECT_EQ(lm->buildIndex(), -1);
    g.tw.Seconds(0.3f);
    EXPECT_EQ(lm->elementCount, 0);
    lm->ElementsComplete();
    lm->LevelComplete();
    EXPECT_EQ(g.prefs().GetInt("levelNumberToDisplay"), 1);
  }
}

// The route is every waypoint on the level's object and its active
// descendants, parent before children, taken 1 s after start; a level whose
// content stays inactive gets none.
TEST(LevelFlow, TheCurrentLevelCollectsItsRouteDepthFirstAfterOneSecond) {
  nlohmann::json objects = Managers({{"levelsScript", "Levels"}});
  objects.push_back(nlohmann::json::parse(R"({"name":"Levels",
    "behaviours":[{"type":"Levels","fields":{"levels":["Levels/Level 1","Levels/Level 2"]}}],
    "children":[
      {"name":"Level 1","behaviours":[{"type":"Level","fields":{"level":"Levels/Level 1/Content"}},{"type":"Waypoint"}],
       "children":[{"name":"Content","active":false,"children":[
         {"name":"W1","behaviours":[{"type":"Waypoint"}],"children":[{"name":"W2","behaviours":[{"type":"Waypoint"}]}]},
         {"name":"Hidden","active":false,"children":[{"name":"WX","behaviours":[{"type":"Waypoint"}]}]},
         {"name":"Group","children":[{"name":"W3","behaviours":[{"type":"Waypoint"}]}]},
         {"name":"W4","behaviours":[{"type":"Waypoint"}]}]}]},
      {"name":"Level 2","behaviours":[{"type":"Level","fields":{"level":"Levels/Level 2/Content"}}],
       "children":[{"name":"Content","active":false,"children":[{"name":"WY","behaviours":[{"type":"Waypoint"}]}]}]}]})"));
  OneScene scene(nlohmann::json{{"objects", objects}});
  Game g(scene.assets.path());
  ASSERT_NO_FATAL_FAILURE(g.Load(0));
  auto* list = g.world().FindObjectOfType<game::Levels>();
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->levels.size(), 2u);
  game::Level* current = list->levels[0].get();
  game::Level* other = list->levels[1].get();
  auto names = [](const game::Level* l) {
    std::vector<std::string> out;
    for (const Ref<Behaviour>& w : l->waypoints) out.push_back(w ? w->gameObject().name() : "(gone)");
    return out;
  };
  g.tw.Seconds(0.9f);
  EXPECT_TRUE(current->waypoints.empty()) << "collected before 1 s";
  g.tw.Seconds(0.15f);
  EXPECT_EQ(names(current), (std::vector<std::string>{"Level 1", "W1", "W2", "W3", "W4"}));
  EXPECT_TRUE(other->waypoints.empty()) << "an inactive level's waypoints were taken";
}


// Before the load is requested the old scene is stopped: the look-at is off,
// every tween ends without its completion, and no handler of the old scene
// is left on the tap events.
TEST(LevelFlow, TheReloadStopsTheOldSceneBeforeItLoadsTheNext) {
  Game g;
  ASSERT_NO_FATAL_FAILURE(g.Load(kGame));
  World& w = g.world();
  LevelManager* lm = LevelManager::instance(w);
  game::Player* player = game::Player::Instance(w);
  game::CameraScriptMain* cam = game::CameraScriptMain::Instance(w);
  ASSERT_TRUE(lm && player && cam);
  lm->ElementsComplete();
  player->EnableSkillUse();
  g.tw.Seconds(1.1f);
  game::TapEvents& taps = game::InputManager::Events(w);
  ASSERT_EQ(taps.ClickHold.size(), 1u);
  ASSERT_EQ(taps.ClickedUp.size(), 1u);
  ASSERT_GE(taps.Clicked.size(), 2u) << "the relay and the UI's tap handler";
  cam->lookAtActive = true;
  float value = 0;
  bool completed = false;
  Tweens::Of(w).Field(nullptr, &value, 1.f, 5.f).OnComplete([&] { completed = true; });

  lm->ReLoadScene();
  EXPECT_FALSE(cam->lookAtActive);
  EXPECT_EQ(Tweens::Of(w).count(), 0u);
  EXPECT_TRUE(taps.ClickHold.empty());
  EXPECT_TRUE(taps.ClickedUp.empty());
  EXPECT_TRUE(taps.Clicked.empty());
  ASSERT_TRUE(g.FramesUntilLoaded());
  EXPECT_FALSE(completed);
  EXPECT_LT(value, 0.1f);
}

}  // namespace
}  // namespace wyrm::test
