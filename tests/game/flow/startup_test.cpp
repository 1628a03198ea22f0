#include <gtest/gtest.h>

#include "engine/anim/clip.h"
#include "engine/anim/clip_player.h"
#include "engine/ui/graphic.h"
#include "game/flow/level_manager.h"
#include "game/flow/loading.h"
#include "game/flow/sdk_manager.h"
#include "tests/game/flow/game_fixture.h"

namespace wyrm::test {
namespace {

using Loading = game::Brambleworks::Loading;

constexpr int kGameScene = 1;

TEST(Startup, TheIntroLoadsTheGameSceneAfterTwoSeconds) {
  Game g;
  ASSERT_NO_FATAL_FAILURE(g.Load(0));
  World& w = g.world();
  Loading* loading = Loading::Instance(w);
  game::SDKManager* sdk = game::SDKManager::instance(w);
  ASSERT_NE(loading, nullptr);
  ASSERT_NE(sdk, nullptr);
  EXPECT_TRUE(loading->gameObject().activeSelf());
  g.tw.Seconds(1.9f);
  EXPECT_EQ(w.scenes().activeBuildIndex(), 0);
  g.tw.Seconds(0.2f);
  g.tw.Frames(2);
  ASSERT_EQ(w.scenes().activeBuildIndex(), 1);
  ASSERT_NE(game::LevelManager::instance(w), nullptr);
  EXPECT_TRUE(game::LevelManager::instance(w)->elementsState);
  // The game scene's own loading screen and reporter gave way to the first ones.
  EXPECT_EQ(Loading::Instance(w), loading);
  EXPECT_EQ(game::SDKManager::instance(w), sdk);
  std::vector<Loading*> screens;
  w.FindObjectsOfType(screens, true);
  EXPECT_EQ(screens.size(), 1u);
  EXPECT_EQ(w.log().CountCaptured("social: initialised"), 1) << "the SDKs start once per run";
  g.tw.Seconds(0.6f);
  EXPECT_FALSE(loading->gameObject().activeSelf());
}

TEST(Startup, TheLoadingCaptionCyclesItsDotsEveryPointFifteenSeconds) {
  Game g;
  ASSERT_NO_FATAL_FAILURE(g.Load(0));
  auto* caption = g.world().Find("Loading/Panel/Caption")->GetComponent<UIText>();
  ASSERT_NE(caption, nullptr);
  std::vector<std::string> seen{caption->text};
  for (int i = 0; i < 4; ++i) {
    g.tw.Seconds(0.15f);
    seen.push_back(caption->text);
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"LOADING\n", "LOADING\n.", "LOADING\n..", "LOADING\n...", "LOADING\n"}));
}

// With frames of 0.09 s the ring grows by 0.225 a frame: it shows the last
// value below 1, then turns counter-clockwise and shrinks from above 1.
TEST(Startup, TheLoadingRingOvershootsAndShrinksFromWhereItStopped) {
  Game g;
  ASSERT_NO_FATAL_FAILURE(g.Load(0));
  auto* ring = g.world().Find("Loading/Panel/Ring")->GetComponent<UIImage>();
  ASSERT_NE(ring, nullptr);
  std::vector<float> fills;
  std::vector<bool> clockwise;
  for (int i = 0; i < 8; ++i) {
    g.tw.Frames(1, 0.09f);
    fills.push_back(ring->fillAmount);
    clockwise.push_back(ring->fillClockwise);
  }
  size_t turn = 0;
  while (turn < fills.size() && clockwise[turn]) ++turn;
  ASSERT_GT(turn, 1u) << "the ring never turned";
  ASSERT_LT(turn + 1, fills.size());
  EXPECT_NEAR(fills[turn - 1] - fills[turn - 2], 0.225f, 1e-4) << "growing by frame time x 2.5";
  EXPECT_LT(fills[turn - 1], 1.f) << "the last value shown while growing is below 1";
  EXPECT_GT(fills[turn], 1.f) << "shrinking starts where growing overshot";
  EXPECT_NEAR(fills[turn] - fills[turn - 1], 0.225f, 1e-4);
  EXPECT_NEAR(fills[turn] - fills[turn + 1], 0.225f, 1e-4);
}


// Hidden by the level manager's start with the fade-out clip; shown again
// before a reload with the fade-in clip, and every showing starts the ring
// and the caption afresh.
TEST(Startup, EachShowingOfTheLoadingScreenStartsItsRingAndCaptionAfresh) {
  Game g;
  ASSERT_NO_FATAL_FAILURE(g.Load(1));
  World& w = g.world();
  Loading* loading = Loading::Instance(w);
  ASSERT_NE(loading, nullptr);
  auto* player = loading->gameObject().GetComponent<ClipPlayer>();
  auto* caption = w.Find("Loading/Panel/Caption")->GetComponent<UIText>();
  auto* ring = w.Find("Loading/Panel/Ring")->GetComponent<UIImage>();
  ASSERT_TRUE(player && caption && ring);
  auto clip = [&](const char* path) {
    auto c = w.assets().Load<AnimationClip>(path);
    EXPECT_TRUE(c) << c.error();
    return c ? c->get() : nullptr;
  };
  EXPECT_EQ(player->clip(), clip("anim/loading_hide.clip.json"));
  EXPECT_TRUE(player->isPlaying());
  g.tw.Seconds(0.45f);
  EXPECT_TRUE(loading->gameObject().activeSelf()) << "hidden before 0.5 s";
  g.tw.Seconds(0.1f);
  ASSERT_FALSE(loading->gameObject().activeSelf());

  caption->text = "stale";
  ring->fillAmount = 0.7f;
  loading->BeforeLoadScene();
  EXPECT_TRUE(loading->gameObject().activeSelf());
  EXPECT_EQ(player->clip(), clip("anim/loading_show.clip.json"));
  EXPECT_TRUE(player->isPlaying());
  EXPECT_EQ(caption->text, "LOADING\n") << "the caption starts at once";
  g.tw.Frames(2);
  EXPECT_LT(ring->fillAmount, 0.1f) << "the ring grows from 0 again";
  g.tw.Seconds(0.15f);
  EXPECT_EQ(caption->text, "LOADING\n.");
}

// Without a loading screen the start and the reload skip its steps; the
// fresh scene's own screen then registers and is turned off as usual.
TEST(Startup, AMissingLoadingScreenIsSkippedInTheStartAndTheReload) {
  Game g;
  ASSERT_NO_FATAL_FAILURE(g.Load(1));
  World& w = g.world();
  w.Destroy(*w.Find("Loading"));
  g.tw.Frames(1);
  ASSERT_EQ(Loading::Instance(w), nullptr);
  game::LevelManager::instance(w)->ReLoadScene();
  ASSERT_TRUE(g.FramesUntilLoaded());
  ASSERT_NE(game::LevelManager::instance(w), nullptr);
  Loading* fresh = Loading::Instance(w);
  ASSERT_NE(fresh, nullptr);
  g.tw.Seconds(0.6f);
  EXPECT_FALSE(fresh->gameObject().activeSelf());
}


// The reporter starts the social layer with the "en_US" locale and the
// analytics layer, once; each progression event carries the level's name,
// an empty second name and the value -1.
TEST(Startup, TheReporterInitialisesOnceAndSendsTheFixedEventArguments) {
  Game g;
  ASSERT_NO_FATAL_FAILURE(g.Load(kGameScene));
  World& w = g.world();
  EXPECT_EQ(w.log().CountCaptured("(locale en_US)"), 1);
  game::LevelManager::instance(w)->ElementsComplete();
  game::LevelManager::instance(w)->LevelFailed();
  auto rows = w.FindService<Store>()->ReadOutbox();
  ASSERT_TRUE(rows) << rows.error();
  std::vector<std::string> kinds;
  for (const OutboxRow& r : *rows) {
    kinds.push_back(r.kind);
    if (r.kind != "progression") continue;
    auto p = nlohmann::json::parse(r.payload);
    EXPECT_EQ(p.value("name", std::string()), "Level 0");
    EXPECT_EQ(p.value("name2", std::string("?")), "");
    EXPECT_EQ(p.value("value", 0), -1);
  }
  EXPECT_EQ(kinds, (std::vector<std::string>{"initialize", "progression", "progression"}));
}

}  // namespace
}  // namespace wyrm::test
