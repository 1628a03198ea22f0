// The HUD's buttons pressed through the real pointer path: input events,
// the UI's ray cast and the buttons' scene bindings, at a 720x1280 screen.
#include "game/core/route_links.h"
#include "game/enemies/route.h"
#include "tests/game/ui/hud.h"

namespace wyrm::test {
namespace {

using game::Skills;

TEST(HudPointer, RetryAfterALossReloadsTheSameLevel) {
  Pointer h(3);
  h.Screen();
  h.Pick({Skills::Fire});
  h.lm().LevelFailed();
  // Lays out the button that has just appeared, before Click reads its corners.
  h.tw.Frames(1);
  // A retry keeps the level index, so only a changed scene id proves the reload.
  const uint32_t scene = h.world().scenes().activeSceneId();
  h.Click(h.ui().retry->gameObject());
  ASSERT_TRUE(h.FramesUntilLoaded()) << "the retry button reloads the scene";
  EXPECT_NE(h.world().scenes().activeSceneId(), scene);
  // `lm()` and `ui()` look their instance up at each call, so they now give the reloaded scene's
  // objects. A reference kept from before the click would not.
  EXPECT_EQ(h.lm().buildIndex(), 3) << "the same level";
  EXPECT_TRUE(h.ui().startScreen->activeSelf()) << "a fresh HUD";
  EXPECT_EQ(h.ui().levelNo->text, "4");
}

TEST(HudPointer, NextAfterAWinLoadsTheNextLevel) {
  Pointer h;
  h.Screen();
  h.Pick({Skills::Ice});
  h.lm().LevelComplete();
  h.tw.Frames(1);
  {
    // A press beside the button does nothing.
    GameObject& next = h.ui().next->gameObject();
    // The press lands 200 pixels off the centre, and the three frames after it give a wrongly
    // started reload time to show.
    h.input().Push(InputEvent::Warp(ScreenCentre(next) + Vec2(0, 200)));
    h.Press();
    h.tw.Frames(1);
    h.Release();
    h.tw.Frames(3);
    EXPECT_TRUE(h.lm().gameState) << "no reload";
  }
  h.Click(h.ui().next->gameObject());
  ASSERT_TRUE(h.FramesUntilLoaded());
  EXPECT_EQ(h.lm().buildIndex(), 1) << "the next level";
  EXPECT_EQ(h.ui().levelNo->text, "2");
}

TEST(HudPointer, APressOnASkillButtonChangesTheBreath) {
  Pointer h;
  h.Screen();
  h.Pick({Skills::Fire, Skills::Ice});
  // The skill buttons wake with the game screen, so it must be up before the pointer can hit them.
  game::RouteUiCall(h.world(), game::RouteUi::ShowGameScreen);
  h.tw.Frames(1);
  EXPECT_EQ(h.dragon().activeSkill, Skills::Fire);
  GameObject& ice = h.ui().skillButtons[1]->gameObject();
  // The pointer only rests on the button here; nothing is pressed yet.
  h.input().Push(InputEvent::Warp(ScreenCentre(ice)));
  h.tw.Frames(1);
  EXPECT_TRUE(h.dragon().CheckIfOnUI()) << "a hold on the button does not breathe";
  h.Click(ice);
  EXPECT_EQ(h.dragon().activeSkill, Skills::Ice);
  // Slot 1 pops out to the left, hence the minus.
  EXPECT_EQ(h.button(1).offset(), Vec2(-game::SkillButton::kShift, 0));
  h.Click(h.ui().skillButtons[0]->gameObject());
  EXPECT_EQ(h.dragon().activeSkill, Skills::Fire);
  EXPECT_EQ(h.button(1).offset(), Vec2(0)) << "sent back";
}

}  // namespace
}  // namespace wyrm::test
