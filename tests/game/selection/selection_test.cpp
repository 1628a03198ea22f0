// Choosing the egg and the elements before a level, through a scripted
// finger on the real game scene: the pointer goes through the input layer,
// the UI's event system and the world picker to the eggs' and elements'
// colliders.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/input/replay.h"
#include "engine/render/camera.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/render_world.h"
#include "engine/ui/button.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/world_picker.h"
#include "game/dragon/player.h"
#include "game/flow/level_manager.h"
#include "game/selection/egg_model.h"
#include "game/selection/eggs_manager.h"
#include "game/selection/element_screen.h"
#include "game/selection/elements.h"
#include "game/selection/elements_manager.h"
#include "game/selection/main_egg.h"
#include "game/core/sounds.h"
#include "game/ui/ui_manager.h"
#include "tests/game/flow/game_fixture.h"
#include "tests/game/sound/play_watch.h"

namespace wyrm::test {
namespace {

using game::EggModel;
using game::Elements;
using game::Skills;

constexpr int kGameScene = 1;

// Gives each test a loaded game scene that is one second old, with touches fed in as input
// scripts. The helpers look objects up again at each call and keep nothing between calls, so a
// test has to let enough time pass before it asks for objects that appear later.
struct Selection : Game {
  explicit Selection(int eggs = 1, int elements = 1) {
    // Both counts must be stored before Load, so that the scene finds them from its first frame.
    // EXPECT is used because gtest's fatal assertions cannot be used in a constructor.
    EXPECT_TRUE(prefs().SetInt("EggsUnlocked", eggs));
    EXPECT_TRUE(prefs().SetInt("ElementsUnlocked", elements));
    InstallWorldPointerPicker(world());
    // The camera's screen is the pointer's (the app sets both from the window).
    RenderWorld::Install(world()).SetScreen(Screen{1080, 1920});
    Load(kGameScene);
    tw.Seconds(1.f);  // the slot count and the route are known
  }
  // Projects the object's own position, not the centre of its collider, through the main camera as
  // it stands at this moment. The result goes stale when the camera or the object moves, so tests
  // wait for the camera to arrive before they touch an element.
  Vec2 ScreenOf(GameObject& o) {
    Camera* cam = Camera::main(world());
    Vec3 s = cam->WorldToScreenPoint(o.transform().position());
    return Vec2(s.x, s.y);
  }
  // A finger on `o` from the next frame: `moves` frames towards `offset`
  // away, then the release.
  void Drag(GameObject& o, Vec2 offset, int moves = 6) {
    auto script = std::make_unique<InputScript>();
    // Taken once, before the first scripted frame: the path is a fixed straight line on the
    // screen, even if the object follows the finger.
    Vec2 from = ScreenOf(o);
    script->WarpTo(At::Frame(0), from).Press(At::Frame(0));
    // Equal steps along the offset: six moves towards (300, 0) give x + 50, x + 100 and so on to x
    // + 300. With zero moves the loop is skipped, so there is no division by zero and the finger
    // is pressed and then released one frame later.
    for (int k = 1; k <= moves; ++k) script->MoveTo(At::Frame(k), from + offset * (float(k) / float(moves)));
    script->Release(At::Frame(moves + 1));
    input().SetSource(std::move(script));
    // The script spans frames 0 to moves + 1, which is moves + 2 frames. With six moves the press
    // is at frame 0, the moves at 1 to 6 and the release at 7, eight frames in all.
    tw.Frames(moves + 2);
  }
  template <class T>
  std::vector<T*> All() {
    std::vector<T*> out;
    world().FindObjectsOfType(out, true);
    return out;
  }
  // An element must be active together with its parents and still be interactable. The order is
  // whatever the world search returns, so a test must not expect a given skill at a given index.
  std::vector<Elements*> ShownElements() {
    std::vector<Elements*> out;
    for (Elements* e : All<Elements>())
      if (e->gameObject().activeInHierarchy() && e->interactable) out.push_back(e);
    return out;
  }
  // This and dragon() dereference the scene's instance directly, so they may be called only after
  // Load has built the scene.
  game::LevelManager& level() { return *game::LevelManager::instance(world()); }
  game::Player& dragon() { return *game::Player::Instance(world()); }
};

TEST(Selection, EggAndElementsChosenByFingerStartTheLevel) {
  // Press-release without movement chooses the egg; drags that end anywhere
  // choose elements; the fourth of four slots completes the choice.
  Selection s(1, 4);
  std::vector<EggModel*> eggs = s.All<EggModel>();
  ASSERT_EQ(eggs.size(), 1u);
  EggModel* pick = eggs[0];
  // A zero offset keeps the finger on one spot from press to release, so this is a tap and not a
  // drag.
  s.Drag(pick->gameObject(), Vec2(0), 2);
  // The wait is split so that the choice can be checked at 0.4 s and the camera's arrival after
  // another 1.2 s. The other tests wait the same 1.6 s in one go.
  s.tw.Seconds(0.4f);
  EXPECT_EQ(s.dragon().dragonModelIndex, 0) << "the egg chose the dragon model";
  for (EggModel* e : eggs) EXPECT_TRUE(e->complete);
  EXPECT_EQ(s.world().Find("Selection/Element Gallery")->activeSelf(), true);
  s.tw.Seconds(1.2f);  // the camera at the element gallery

  std::vector<Elements*> shown = s.ShownElements();
  ASSERT_EQ(shown.size(), 4u) << "four unlocked elements";
  // None of the ends is computed from the egg's position. The last one is a press held in place,
  // so an element needs no movement to be chosen.
  const Vec2 ends[] = {{300, 0}, {-200, 400}, {0, 900}, {0, 0}};
  std::vector<Skills> order;
  for (int i = 0; i < 4; ++i) {
    // Checked before each drag, so the level must still be waiting with zero, one, two and three
    // elements picked.
    EXPECT_FALSE(s.level().gameState);
    s.Drag(shown[i]->gameObject(), ends[i]);
    // Read straight after the release, before the time given for the flight: the pick counts at
    // once and not on arrival.
    EXPECT_TRUE(shown[i]->active);
    order.push_back(shown[i]->skill);
    s.tw.Seconds(0.3f);  // arrived at the egg
  }
  EXPECT_EQ(s.level().pickedSkills, order);
  EXPECT_TRUE(s.dragon().AreSlotsFull());
  game::MainEgg* main = game::MainEgg::Instance(s.world());
  ASSERT_EQ(main->elementsList().size(), 4u);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(main->elementsList()[i].get(), shown[i]) << "arrival order";
  // The gallery has to be gone before the extra second in which the level starts.
  EXPECT_FALSE(s.world().Find("Selection/Element Gallery")->activeSelf());

  s.tw.Seconds(1.f);
  EXPECT_TRUE(s.level().gameState) << "the level starts with no tap";
  auto* screen = s.All<game::ElementScreen>().front();
  EXPECT_TRUE(screen->eggCracked());
  for (Elements* e : shown) EXPECT_FALSE(e->gameObject().activeSelf()) << "drawn into the egg";
  EXPECT_TRUE(s.world().Find("Selection/Hatchlings/Hatchling 0")->activeSelf()) << "the chosen dragon hatches";
  EXPECT_FALSE(s.world().Find("Selection/Hatchlings/Hatchling 1")->activeSelf());
  // The pointer from the start of the test is used again here, so the egg's object must survive
  // the cracking. Only the first material is looked at.
  MeshRenderer* shell = pick->GetComponent<MeshRenderer>();
  EXPECT_EQ(shell->materials().front()->shader().name, "Lit") << "the cracked egg loses its outline";
}

TEST(Selection, OneElementOneSlotAndPickedElementsStayPut) {
  Selection s(1, 1);
  std::vector<EggModel*> eggs = s.All<EggModel>();
  ASSERT_EQ(eggs.size(), 1u);
  // This egg is chosen by a drag that ends away from it, where the first test used a tap.
  s.Drag(eggs[0]->gameObject(), Vec2(200, -300));
  s.tw.Seconds(1.6f);
  std::vector<Elements*> shown = s.ShownElements();
  ASSERT_EQ(shown.size(), 1u);
  Elements* fire = shown[0];
  EXPECT_EQ(fire->skill, Skills::Fire);
  s.Drag(fire->gameObject(), Vec2(0, 200));
  s.tw.Seconds(0.3f);
  EXPECT_EQ(s.level().pickedSkills, std::vector<Skills>{Skills::Fire}) << "one element, one slot, done";
  // Taken after the element has had its 0.3 s to reach the egg. Any remaining motion of its own
  // would break the exact comparison below.
  Vec3 at = fire->transform().position();
  s.Drag(fire->gameObject(), Vec2(400, 400));
  EXPECT_EQ(fire->transform().position(), at) << "a picked element does not follow the finger";
  EXPECT_EQ(s.level().pickedSkills.size(), 1u);
}

// The crack is counted at three points: after the egg is chosen (0), after the level has started
// (1) and after a second request to crack (still 1).
TEST(Selection, TheEggIsHeardCrackingOnce) {
  Selection s(1, 1);
  SilentAudio(s.world());
  PlayWatch plays(game::Sounds::Install(s.world()));
  // The watch is in place before the first touch, so a crack played too early would be counted as
  // well.
  plays.Watch(game::Sfx::EggCrack);
  s.Drag(s.All<EggModel>()[0]->gameObject(), Vec2(200, -300));
  plays.Run(s.world(), 1.6f);
  EXPECT_EQ(plays.starts(game::Sfx::EggCrack), 0) << "choosing the egg is not hatching it";
  s.Drag(s.ShownElements()[0]->gameObject(), Vec2(0, 200));
  plays.Run(s.world(), 2.f);
  auto* screen = s.All<game::ElementScreen>().front();
  ASSERT_TRUE(screen->eggCracked());
  EXPECT_EQ(plays.starts(game::Sfx::EggCrack), 1);
  // Called directly, without a finger, so it is the screen's own cracked state that has to stop a
  // second sound.
  screen->CrackEgg();
  plays.Run(s.world(), 0.5f);
  EXPECT_EQ(plays.starts(game::Sfx::EggCrack), 1) << "a cracked egg cracks no more";
}

TEST(Selection, NothingCanBeChosenBeforeTheSlotCountIsKnown) {
  // The plain Game is used because the Selection constructor lets a second pass, and by then the
  // slot count has arrived. Zero filled of zero slots counts as full, which is what blocks a
  // choice this early.
  Game g;
  g.Load(kGameScene);
  game::MainEgg* main = game::MainEgg::Instance(g.world());
  ASSERT_NE(main, nullptr);
  EXPECT_TRUE(main->SlotsFull()) << "0 slots until the dragon knows its count";
}

// The galleries: unlocked items newest first in the first places, locks in
// the rest, items raised 0.5 and element locks 0.2 above their places.
TEST(Selection, GalleriesShowUnlockedNewestFirstAndLocks) {
  // The cases have fewer items than places, exactly as many, and more: 9 eggs and 20 elements must
  // be cut down to the 6 and 9 places.
  const struct {
    int eggs, elements;
  } cases[] = {{1, 3}, {6, 9}, {9, 20}};
  for (auto c : cases) {
    SCOPED_TRACE(testing::Message() << c.eggs << " eggs, " << c.elements << " elements");
    Selection s(c.eggs, c.elements);
    GameObject* row = s.world().Find("Selection/Egg Gallery/Egg Row");
    auto* eggsManager = row->GetComponent<game::EggsManager>();
    int eggsShown = std::min(c.eggs, 6);
    int locks = 0;
    std::vector<EggModel*> eggs = s.All<EggModel>();
    ASSERT_EQ(static_cast<int>(eggs.size()), eggsShown);
    for (EggModel* e : eggs) {
      // Ids count up from the oldest, so the place is the id mirrored. With six eggs, id 5 goes to
      // place 0 and id 0 to place 5; with one egg, id 0 goes to place 0.
      int place = eggsShown - 1 - e->eggId;
      // Eggs are expected exactly at their place's position, while elements are expected 0.5 above
      // theirs.
      EXPECT_EQ(e->transform().position(), eggsManager->eggPositions[place]->transform().position());
    }
    for (int i = 0; i < row->transform().childCount(); ++i)
      if (row->transform().GetChild(i)->gameObject().name() == "Lock") ++locks;
    EXPECT_EQ(locks, 6 - eggsShown);

    // The element row fills when an egg has been chosen.
    s.Drag(eggs[0]->gameObject(), Vec2(0), 0);
    s.tw.Seconds(1.6f);
    GameObject* erow = s.world().Find("Selection/Element Gallery/Element Row");
    auto* em = erow->GetComponent<game::ElementsManager>();
    int shown = std::min(c.elements, 9);
    std::vector<Elements*> els = s.All<Elements>();
    ASSERT_EQ(static_cast<int>(els.size()), shown);
    for (Elements* e : els) {
      // The skill's enum value serves as the unlock number. With three elements, value 2 is at
      // place 0 and value 0 at place 2.
      int place = shown - 1 - static_cast<int>(e->skill);
      EXPECT_EQ(e->transform().position(), em->elementTransforms[place]->transform().position() + Vec3(0, 0.5f, 0));
    }
    int elocks = 0;
    for (int i = 0; i < erow->transform().childCount(); ++i)
      if (Transform* t = erow->transform().GetChild(i); t->gameObject().name() == "Lock") {
        ++elocks;
        // Each lock is compared with the height of the first place, so this relies on the places
        // of the row being level.
        EXPECT_FLOAT_EQ(t->position().y, em->elementTransforms[0]->transform().position().y + 0.2f);
      }
    // Three unlocked elements leave six locks; nine or twenty leave none.
    EXPECT_EQ(elocks, 9 - shown);
  }
}

TEST(Selection, ScrollGuards) {
  Selection s(6, 9);
  GameObject* row = s.world().Find("Selection/Egg Gallery/Egg Row");
  auto* eggs = row->GetComponent<game::EggsManager>();
  const float x0 = row->transform().position().x;
  eggs->ScrollRight();
  // A scroll takes one second, so 1.1 s lets it finish before the position is read.
  s.tw.Seconds(1.1f);
  EXPECT_FLOAT_EQ(row->transform().position().x, x0) << "right on the first page does nothing";
  eggs->ScrollLeft();
  // Arrives while the first scroll is still under way and must be dropped: the row ends 3.4 to the
  // left, not 6.8.
  eggs->ScrollLeft();
  s.tw.Seconds(1.1f);
  EXPECT_NEAR(row->transform().position().x, x0 - 3.4f, 1e-4) << "left twice moves one page";
  eggs->ScrollRight();
  s.tw.Seconds(0.5f);
  eggs->ScrollLeft();  // back within the second: from where the row is now
  // Read before another frame runs, so it is the point the new scroll starts from. If the row were
  // half a page out, at x0 - 1.7, it would end at x0 - 5.1 and not back on the page at x0 - 3.4.
  float mid = row->transform().position().x;
  s.tw.Seconds(1.1f);
  EXPECT_NEAR(row->transform().position().x, mid - 3.4f, 1e-4);

  GameObject* erow = s.world().Find("Selection/Element Gallery/Element Row");
  auto* elements = erow->GetComponent<game::ElementsManager>();
  // No egg has been chosen in this test, so the element gallery is not open yet and the call has
  // to leave the page state alone.
  elements->ScrollLeft();
  EXPECT_TRUE(elements->onFirst()) << "a hidden element row does not scroll";
}

// With slots left after the first element, the finished button starts the
// level with what is in the egg, and the tutorial prompt waits for a press.
TEST(Selection, TheFinishedButtonStartsTheLevelWithFewerElements) {
  Selection s(1, 3);
  game::UIManager& ui = *game::UIManager::instance(s.world());
  GameObject& finished = ui.finished->gameObject();
  EXPECT_FALSE(finished.activeSelf()) << "no element in the egg yet";
  s.Drag(s.All<EggModel>()[0]->gameObject(), Vec2(0), 2);
  s.tw.Seconds(1.6f);
  std::vector<Elements*> shown = s.ShownElements();
  ASSERT_EQ(shown.size(), 3u);
  s.Drag(shown[0]->gameObject(), Vec2(0, 300));
  // Checked before the 0.3 s wait: the button appears when the element is picked, not when it
  // reaches the egg.
  EXPECT_TRUE(finished.activeInHierarchy()) << "one of three slots filled";
  s.tw.Seconds(0.3f);

  Vec2 c[4];
  finished.GetComponent<RectTransform>()->GetScreenCorners(c);
  auto script = std::make_unique<InputScript>();
  // Drag cannot be used here, because it projects a world position while the button's corners are
  // already in screen units. Corners 0 and 2 lie opposite each other, so their mean is the middle
  // of the button.
  script->WarpTo(At::Frame(0), (c[0] + c[2]) * 0.5f).Press(At::Frame(0)).Release(At::Frame(1));
  s.input().SetSource(std::move(script));
  s.tw.Frames(3);
  EXPECT_FALSE(finished.activeSelf());
  EXPECT_FALSE(ui.startScreen->activeSelf());
  GameObject& prompt = *ui.tapToStart;
  EXPECT_TRUE(prompt.activeSelf()) << "the tutorial prompt and hand";
  EXPECT_FALSE(s.world().Find("Selection/Element Gallery")->activeSelf());

  s.tw.Seconds(1.f);
  EXPECT_TRUE(s.level().gameState) << "the dragon's start began the game phase";
  EXPECT_EQ(s.level().pickedSkills, std::vector<Skills>{shown[0]->skill});
  // The whole list is compared, so a second start or any other progression event would fail here.
  EXPECT_EQ(s.ProgressionEvents(), std::vector<std::string>{"start Level 0"}) << "started once";
  EXPECT_TRUE(s.All<game::ElementScreen>().front()->eggCracked());
  GameObject* hand = s.world().Find("UIManager/Safe/Tap To Start/Hand Path/Hand");
  ASSERT_NE(hand, nullptr);
  const Vec3 before = hand->transform().localPosition();
  s.tw.Frames(10);
  EXPECT_NE(hand->transform().localPosition(), before) << "the hand swerves";

  // The press must come after gameState has become true, as the prompt waits for a press in the
  // game phase. The earlier press on the finished button left it showing.
  s.Press();
  s.tw.Frames(1);
  s.Release();
  s.tw.Frames(1);
  EXPECT_FALSE(prompt.activeSelf()) << "the first press of the game phase";
}

TEST(Selection, CrackEggWithNoEggIsALoggedNoOp) {
  Selection s(1, 1);
  auto* screen = s.All<game::ElementScreen>().front();
  // No egg has been touched, so there is nothing to crack: the call must leave the flag false and
  // write one log line.
  screen->CrackEgg();
  EXPECT_FALSE(screen->eggCracked());
  EXPECT_EQ(s.world().log().CountCaptured("no egg handed over"), 1);
}

}  // namespace
}  // namespace wyrm::test
