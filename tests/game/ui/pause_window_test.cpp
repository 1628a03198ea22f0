// The pause button and panel drawn over the game scene at phone size; the
// shots (pause_button.png, pause_panel.png) are written into the build tree.
#include "engine/ui/slider.h"
#include "game/core/route_links.h"
#include "game/ui/pause_menu.h"
#include "tests/game/ui/hud.h"
#include "tests/support/game_window.h"

namespace wyrm::test {
namespace {

using game::PauseMenu;
using game::Skills;

TEST(PauseWindow, TheButtonInTheCornerAndThePanelOverTheGame) {
  GameWindow win(720, 1280);
  ASSERT_TRUE(win.ok());
  World& w = *win.world;
  win.Shot("pause_start.png", 40);
  auto* lm = game::LevelManager::instance(w);
  for (Skills s : {Skills::Fire, Skills::Ice}) lm->AddToSkills(s);
  lm->ElementsComplete();
  for (auto call : {game::RouteUi::ShowGameScreen, game::RouteUi::UpdatePlayerHealth, game::RouteUi::FadeInHealthBar,
                    game::RouteUi::ShowSkillButtons, game::RouteUi::SetFirstSkillActive})
    game::RouteUiCall(w, call);
  Image play = win.Shot("pause_button.png", 20);
  ASSERT_FALSE(play.empty());
  auto* menu = w.FindObjectOfType<PauseMenu>();
  ASSERT_NE(menu, nullptr);
  GameObject& button = *menu->pauseButton;
  ASSERT_TRUE(button.activeInHierarchy()) << "the game screen shows the pause button";
  const Vec2 centre = ScreenCentre(button);
  // The limits are x above 540 and y above 1088. Screen y grows upwards, so a large y is near the
  // top.
  EXPECT_GT(centre.x, 720 * 0.75f) << "in the top right corner, away from the aim";
  EXPECT_GT(centre.y, 1280 * 0.85f);
  // Sampled 8 pixels right of the centre to land on a bar and not in the gap between the two. Blue
  // is checked along with red because yellow or orange would pass on red alone.
  Color bar = PixelAt(play, centre + Vec2(8, 0));
  EXPECT_GT(bar.r, 0.9f) << "a white bar of the pause glyph";
  EXPECT_GT(bar.b, 0.9f);

  menu->Pause();
  Image paused = win.Shot("pause_panel.png", 3);
  ASSERT_FALSE(paused.empty());
  EXPECT_FALSE(button.activeInHierarchy());
  GameObject& resume = *w.Find("Pause/Safe/Panel/Card/Resume");
  // Sampled 120 pixels to the side of the centre. White and grey have equal channels, so asking
  // green to lead red by 0.2 rejects them.
  Color green = PixelAt(paused, ScreenCentre(resume) + Vec2(120, 0));
  EXPECT_GT(green.g, green.r + 0.2f) << "the green resume button";
  Color knob = PixelAt(paused, ScreenCentre(menu->aimSlider->handleRect->gameObject()));
  // The three channels add up to 3 at most, so 2.7 asks for an average above 0.9, close to pure
  // white.
  EXPECT_GT(knob.r + knob.g + knob.b, 2.7f) << "the white knob in the middle of its track";
  for (const std::string& line : w.log().captured())
    EXPECT_EQ(line.find("error"), std::string::npos) << line;
}

}  // namespace
}  // namespace wyrm::test
