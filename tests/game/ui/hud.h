// The real game scene with its HUD, and the helpers the HUD tests share.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>

#include "engine/input/input.h"
#include "engine/scene/game_object.h"
#include "engine/ui/button.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "game/dragon/player.h"
#include "game/flow/level_manager.h"
#include "game/ui/skill_button.h"
#include "game/ui/ui_manager.h"
#include "tests/game/flow/game_fixture.h"

namespace wyrm::test {

constexpr int kGameScene = 1;

struct Hud : Game {
  /// The game scene loaded with `levelsWon` levels behind the player.
  explicit Hud(int levelsWon = 0) {
    if (levelsWon) {
      EXPECT_TRUE(prefs().SetInt("levelNumberToDisplay", levelsWon));
      EXPECT_TRUE(prefs().SetInt("levelNumberToBuildLevel", levelsWon < 15 ? levelsWon : 8));
    }
    Load(kGameScene);
  }
  game::UIManager& ui() { return *game::UIManager::instance(world()); }
  game::LevelManager& lm() { return *game::LevelManager::instance(world()); }
  game::Player& dragon() { return *game::Player::Instance(world()); }
  game::SkillButton& button(int slot) { return *ui().skillButtons[static_cast<size_t>(slot)]; }

  /// The element phase ends with these skills picked.
  void Pick(std::initializer_list<game::Skills> skills) {
    for (game::Skills s : skills) lm().AddToSkills(s);
    lm().ElementsComplete();
  }
};

/// The centre of an object's rectangle on screen.
inline Vec2 ScreenCentre(GameObject& o) {
  Vec2 c[4];
  o.GetComponent<RectTransform>()->GetScreenCorners(c);
  return (c[0] + c[2]) * 0.5f;
}

/// The HUD pressed through the real pointer path at a 720x1280 screen.
struct Pointer : Hud {
  using Hud::Hud;
  void Screen() {
    input().Push(InputEvent::Screen(Vec2(720, 1280)));
    tw.Frames(1);
  }
  /// A press and release over `o`, a frame each.
  void Click(GameObject& o) {
    input().Push(InputEvent::Warp(ScreenCentre(o)));
    Press();
    tw.Frames(1);
    Release();
    tw.Frames(1);
  }
};

}  // namespace wyrm::test
