// Three won levels through the real game scene: the success screen's reward
// card fills and hands out the egg at its level, the leaderboard climbs past
// one card more for each longer route, the next button goes on, the board
// comes back from the save system, and the new egg is in the next gallery.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/platform/save_system.h"
#include "engine/scene/record_text.h"
#include "engine/ui/button.h"
#include "engine/ui/graphic.h"
#include "game/flow/game_manager.h"
#include "game/flow/level_manager.h"
#include "game/leaderboard/leaderboard.h"
#include "game/selection/egg_model.h"
#include "game/ui/ui_manager.h"
#include "tests/game/flow/game_fixture.h"

namespace wyrm::test {
namespace {

constexpr int kGameScene = 1;
constexpr const char* kCard = "UIManager/Safe/Success Screen/Panel/Reward Card";
constexpr const char* kCollection = "UIManager/Safe/Success Screen/Panel/Collection Card";

// What one won level should leave behind: the reward card's texts, the board from the bottom up,
// the player's label, and the unlock counts after the win.
struct Won {
  int waypoints;
  std::string next, percent, collected;
  std::vector<int> board;
  std::string player;
  int eggs, elements;
};

std::string Text(World& w, const std::string& path) {
  GameObject* o = w.Find(path);
  // A missing object yields its path as the text, so a failed comparison shows which one was not
  // found.
  return o ? o->GetComponent<UIText>()->text : "<no " + path + ">";
}

std::vector<int> Numbers(const std::vector<game::Card>& cards) {
  std::vector<int> out;
  for (const game::Card& c : cards) out.push_back(c.number);
  return out;
}

TEST(Success, ThreeWonLevelsFillTheCardClimbTheBoardAndUnlockTheEgg) {
  // Routes of 3, 4 and 5 waypoints pass 1, 2 and 3 cards, and each climb starts from the previous
  // board. In level 2 the player leaves #14995 and passes 14994 and 14993, which become 14995 and
  // 14994, and ends at #14993.
  const Won levels[] = {
      {3, "Next: Moss Egg", "50%", "50%", {15000, 14999, 14998, 14996, 14994, 14993, 14992, 14991}, "#14995", 1, 1},
      {4, "Rewarded: Moss Egg", "100%", "Rewarded", {14999, 14997, 14995, 14994, 14992, 14991, 14990, 14989},
       "#14993", 2, 1},
      {5, "Next: Acid", "50%", "Rewarded", {14995, 14993, 14992, 14991, 14989, 14988, 14987, 14986}, "#14990", 2, 1},
  };
  Game g;
  g.Load(kGameScene);
  World& w = g.world();
  for (int level = 0; level < 3; ++level) {
    const Won& want = levels[level];
    SCOPED_TRACE(testing::Message() << "level " << level + 1);
    std::vector<game::EggModel*> eggs;
    w.FindObjectsOfType(eggs, true);
    // The gallery is filled when the scene loads, so the egg won in level 2 is offered only in
    // level 3.
    EXPECT_EQ(static_cast<int>(eggs.size()), level < 2 ? 1 : 2) << "the egg gallery offers what is unlocked";
    g.tw.Seconds(1.2f);  // the route is known
    game::LevelManager& lm = *game::LevelManager::instance(w);
    ASSERT_EQ(static_cast<int>(lm.currentLevel->waypoints.size()), want.waypoints);
    // These three calls win the level without playing it: a skill is chosen, the element choice
    // closes, then the level ends.
    lm.AddToSkills(game::Skills::Fire);
    lm.ElementsComplete();
    lm.LevelComplete();
    g.tw.Seconds(0.6f);  // the card's fill
    EXPECT_EQ(Text(w, std::string(kCard) + "/Next"), want.next);
    EXPECT_EQ(Text(w, std::string(kCard) + "/Percent"), want.percent);
    // A reward takes two levels, so the card is half full after the first, full after the second,
    // and half full again for the next reward.
    EXPECT_FLOAT_EQ(w.Find(std::string(kCard) + "/Card")->GetComponent<UIImage>()->fillAmount,
                    want.percent == "100%" ? 1.f : 0.5f);
    EXPECT_EQ(Text(w, std::string(kCollection) + "/Percent"), want.collected);
    game::GameManager& gm = *game::GameManager::instance(w);
    EXPECT_EQ(gm.eggsUnlocked, want.eggs);
    EXPECT_EQ(gm.elementsUnlocked, want.elements);

    // Passing true includes inactive objects, so a hidden board is still found and the activeSelf
    // check below can report it.
    game::Leaderboard* board = w.FindObjectOfType<game::Leaderboard>(true);
    ASSERT_NE(board, nullptr);
    EXPECT_TRUE(board->gameObject().activeSelf()) << "shown while it climbs";
    // Long enough for the longest climb here, past three cards, to finish and hide the board.
    g.tw.Seconds(6.f);
    EXPECT_FALSE(board->gameObject().activeSelf()) << "hidden when the climb is over";
    EXPECT_EQ(Numbers(board->cards), want.board);
    EXPECT_EQ(board->playerRank(), want.player);

    game::UIManager& ui = *game::UIManager::instance(w);
    ASSERT_TRUE(ui.next->gameObject().activeInHierarchy());
    ui.next->Click();
    // The click replaces the scene, so the objects fetched above belong to the old one. The next
    // pass looks them up again.
    ASSERT_TRUE(g.FramesUntilLoaded());
    // What the next scene's board starts from.
    auto saved = w.FindService<SaveSystem>()->StoredText(game::Leaderboard::kSaveKey);
    ASSERT_TRUE(saved.ok() && saved.value().has_value());
    game::SavedCards back;
    ASSERT_TRUE(ReadRecord(*saved.value(), back, "saved").ok());
    // Each level's result must reach storage before the next scene loads, or the following climb
    // would start from an older board.
    EXPECT_EQ(Numbers(back.cardsJSON), want.board);
  }
  EXPECT_EQ(g.prefs().GetInt("EggsUnlocked"), 2);
  // Exactly one line for three levels: the half-filled cards of levels 1 and 3 must not hand
  // anything out.
  EXPECT_EQ(w.log().CountCaptured("CardsManager: level 2 rewards the egg \"Moss Egg\" (eggs 2, elements 1)"), 1);
}

}  // namespace
}  // namespace wyrm::test
