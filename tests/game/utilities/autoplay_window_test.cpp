// The bot in a real window when the game loses focus mid-fight: the pause
// panel comes up (as the app raises a focus loss), everything holds, and the
// bot clicks Resume through the window's pointer, then fights on.
#include <gtest/gtest.h>

#include "engine/scene/game_object.h"
#include "game/enemies/enemy.h"
#include "game/ui/pause_menu.h"
#include "game/utilities/autoplay.h"
#include "tests/support/game_window.h"

namespace wyrm::test {
namespace {

int SoldiersHitPoints(World& w) {
  std::vector<game::Enemy*> all;
  w.FindObjectsOfType(all);
  int sum = 0;
  for (game::Enemy* e : all) sum += e->currentHitPoints;
  return sum;
}

TEST(AutoplayWindow, AfterAFocusLossTheBotClicksResumeAndFightsOn) {
  GameWindow win(360, 640);
  ASSERT_TRUE(win.ok());
  World& w = *win.world;
  game::Autoplay& bot = game::Autoplay::Install(w, {});
  RunOptions run;
  run.fixedDelta = 1.f / 60.f;
  run.maxFrames = 1800;
  run.stopWhen = [&] { return bot.arrivals() > 0; };
  ASSERT_TRUE(win.app->Run(w, run));
  ASSERT_EQ(bot.arrivals(), 1);
  run.stopWhen = nullptr;
  run.maxFrames = 90;  // the view handed over, the first holds
  ASSERT_TRUE(win.app->Run(w, run));

  game::PauseMenu* pause = w.FindObjectOfType<game::PauseMenu>(true);
  ASSERT_NE(pause, nullptr);
  // The suite's windows share one display and take its focus from each
  // other, so this window may already be out of focus (and the bot may have
  // resumed from that): back in and out again is a loss the game hears
  // whatever the display did, and a real regain after it cannot undo it.
  w.SetFocused(true);
  w.SetFocused(false);
  run.maxFrames = 2;
  ASSERT_TRUE(win.app->Run(w, run));
  w.SetFocused(true);
  ASSERT_TRUE(pause->paused()) << "the panel is up after the focus loss";
  ASSERT_TRUE(pause->panel->activeInHierarchy());
  const double heldAt = w.time().time;
  const int hitPoints = SoldiersHitPoints(w);

  run.maxFrames = 600;
  run.stopWhen = [&] { return !pause->paused(); };
  ASSERT_TRUE(win.app->Run(w, run));
  EXPECT_FALSE(pause->paused()) << "the bot clicked Resume";
  EXPECT_FALSE(pause->panel->activeInHierarchy());
  EXPECT_EQ(w.time().time, heldAt) << "no game time passed behind the panel";
  EXPECT_EQ(SoldiersHitPoints(w), hitPoints) << "no hit landed behind the panel";

  run.maxFrames = 900;
  run.stopWhen = [&] { return SoldiersHitPoints(w) < hitPoints; };
  ASSERT_TRUE(win.app->Run(w, run));
  EXPECT_LT(SoldiersHitPoints(w), hitPoints) << "after Resume the bot fights on";
  EXPECT_FALSE(w.quitRequested());
}

}  // namespace
}  // namespace wyrm::test
