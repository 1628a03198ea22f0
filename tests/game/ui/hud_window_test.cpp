// The HUD drawn in a real window over the game scene (Xvfb in CI, SDL's
// offscreen driver with no display): the start, game, fail and success
// screens at 720x1280 and the start screen in a 1280x720 window. Each shot
// is written into the build tree (hud_*.png) and checked where the layout
// puts its parts.
#include <gtest/gtest.h>

#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "game/core/route_links.h"
#include "game/enemies/route.h"
#include "tests/game/ui/hud.h"
#include "tests/support/game_window.h"

namespace wyrm::test {
namespace {

using game::Skills;
using game::UIManager;

struct Window : GameWindow {
  using GameWindow::GameWindow;
  UIManager& ui() { return *UIManager::instance(*world); }
};

Color At(const Image& img, Vec2 screen) {
  return img.GetPixel(static_cast<int>(screen.x), img.height() - 1 - static_cast<int>(screen.y)).ToColor();
}

float Dist(Color a, Color b) { return glm::length(Vec3(a) - Vec3(b)); }

GameObject& Find(World& w, const char* path) {
  GameObject* o = w.Find(path);
  EXPECT_NE(o, nullptr) << path;
  return *o;
}

TEST(HudWindow, TheFourScreensAtPhoneSize) {
  Window win(720, 1280);
  ASSERT_TRUE(win.ok());
  World& w = *win.world;
  UIManager& ui = win.ui();

  // The loading screen fades out first.
  Image start = win.Shot("hud_start.png", 60);
  ASSERT_FALSE(start.empty());
  EXPECT_EQ(start.width(), 720);
  EXPECT_LT(Dist(At(start, ScreenCentre(ui.pill1->gameObject())), UIManager::kCurrentPillColor), 0.05f);
  EXPECT_LT(Dist(At(start, ScreenCentre(ui.pill3->gameObject())), UIManager::kPillColor), 0.05f);

  auto* lm = game::LevelManager::instance(w);
  for (Skills s : {Skills::Fire, Skills::Ice, Skills::Electric}) lm->AddToSkills(s);
  lm->ElementsComplete();
  ui.HideStartScreen();
  auto* dragon = game::Player::Instance(w);
  dragon->currentHitPoints = dragon->totalHitPoints * 7 / 10;
  for (auto call : {game::RouteUi::ShowGameScreen, game::RouteUi::UpdatePlayerHealth, game::RouteUi::FadeInHealthBar,
                    game::RouteUi::ShowSkillButtons, game::RouteUi::SetFirstSkillActive})
    game::RouteUiCall(w, call);
  Image play = win.Shot("hud_game.png", 30);
  ASSERT_FALSE(play.empty());
  Vec2 c[4];
  ui.healthFillImage->GetComponent<RectTransform>()->GetScreenCorners(c);
  const float midY = (c[0].y + c[2].y) * 0.5f, width = c[2].x - c[0].x;
  Color filled = At(play, Vec2(c[0].x + width * 0.4f, midY)), empty = At(play, Vec2(c[0].x + width * 0.9f, midY));
  EXPECT_GT(filled.g, 0.5f) << "the filled part is green";
  EXPECT_GT(filled.g, filled.r + 0.2f);
  EXPECT_LT(empty.g, filled.g - 0.2f) << "past 70 % the bar is empty";
  // Slot 0 is selected: its fire icon pops out and its glow shows below it.
  ui.skillButtons[0]->GetComponent<RectTransform>()->GetScreenCorners(c);
  int fiery = 0;
  for (float y = c[0].y; y < c[2].y; y += 2)
    for (float x = c[0].x; x < c[2].x; x += 2) {
      Color p = At(play, {x, y});
      fiery += p.r > 0.8f && p.g > 0.2f && p.g < 0.6f && p.b < 0.3f;
    }
  EXPECT_GT(fiery, 100) << "the flame icon's orange";

  lm->LevelFailed();
  Image fail = win.Shot("hud_fail.png", 3);
  ASSERT_FALSE(fail.empty());
  Color retry = At(fail, ScreenCentre(ui.retry->gameObject()) + Vec2(150, 0));
  EXPECT_GT(retry.r, 0.8f);
  EXPECT_LT(retry.b, 0.35f) << "the orange retry button";

  ui.OnLevelComplete();  // the level flow ignores a win after a loss
  Image won = win.Shot("hud_success.png", 3);
  ASSERT_FALSE(won.empty());
  Color next = At(won, ScreenCentre(ui.next->gameObject()) + Vec2(150, 0));
  EXPECT_GT(next.g, next.r + 0.2f) << "the green next button";
  for (const std::string& line : w.log().captured())
    EXPECT_EQ(line.find("error"), std::string::npos) << line;
}

// The success screen after a real win: the reward card mid-fill, then the
// leaderboard mid-climb, in a portrait phone window and a landscape one.
// The board, the panel and their parts stay inside the canvas and apart.
void SuccessShots(int width, int height, const std::string& name) {
  Window win(width, height);
  ASSERT_TRUE(win.ok());
  World& w = *win.world;
  win.Shot(name + "_start.png", 40);
  auto* lm = game::LevelManager::instance(w);
  lm->AddToSkills(Skills::Fire);
  lm->ElementsComplete();
  lm->LevelComplete();
  Image fill = win.Shot(name + "_fill.png", 15);  // a quarter second in
  ASSERT_FALSE(fill.empty());
  GameObject& card = Find(w, "UIManager/Safe/Success Screen/Panel/Reward Card/Card");
  const float part = card.GetComponent<UIImage>()->fillAmount;
  EXPECT_GT(part, 0.05f);
  EXPECT_LT(part, 0.5f) << "on its way to 50 %";
  Image climb = win.Shot(name + "_climb.png", 150);  // 2.5 s: the column slides
  ASSERT_FALSE(climb.empty());
  GameObject& board = Find(w, "UIManager/Safe/Success Screen/Leaderboard");
  ASSERT_TRUE(board.activeInHierarchy());
  auto* canvas = Find(w, "UIManager").GetComponent<Canvas>();
  const Vec2 lo = canvas->screenMin(), hi = canvas->screenMin() + canvas->screenSize();
  auto corners = [&](const char* path) {
    Vec2 c[4];
    Find(w, path).GetComponent<RectTransform>()->GetScreenCorners(c);
    EXPECT_GE(c[0].x, lo.x - 0.5f) << path;
    EXPECT_GE(c[0].y, lo.y - 0.5f) << path;
    EXPECT_LE(c[2].x, hi.x + 0.5f) << path;
    EXPECT_LE(c[2].y, hi.y + 0.5f) << path;
    return std::pair(c[0], c[2]);
  };
  auto [boardLo, boardHi] = corners("UIManager/Safe/Success Screen/Leaderboard");
  auto [panelLo, panelHi] = corners("UIManager/Safe/Success Screen/Panel");
  EXPECT_GT(boardLo.y, panelHi.y) << "the board above the panel";
  auto [rewardLo, rewardHi] = corners("UIManager/Safe/Success Screen/Panel/Reward Card");
  auto [collLo, collHi] = corners("UIManager/Safe/Success Screen/Panel/Collection Card");
  auto [nextLo, nextHi] = corners("UIManager/Safe/Success Screen/Panel/Next");
  EXPECT_GT(rewardLo.y, collHi.y);
  EXPECT_GT(collLo.y, nextHi.y);
  EXPECT_GT(panelHi.y, rewardHi.y);
  (void)nextLo, (void)boardHi, (void)panelLo, (void)rewardHi, (void)collLo;
  // The player's golden card, and the cards' light faces in the window.
  GameObject& player = Find(w, "UIManager/Safe/Success Screen/Leaderboard/Player Card");
  Color gold = At(climb, ScreenCentre(player) + Vec2(60, 0));
  EXPECT_GT(gold.r, 0.8f);
  EXPECT_LT(gold.b, 0.5f) << "the player's card";
  auto [windowLo, windowHi] = corners("UIManager/Safe/Success Screen/Leaderboard/Window");
  int light = 0, outside = 0;
  for (float y = windowLo.y + 2; y < windowHi.y - 2; y += 3) {
    Color p = At(climb, Vec2(windowLo.x + (windowHi.x - windowLo.x) * 0.9f, y));
    light += p.r > 0.85f && p.g > 0.85f && p.b > 0.8f;
  }
  // Above the window (the board's title band) no card face shows through.
  for (float y = windowHi.y + 2; y < boardHi.y - 4; y += 3) {
    Color p = At(climb, Vec2(windowLo.x + (windowHi.x - windowLo.x) * 0.9f, y));
    outside += p.r > 0.85f && p.g > 0.85f && p.b > 0.8f;
  }
  EXPECT_GT(light, 10) << "cards show in the window";
  EXPECT_EQ(outside, 0) << "cards sliding past the window are clipped";
  for (const std::string& line : w.log().captured())
    EXPECT_EQ(line.find("error"), std::string::npos) << line;
}

TEST(HudWindow, TheSuccessScreenWithTheRewardCardAndTheBoard) {
  SuccessShots(720, 1280, "success_portrait");
  SuccessShots(1280, 720, "success_landscape");
}

TEST(HudWindow, ALandscapeWindowKeepsThePortraitLayoutCentred) {
  Window win(1280, 720);
  ASSERT_TRUE(win.ok());
  World& w = *win.world;
  Image img = win.Shot("hud_landscape.png", 60);
  ASSERT_FALSE(img.empty());
  EXPECT_EQ(img.width(), 1280);
  auto* canvas = Find(w, "UIManager").GetComponent<Canvas>();
  EXPECT_NEAR(canvas->screenSize().x, 720 * canvas->maxAspect, 1.f) << "portrait, full height";
  EXPECT_NEAR(canvas->screenMin().x + canvas->screenSize().x * 0.5f, 640, 1.f) << "centred";
  GameObject& bar = Find(w, "UIManager/Safe/Start Screen/Level Bar");
  EXPECT_NEAR(ScreenCentre(bar).x, 640, 1.f);
  Vec2 c[4];
  bar.GetComponent<RectTransform>()->GetScreenCorners(c);
  EXPECT_LT(c[2].x - c[0].x, canvas->screenSize().x) << "the bar fits the portrait column";
  EXPECT_NEAR((c[2].x - c[0].x) / (c[2].y - c[0].y), 960.f / 270.f, 0.01f) << "not stretched";
  EXPECT_LT(Dist(At(img, ScreenCentre(win.ui().pill1->gameObject())), UIManager::kCurrentPillColor), 0.05f);
}

}  // namespace
}  // namespace wyrm::test
