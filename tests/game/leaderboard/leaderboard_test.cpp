/*
 * Runs the leaderboard template in a headless world and checks its cards, labels, saves and
 * climbs. The Board fixture gives each instance an empty save directory and writes any saved list
 * there before building the template, so start-up can find it. A test may then set initialNo,
 * activates the root with Show and starts a climb with MainAction, stepping frames until the root
 * goes inactive. Card lists run from the bottom of the column up: numbers fall along the list
 * while places rise, and the gap after the fourth card is the player's.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "engine/audio/audio.h"
#include "engine/audio/audio_source.h"
#include "engine/platform/save_system.h"
#include "engine/platform/services.h"
#include "engine/platform/store.h"
#include "engine/platform/task_pool.h"
#include "engine/scene/record_text.h"
#include "engine/scene/world.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/ui_system.h"
#include "game/core/sounds.h"
#include "game/leaderboard/climb_starter.h"
#include "game/leaderboard/leaderboard.h"
#include "game/leaderboard/register_leaderboard.h"
#include "tests/support/test_world.h"

namespace wyrm::game {
namespace {

void Types(TypeRegistry& r) {
  RegisterUITypes(r);
  RegisterAudioTypes(r);
  RegisterLeaderboardTypes(r);
}

// The seed does not change within a run, so boards with the same name share one path. Clearing it
// first is what lets a loop build "climb-cut" five times without one board loading the previous
// one's save.
std::filesystem::path FreshDir(const std::string& name) {
  auto dir = std::filesystem::temp_directory_path() /
             ("wyrm-leaderboard-" + name + "-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

// The leaderboard template in a headless World with a store in its own dir.
class Board {
 public:
  explicit Board(const std::string& name, const std::string& savedText = {})
      : dir(FreshDir(name)), tw(Types, test::AssetsDir()) {
    UISystem::Install(*tw);
    PlatformOptions po;
    po.dataDir = dir;
    // The tests wait for worker results by counting frames, so tasks must advance with the frames
    // and not at their own pace.
    po.lockstepTasks = true;
    Status s = InstallPlatformServices(*tw, po);
    EXPECT_TRUE(s.ok()) << s.error();
    if (!savedText.empty()) {
      const std::pair<std::string, std::string> row{Leaderboard::kSaveKey, savedText};
      // The row has to be stored before the board starts up, since start-up decides between
      // loading a list and generating one.
      EXPECT_TRUE(tw->FindService<Store>()->WriteSaves("default", std::span(&row, 1)).ok());
    }
    // The board as the HUD places it: under a canvas.
    auto desc = tw->templates().ParseScene(
        R"({"objects": [{"name": "Screen", "behaviours": [{"type": "Canvas"}],
            "children": [{"template": "templates/leaderboard/leaderboard.json"}]}]})",
        "board.json");
    EXPECT_TRUE(desc.ok()) << desc.error();
    auto built = tw->Build(desc.value().roots, nullptr, tw->scenes().activeSceneId());
    EXPECT_TRUE(built.ok()) << built.error();
    root = tw->Find("Screen/Leaderboard");
    board = root->GetComponent<Leaderboard>();
  }
  // Members are destroyed only after this body ends, so the world is reset by hand first.
  // Otherwise its services would still be alive, with their directory already deleted.
  ~Board() {
    tw.world.reset();
    std::filesystem::remove_all(dir);
  }
  /// Activates the board and runs its start-up.
  void Show() {
    root->SetActive(true);
    tw.Frames(2);
  }
  /// Offsets of the cards above the holder's bottom edge.
  std::vector<float> Places() const {
    std::vector<float> out;
    // A card at CardPos(0) reads as kPlace. A fresh board gives 55, 110, 165, 220, then 330 and
    // up: 275 is the player's place. After a climb a card can sit one step lower, at 0.
    for (const Card& c : board->cards) out.push_back(c.position.y - board->CardPos(0).y + Leaderboard::kPlace);
    return out;
  }
  std::vector<int> Numbers() const {
    std::vector<int> out;
    for (const Card& c : board->cards) out.push_back(c.number);
    return out;
  }
  std::string PlayerRank() const {
    return tw.world->Find("Screen/Leaderboard/Player Card")->GetComponentInChildren<UIText>(true)->text;
  }
  // Text 0 of a card is its number with a leading "#", text 1 its name. The search passes true
  // because labels are also read after a climb, when the root is inactive. A missing text throws
  // from at() and fails the test.
  std::string Label(const Card& c, int which) const {
    std::vector<UIText*> texts;
    c.cardObject->GetComponentsInChildren(texts, true);
    return texts.at(static_cast<size_t>(which))->text;
  }
  // A finished climb deactivates the root, which ends the loop early. The limit of 720 frames
  // keeps a stuck climb from hanging the test; the caller's check of activeSelf then reports it.
  void RunClimb(int k) {
    board->MainAction(k);
    for (int i = 0; i < 60 * 12 && root->activeSelf(); ++i) tw.Frames(1);
  }

  std::filesystem::path dir;
  test::TestWorld tw;
  GameObject* root = nullptr;
  Leaderboard* board = nullptr;
};

// Builds a saved list whose numbers fall by one per card down to topNumber on the last. With 12
// and 500 the first card gets 500 + 12 - 1 - 0 = 511 and the twelfth 500. No number is left out
// for the player.
std::string SavedText(int count, int topNumber) {
  SavedCards saved;
  for (int i = 0; i < count; ++i) {
    Card c;
    c.id = i;
    c.region = static_cast<REGION>(i % 4);
    c.number = topNumber + count - 1 - i;
    c.name = "Saved" + std::to_string(i);
    c.position = Vec3(0, 100.f + i, 0);
    c.spriteIndex = i % 8;
    saved.cardsJSON.push_back(c);
  }
  return WriteRecord(saved);
}

TEST(Leaderboard, FirstRunGeneratesEightCardsAroundThePlayersPlace) {
  Board b("first");
  // Numbers count down from here: 100 to 97 for the four cards below the player, 96 skipped for
  // the player's place, then 95 to 92 above.
  b.board->initialNo = 101;
  b.Show();
  EXPECT_EQ(b.Numbers(), (std::vector<int>{100, 99, 98, 97, 95, 94, 93, 92}));
  EXPECT_EQ(b.Places(), (std::vector<float>{55, 110, 165, 220, 330, 385, 440, 495}));
  // On a fresh board the player's label does not follow initialNo: the skipped number is 96, yet
  // the label reads #14996.
  EXPECT_EQ(b.PlayerRank(), "#14996");
  // The top card's number, so the first climb's cards continue the column.
  EXPECT_EQ(b.board->initialNo, 92);
  EXPECT_TRUE(b.board->loaded);
  for (const Card& c : b.board->cards) {
    ASSERT_TRUE(c.cardObject);
    EXPECT_EQ(b.Label(c, 0), "#" + std::to_string(c.number));
    EXPECT_EQ(b.Label(c, 1), c.name);
    // Main-thread Hindu names are two picks; the other regions' one.
    EXPECT_EQ(std::count(c.name.begin(), c.name.end(), ' '), c.region == REGION::Hindu ? 1 : 0) << c.name;
    // The sprite and its index must agree, because a loaded board finds the flag again from region
    // and spriteIndex.
    EXPECT_EQ(b.board->Flags(c.region).at(static_cast<size_t>(c.spriteIndex)), c.sprite);
  }
}

TEST(Leaderboard, ASavedListIsTrimmedToEightAndShowsItsSavedFlags) {
  Board b("saved", SavedText(12, 500));
  b.Show();
  ASSERT_EQ(b.board->cards.size(), 8u);
  // Trimming keeps the front of the list, so of 511 down to 500 the last four, 503 to 500, are
  // dropped.
  EXPECT_EQ(b.Numbers(), (std::vector<int>{511, 510, 509, 508, 507, 506, 505, 504}));
  // The fourth card is 508, giving 507. The fifth card shows 507 as well, since SavedText leaves
  // no gap.
  EXPECT_EQ(b.PlayerRank(), "#507");  // one less than the fourth card
  EXPECT_EQ(b.board->initialNo, 504);
  for (const Card& c : b.board->cards) {
    std::vector<UIImage*> images;
    c.cardObject->GetComponentsInChildren(images, true);
    ASSERT_GE(images.size(), 4u);
    // The flag is the fourth image found under a card, so reordering the images in the card
    // template breaks this index.
    EXPECT_EQ(images[3]->sprite(), b.board->Flags(c.region).at(static_cast<size_t>(c.spriteIndex)));
    // A card's position is local to the board's root, so it has to pass through the root's
    // transform before it can be compared with a world height.
    EXPECT_EQ(c.cardObject->transform().position().y,
              b.root->transform().TransformPoint(c.position).y);
  }
  // The save writes what is shown, in the record's key order.
  std::string text = b.board->OnSave();
  SavedCards back;
  ASSERT_TRUE(ReadRecord(text, back, "test").ok());
  ASSERT_EQ(back.cardsJSON.size(), 8u);
  EXPECT_EQ(back.cardsJSON[7].name, "Saved7");
  size_t at = 0;
  // The quotes are part of each key, so "sprite" cannot match the start of "spriteIndex".
  for (const char* key : {"\"id\"", "\"region\"", "\"number\"", "\"name\"", "\"position\"", "\"sprite\"",
                          "\"spriteIndex\"", "\"cardObject\""}) {
    size_t next = text.find(key, at);
    ASSERT_NE(next, std::string::npos) << key;
    at = next;
  }
  EXPECT_TRUE(b.board->OnSaveCondition());
}

// The saved text is well-formed JSON, but "number" holds a word where the record has an integer,
// so reading the record fails. The board must then keep the text unchanged under a second key and
// start as if nothing had been saved.
TEST(Leaderboard, AnUnreadableSavedBoardIsKeptAsideAndAFreshOneIsMade) {
  Board b("unreadable", "{\"cardsJSON\": [{\"number\": \"many\"}]}");
  b.Show();
  EXPECT_EQ(b.board->cards.size(), 8u);
  EXPECT_EQ(b.PlayerRank(), "#14996");
  auto* saves = b.tw->FindService<SaveSystem>();
  auto aside = saves->StoredText("Leaderboard.unreadable-1");
  ASSERT_TRUE(aside.ok());
  ASSERT_TRUE(aside.value().has_value());
  EXPECT_EQ(*aside.value(), "{\"cardsJSON\": [{\"number\": \"many\"}]}");
  // The fresh board is saved over the old key from now on.
  ASSERT_TRUE(saves->SaveNow().ok());
  auto saved = saves->StoredText(Leaderboard::kSaveKey);
  ASSERT_TRUE(saved.ok() && saved.value().has_value());
  SavedCards back;
  EXPECT_TRUE(ReadRecord(*saved.value(), back, "saved").ok());
  EXPECT_EQ(back.cardsJSON.size(), 8u);
}

TEST(Leaderboard, WorkerCardsStandAboveTheTopWithTheirOwnNumbers) {
  Board b("worker");
  b.Show();
  // Set after start-up, which leaves its own top number here. Worker cards count down from this
  // value.
  b.board->initialNo = 92;
  b.board->AsyncGenerateCards(6);
  for (int i = 0; i < 10 && !b.board->asynchReady; ++i) b.tw.Frames(1);
  ASSERT_TRUE(b.board->asynchReady);
  ASSERT_EQ(b.board->cards.size(), 14u);
  std::vector<int> ids, numbers;
  std::vector<float> places = b.Places();
  for (size_t i = 8; i < 14; ++i) {
    const Card& c = b.board->cards[i];
    ids.push_back(c.id), numbers.push_back(c.number);
    EXPECT_EQ(std::count(c.name.begin(), c.name.end(), ' '), 0) << "worker names are single: " << c.name;
    // Worker cards do not use a region's last flag: with 8 flags the index may be 0 to 6.
    EXPECT_LT(c.spriteIndex, static_cast<int>(b.board->Flags(c.region).size()) - 1);
    EXPECT_EQ(b.Label(c, 0), "#" + std::to_string(c.number));
  }
  EXPECT_EQ(ids, (std::vector<int>{8, 9, 10, 11, 12, 13}));
  // After four numbers one is skipped, as on a fresh board: 91 to 88, then 86 and 85 without 87.
  EXPECT_EQ(numbers, (std::vector<int>{91, 90, 89, 88, 86, 85}));
  // The places have no such gap. They go on in steps of 55 from the old top card: 495 + 55 = 550,
  // up to 825.
  EXPECT_EQ(std::vector<float>(places.begin() + 8, places.end()),
            (std::vector<float>{550, 605, 660, 715, 770, 825}));
}

// The state expected after a climb past k cards, with numbers and places listed from the bottom
// card up.
struct ClimbCase {
  int k;
  std::vector<int> numbers;
  std::string player;
  int initialNo;
  std::vector<float> places;
};

class Climb : public testing::TestWithParam<ClimbCase> {};

TEST_P(Climb, PassesKCardsAndEndsWithEight) {
  const ClimbCase& c = GetParam();
  Board b("climb" + std::to_string(c.k));
  b.board->initialNo = 101;
  b.Show();
  b.RunClimb(c.k);
  EXPECT_FALSE(b.root->activeSelf());
  EXPECT_FALSE(b.board->climbing());
  EXPECT_EQ(b.Numbers(), c.numbers);
  EXPECT_EQ(b.PlayerRank(), c.player);
  EXPECT_EQ(b.board->initialNo, c.initialNo);
  ASSERT_EQ(b.board->cards.size(), 8u);
  for (size_t i = 0; i < 8; ++i) {
    // New cards get ids from 8 up while they are added; once the list is cut back to eight, ids
    // match the indexes again.
    EXPECT_EQ(b.board->cards[i].id, static_cast<int>(i));
    EXPECT_NEAR(b.Places()[i], c.places[i], 1e-3) << i;
    EXPECT_EQ(b.Label(b.board->cards[i], 0), "#" + std::to_string(c.numbers[i]));
  }
}

// Both start from 100, 99, 98, 97, player, 95, 94, 93, 92. Passing four drops the lowest four,
// raises the passed cards by one to 96 to 93, puts the player at 92 and adds 91 to 88. Passing one
// drops only the lowest card; the three kept below rise to 100, 99, 98, the passed 95 becomes 96,
// and 91 joins at the top.
INSTANTIATE_TEST_SUITE_P(
    Leaderboard, Climb,
    testing::Values(ClimbCase{4, {96, 95, 94, 93, 91, 90, 89, 88}, "#92", 88, {55, 110, 165, 220, 330, 385, 440, 495}},
                    ClimbCase{1, {100, 99, 98, 96, 94, 93, 92, 91}, "#95", 91, {0, 55, 110, 220, 330, 385, 440, 495}}));

// The next button or the app closing can save in the middle of a climb:
// the saved board is the one the climb ends with, never a half-slid list.
TEST(Leaderboard, ASaveDuringAClimbKeepsTheClimbsResult) {
  // The reference is a climb left to finish. Its board is destroyed when the lambda returns,
  // before the interrupted ones are built.
  auto finished = [] {
    Board b("climb-whole");
    b.board->initialNo = 101;
    b.Show();
    b.RunClimb(3);
    return b.board->OnSave();
  }();
  SavedCards want;
  ASSERT_TRUE(ReadRecord(finished, want, "finished").ok());
  ASSERT_EQ(want.cardsJSON.size(), 8u);
  // Three cards were passed, so index 4 is the first card still above the player, the old top card
  // with 92.
  EXPECT_EQ(want.cardsJSON[4].number, 92) << "the passed cards' numbers rose";
  for (float at : {0.5f, 1.2f, 2.5f, 4.f, 4.7f}) {
    SCOPED_TRACE(at);
    Board b("climb-cut");
    b.board->initialNo = 101;
    b.Show();
    b.board->MainAction(3);
    b.tw.Seconds(at);
    // Without this check a climb that had already ended would make the comparison pass without
    // testing anything.
    ASSERT_TRUE(b.board->climbing());
    SavedCards got;
    ASSERT_TRUE(ReadRecord(b.board->OnSave(), got, "cut").ok());
    ASSERT_EQ(got.cardsJSON.size(), 8u);
    for (size_t i = 0; i < 8; ++i) {
      EXPECT_EQ(got.cardsJSON[i].id, static_cast<int>(i));
      EXPECT_EQ(got.cardsJSON[i].number, want.cardsJSON[i].number) << i;
      // Comparing names needs two boards set up alike to draw the same names, those of the
      // worker's new cards included.
      EXPECT_EQ(got.cardsJSON[i].name, want.cardsJSON[i].name) << i;
      EXPECT_NEAR(got.cardsJSON[i].position.y, want.cardsJSON[i].position.y, 1e-3) << i;
    }
  }
}

TEST(Leaderboard, TheClimbTicksACoinForEachCardPassed) {
  for (int k : {1, 4}) {
    Board b("coins" + std::to_string(k));
    AudioDesc d;
    d.output = AudioOutput::None;
    InstallAudio(*b.tw, d);
    Sounds& sounds = Sounds::Install(*b.tw);
    b.Show();
    b.board->MainAction(k);
    int ticks = 0, playing = 0;
    for (int i = 0; i < 60 * 8 && b.root->activeSelf(); ++i) {
      b.tw.Frames(1);
      const int now = sounds.audio()->CountPlaying(sounds.clip(Sfx::Coin));
      // Counts starts from the rise in playing coins between frames: 0, 1, 1, 2, 1 gives two
      // ticks. A falling count is a coin that ended and adds nothing.
      ticks += now > playing ? now - playing : 0;
      playing = now;
    }
    EXPECT_EQ(ticks, k);
  }
}

TEST(Leaderboard, LongerRoutesPassMoreCards) {
  // The expected counts equal waypoints minus 2, held between 1 and the cap of 4: 5 gives 3, 9
  // would give 7 and is held at 4, and 0 still gives 1.
  const struct {
    int waypoints, cards;
  } cases[] = {{0, 1}, {3, 1}, {4, 2}, {5, 3}, {6, 4}, {9, 4}};
  for (auto c : cases) EXPECT_EQ(ClimbStarter::CardsToPass(c.waypoints, 4), c.cards) << c.waypoints;
  EXPECT_EQ(ClimbStarter::CardsToPass(9, 0), 1) << "a bad cap still passes one";
}

// A climb needs new cards from a worker before anyone moves. If that fails, the numbers and the
// player's label must stay as they were, and the board must still hide so that the screen can go
// on.
TEST(Leaderboard, AFailedWorkerEndsTheClimbWithThePlayerInPlace) {
  Board b("failed");
  b.board->initialNo = 101;
  b.Show();
  std::vector<int> before = b.Numbers();
  b.tw->FindService<TaskPool>()->Shutdown();  // every later Run fails
  b.RunClimb(3);
  EXPECT_TRUE(b.board->climbFailed());
  EXPECT_FALSE(b.root->activeSelf());
  EXPECT_EQ(b.Numbers(), before);
  EXPECT_EQ(b.PlayerRank(), "#14996");
  EXPECT_EQ(b.tw->log().CountCaptured("making 3 new cards failed"), 1);
}

TEST(Leaderboard, ACardPassedCountOutsideOneToAThousandIsRefused) {
  Board b("refused");
  b.Show();
  // The values lie just outside both ends of the allowed range. No frame runs between call and
  // check, so the refusal has to be immediate.
  for (int k : {0, -2, Leaderboard::kMaxCardsToPass + 1}) {
    b.board->MainAction(k);
    EXPECT_FALSE(b.board->climbing()) << k;
  }
  EXPECT_EQ(b.board->cards.size(), 8u);
}

TEST(Leaderboard, NamesFilesNeedANameInEveryRegion) {
  CardType names;
  // Three regions get one card each, still unnamed, and hindu stays empty. The next two lines name
  // the germanic card and copy it to the others, leaving hindu the only fault to report.
  names.germanic = names.hispanic = names.anglican = {Card{}};
  for (auto& c : names.germanic) c.name = "A";
  names.hispanic = names.anglican = names.germanic;
  EXPECT_NE(CheckNames(names, "n.json").error().find("no \"hindu\" names"), std::string::npos);
  names.hindu = {Card{}};
  EXPECT_NE(CheckNames(names, "n.json").error().find("\"hindu\"[0] has no name"), std::string::npos);
  names.hindu[0].name = "B";
  EXPECT_TRUE(CheckNames(names, "n.json").ok());
}

TEST(Leaderboard, AMissingNamesFileHidesTheBoardWithAClearError) {
  test::TestWorld tw(Types, test::AssetsDir());
  UISystem::Install(*tw);
  auto desc = tw->templates().ParseScene(R"({"objects": [{"template": "templates/leaderboard/leaderboard.json",
      "fields": {"Leaderboard": {"textAsset": "leaderboard/no-such-names.json"}}}]})", "test.json");
  ASSERT_TRUE(desc.ok()) << desc.error();
  auto built = tw->Build(desc.value().roots, nullptr, tw->scenes().activeSceneId());
  ASSERT_TRUE(built.ok()) << built.error();
  Leaderboard* board = tw->Find("Leaderboard")->GetComponent<Leaderboard>();
  // The climb is requested before any frame has run, so the failed load must also cancel a waiting
  // climb, with a single logged error.
  board->MainAction(2);
  tw.Frames(3);
  EXPECT_FALSE(board->gameObject().activeSelf());
  EXPECT_TRUE(board->cards.empty());
  EXPECT_EQ(tw->log().CountCaptured("no-such-names.json"), 1);
}

}  // namespace
}  // namespace wyrm::game
