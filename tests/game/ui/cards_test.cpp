/*
 * Runs the two reward card behaviours, CardsManager and CardsManager2, in a small scene and checks
 * the fill, the texts, the sounds and the rewards they give. A test sets up a Counters, builds a
 * Card on it and lets frames pass. The Card answers the behaviour's progression questions from
 * that Counters and counts rewards back into it, so the Counters must outlive the Card. Audio has
 * no output here: sounds are counted, not heard. What CardsManager2 remembers between showings is
 * kept in a temporary data directory.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/platform/preferences.h"
#include "engine/platform/services.h"
#include "engine/scene/world.h"
#include "engine/ui/graphic.h"
#include "engine/ui/paint.h"
#include "engine/ui/sprite_atlas.h"
#include "engine/ui/ui_system.h"
#include "engine/audio/audio.h"
#include "game/core/progression_links.h"
#include "game/core/sounds.h"
#include "game/ui/cards_manager.h"
#include "game/ui/register_ui.h"
#include "tests/support/test_world.h"

namespace wyrm::game {
namespace {

// Two different functions, told apart only by the case of one letter, not one call repeated.
void Types(TypeRegistry& r) {
  RegisterUITypes(r);
  RegisterUiTypes(r);
}

Result<std::shared_ptr<const SpriteAtlas>> TestCards() {
  SpriteAtlasBuilder b("rewards");
  for (int i = 0; i < 16; ++i) b.Add("card" + std::to_string(i), 8, 8).Fill(Color32{255, 255, 255, 255});
  return b.Build();
}

// Counters the test sets, and the rewards the card hands out.
struct Counters {
  // The card's reward index is eggs plus elements, so the defaults put it at index 2.
  int display = 0, eggs = 1, elements = 1, sprite = 0;
  int abilityRewards = 0, eggRewards = 0;
};

class Card {
 public:
  Card(const std::string& behaviour, const std::string& fields, Counters& c, const std::filesystem::path& data = {})
      : tw(Types, test::AssetsDir()) {
    UISystem::Install(*tw);
    AudioDesc audio;
    audio.output = AudioOutput::None;
    InstallAudio(*tw, audio);
    Sounds::Install(*tw);
    SpriteAtlases::Install(*tw).AddGenerator("rewards", TestCards);
    // Platform services are installed only for a test that names a directory, the one that needs
    // preferences to outlast a world.
    if (!data.empty()) {
      PlatformOptions po;
      po.dataDir = data;
      EXPECT_TRUE(InstallPlatformServices(*tw, po).ok());
    }
    // The links are set before Build, so they are in place when the behaviours first ask. They
    // read `c` at each call, not a copy of it.
    ProgressionLinks& p = Progression(*tw);
    p.levelNumberToDisplay = [&c](World&) { return c.display; };
    p.eggsUnlocked = [&c](World&) { return c.eggs; };
    p.elementsUnlocked = [&c](World&) { return c.elements; };
    p.spriteUnlockProgression = [&c](World&) { return c.sprite; };
    // Handing out a reward also raises the unlocked count, so the reward index moves on by one,
    // from 2 to 3 by default.
    p.rewardAbility = [&c](World&) { ++c.abilityRewards, ++c.elements; };
    p.rewardEgg = [&c](World&) { ++c.eggRewards, ++c.eggs; };
    // `fields` is pasted between the braces of the behaviour's JSON object, so it must be a bare
    // list of members. The card image starts empty, so a fill seen later was put there by the
    // behaviour.
    std::string scene = R"({"objects": [{"name": "Screen", "behaviours": [{"type": "Canvas"}], "children": [
      {"name": "Card", "behaviours": [{"type": "RectTransform"}, {"type": "UIImage", "fields": {"type": 2, "fillMethod": 0, "fillAmount": 0}}]},
      {"name": "Background", "behaviours": [{"type": "RectTransform"}, {"type": "UIImage"}]},
      {"name": "Next", "behaviours": [{"type": "RectTransform"}, {"type": "UIText"}]},
      {"name": "Percent", "behaviours": [{"type": "RectTransform"}, {"type": "UIText"}]},
      {"name": "Rewards", "behaviours": [{"type": ")" + behaviour + R"(", "fields": {)" + fields + R"(}}]}]}]})";
    auto desc = tw->templates().ParseScene(scene, "cards.json");
    // EXPECT and not ASSERT, whose `return` does not compile in a constructor.
    EXPECT_TRUE(desc.ok()) << desc.error();
    auto built = tw->Build(desc.value().roots, nullptr, tw->scenes().activeSceneId());
    EXPECT_TRUE(built.ok()) << built.error();
  }
  float fill() { return tw->Find("Screen/Card")->GetComponent<UIImage>()->fillAmount; }
  std::string next() { return tw->Find("Screen/Next")->GetComponent<UIText>()->text; }
  std::string percent() { return tw->Find("Screen/Percent")->GetComponent<UIText>()->text; }
  int playing(Sfx s) {
    Sounds& sounds = Sounds::Of(*tw);
    return sounds.audio()->CountPlaying(sounds.clip(s));
  }

  test::TestWorld tw;
};

const std::string kRefs =
    R"("activeCard": "Screen/Card", "nextAbilityText": "Screen/Next", "percentText": "Screen/Percent")";
// The arrays run in parallel by reward index: entry 2 is due at level 4, is an ability and is
// called "Ice". kRefs has to stay above, as constants in a file are built in the order they are
// defined.
const std::string kCards =
    kRefs + R"(, "cards": ["rewards/card0", "rewards/card1", "rewards/card2", "rewards/card3", "rewards/card4"],
    "rewardIndex": [0, 1, 4, 8, 30], "isAbility": [0, 0, 1, 0, 1],
    "rewardStrings": ["-", "-", "Ice", "Moss Egg", "Acid"])";

struct ProgressCase {
  int display;
  float fillFrom, fillTo;
  std::string next, percent;
  int abilityRewards;
};

class Progress : public testing::TestWithParam<ProgressCase> {};

// Index 2 lies between the reward levels 1 and 4, so level 3 fills to (3 - 1) / (4 - 1) = 2/3,
// starting from the 1/3 of the level before. Only the row whose level equals 4 gets the ability.
TEST_P(Progress, FillsTowardsTheNextRewardAndHandsItOutAtItsLevel) {
  const ProgressCase& p = GetParam();
  Counters c;
  c.display = p.display;
  Card card("CardsManager", kCards, c);
  card.tw.Frames(1);
  EXPECT_EQ(card.next(), p.next);
  EXPECT_EQ(card.percent(), p.percent);
  EXPECT_EQ(c.abilityRewards, p.abilityRewards);
  EXPECT_EQ(c.eggRewards, 0);
  EXPECT_EQ(card.playing(Sfx::RewardFill), 1) << "the fill's sound";
  EXPECT_EQ(card.playing(Sfx::Chime), p.abilityRewards) << "a reward's chime";
  // The fill has already started to move after one frame, hence the wide tolerance.
  if (p.abilityRewards == 0) {
    EXPECT_NEAR(card.fill(), p.fillFrom, 0.05f);
  }
  card.tw.Seconds(0.6f);
  EXPECT_NEAR(card.fill(), p.fillTo, 1e-5f);
  EXPECT_EQ(c.eggs + c.elements, 2 + p.abilityRewards);
}

INSTANTIATE_TEST_SUITE_P(
    CardsManager, Progress,
    // The percentage is the float product written with seven significant digits.
    testing::Values(ProgressCase{2, 0, 1.f / 3, "Next: Ice", "33.33334%", 0},
                    ProgressCase{3, 1.f / 3, 2.f / 3, "Next: Ice", "66.66667%", 0},
                    ProgressCase{4, 2.f / 3, 1, "Rewarded: Ice", "100%", 1},
                    // Passed without the card running at equality: over 100%, no reward.
                    ProgressCase{5, 1, 4.f / 3, "Next: Ice", "133.3333%", 0}));

// Neither level equals the 8 that index 3 waits for, so no reward is due in either pass.
TEST(CardsManager, ShowsUpToDisplay26AndHidesFrom27) {
  for (int d : {26, 27}) {
    Counters c;
    c.display = d;
    c.eggs = 2, c.elements = 1;  // reward index 3: next at 8, previous 4
    Card card("CardsManager", kCards, c);
    card.tw.Frames(2);
    EXPECT_EQ(card.tw->Find("Screen/Rewards")->activeSelf(), d == 26) << d;
    EXPECT_EQ(c.abilityRewards + c.eggRewards, 0) << d;
  }
}

TEST(CardsManager, AnIndexPastTheArraysHidesTheCardAndGivesNothing) {
  Counters c;
  // Level 20 is below the 27 that hides the card by itself, so it is the index that hides it here.
  c.display = 20;
  c.eggs = 4, c.elements = 3;  // index 7; the arrays stop at 4
  Card card("CardsManager", kCards, c);
  card.tw.Frames(2);
  EXPECT_FALSE(card.tw->Find("Screen/Rewards")->activeSelf());
  EXPECT_EQ(c.abilityRewards + c.eggRewards, 0);
  auto* cm = card.tw->Find("Screen/Rewards")->GetComponent<CardsManager>();
  // 30 >= 27 at index 4, so indices up to 4 are needed and present.
  EXPECT_TRUE(cm->CheckArrays().ok()) << cm->CheckArrays().error();
  // Index 4 is left without a string, and the message names the array and its length.
  cm->rewardStrings.pop_back();
  EXPECT_NE(cm->CheckArrays().error().find("\"rewardStrings\" has 4 entries"), std::string::npos);
  // No entry reaches 27 any more, and this is reported although "rewardStrings" is still short.
  cm->rewardIndex = {0, 1, 4, 8};
  EXPECT_NE(cm->CheckArrays().error().find("\"rewardIndex\""), std::string::npos);
}

const std::string kCards2 = kRefs + R"(, "background": "Screen/Background",
    "abilityCards": ["rewards/card0", "rewards/card1", "rewards/card2", "rewards/card3", "rewards/card4",
    "rewards/card5", "rewards/card6", "rewards/card7", "rewards/card8", "rewards/card9", "rewards/card10",
    "rewards/card11", "rewards/card12"])";

// Both worlds read the same counter, 0. The first stores it as LastIndex, and the second finds it
// there and shows the card as rewarded. The scopes close the first world before the second opens
// the directory.
TEST(CardsManager2, FirstShowingIsHalfThenRewardedWithTheSameCounter) {
  auto dir = std::filesystem::temp_directory_path() / "wyrm-cards2-test";
  // A LastIndex left by a run that stopped early would make the first showing the rewarded one.
  std::filesystem::remove_all(dir);
  Counters c;
  {
    Card card("CardsManager2", kCards2, c, dir);
    card.tw.Frames(1);
    EXPECT_EQ(card.percent(), "50%");
    EXPECT_EQ(card.next(), "Next Reward: Egg");
    card.tw.Seconds(0.6f);
    EXPECT_NEAR(card.fill(), 0.5f, 1e-5f);
    // The fallback of -1 tells a stored 0 from a missing key.
    EXPECT_EQ(card.tw->FindService<Preferences>()->GetInt("LastIndex", -1), 0);
  }
  {
    Card card("CardsManager2", kCards2, c, dir);
    card.tw.Frames(1);
    EXPECT_EQ(card.percent(), "Rewarded");
    card.tw.Seconds(0.6f);
    EXPECT_NEAR(card.fill(), 1.f, 1e-5f);
  }
  std::filesystem::remove_all(dir);
}

TEST(CardsManager2, PastTheLastCardShowsNothing) {
  Counters c;
  // The cards run from 0 to 12, so 13 is the first counter without one.
  c.sprite = 13;
  Card card("CardsManager2", kCards2, c);
  card.tw.Frames(1);
  EXPECT_EQ(card.percent(), "");
  EXPECT_EQ(card.next(), "");
  EXPECT_FALSE(card.tw->Find("Screen/Card")->GetComponent<UIImage>()->enabled());
  EXPECT_FALSE(card.tw->Find("Screen/Background")->GetComponent<UIImage>()->enabled());
  EXPECT_FALSE(card.tw->Find("Screen/Next")->GetComponent<UIText>()->enabled());
}

}  // namespace
}  // namespace wyrm::game
