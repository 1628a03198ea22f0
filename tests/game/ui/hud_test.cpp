// The HUD of the real game scene: the level bar, the screens, the tap
// prompt, the health bar, the skill slots and the skill buttons.
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "engine/ui/sprite_atlas.h"
#include "engine/ui/ui_system.h"
#include "game/core/hud_links.h"
#include "game/core/route_links.h"
#include "game/enemies/route.h"
#include "game/ui/hand_swerve.h"
#include "game/ui/hud_art.h"
#include "tests/game/ui/hud.h"

namespace wyrm::test {
namespace {

using game::Skills;
using game::UIManager;

// In these rows the boss repeats every three levels and the marked pill every five: 22 levels won
// give 22 % 3 = 1, the second boss, and 22 % 5 = 2, the third pill. That row also shows that the
// bar follows the number of levels won and not the level built, which Hud sets to 8 from 15 wins
// on; 8 would give the third boss and the fourth pill.
TEST(Hud, TheLevelBarShowsTheNumberTheBossAndThePillOfTheLevel) {
  struct Case {
    int won;
    const char* shown;
    const char* boss;
    int pill;
  };
  const Case cases[] = {
      {0, "1", "hud/boss1", 0}, {1, "2", "hud/boss2", 1}, {2, "3", "hud/boss3", 2},
      {5, "6", "hud/boss3", 0}, {14, "15", "hud/boss3", 4}, {22, "23", "hud/boss2", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.won);
    // A new Hud for each row, because its constructor writes the preferences before it loads the
    // scene.
    Hud h(c.won);
    UIManager& ui = h.ui();
    EXPECT_EQ(ui.levelNo->text, c.shown);
    EXPECT_EQ(ui.bossImage->sprite(), SpriteAtlases::Install(h.world()).Find(c.boss).value());
    UIImage* pills[] = {ui.pill1.get(), ui.pill2.get(), ui.pill3.get(), ui.pill4.get(), ui.pill5.get()};
    for (int i = 0; i < 5; ++i)
      EXPECT_EQ(pills[i]->color, i == c.pill ? UIManager::kCurrentPillColor : UIManager::kPillColor) << "pill " << i + 1;
  }
}

TEST(Hud, TheScreensFollowTheLevel) {
  Hud h;
  UIManager& ui = h.ui();
  // The flags are in the order start, game, fail, success.
  auto shown = [&] {
    return std::vector<bool>{ui.startScreen->activeSelf(), ui.gameScreen->activeSelf(), ui.failScreen->activeSelf(),
                             ui.successScreen->activeSelf()};
  };
  EXPECT_EQ(shown(), (std::vector<bool>{true, false, false, false})) << "the start screen first";
  EXPECT_FALSE(ui.next->gameObject().activeSelf());
  EXPECT_FALSE(ui.retry->gameObject().activeSelf());
  ui.HideStartScreen();
  // Hiding the start screen brings up no other; the game screen waits for the landing.
  EXPECT_EQ(shown(), (std::vector<bool>{false, false, false, false}));
  // The dragon's landing reaches the HUD through the route's link.
  game::RouteUiCall(h.world(), game::RouteUi::ShowGameScreen);
  EXPECT_EQ(shown(), (std::vector<bool>{false, true, false, false}));
  game::RouteUiCall(h.world(), game::RouteUi::HideSkillButtons);
  EXPECT_FALSE(ui.skillScreens[0]->activeSelf());
  game::RouteUiCall(h.world(), game::RouteUi::ShowSkillButtons);
  EXPECT_TRUE(ui.skillScreens[0]->activeSelf());
  h.Pick({Skills::Fire});
  h.lm().LevelFailed();
  EXPECT_EQ(shown(), (std::vector<bool>{false, false, true, false}));
  EXPECT_TRUE(ui.retry->gameObject().activeSelf());
  ui.OnLevelComplete();  // (the level flow ignores a win after a loss)
  EXPECT_EQ(shown(), (std::vector<bool>{false, false, false, true}));
  EXPECT_TRUE(ui.next->gameObject().activeSelf());
}

TEST(Hud, ThePromptHidesOnAPressInTheGamePhaseOnly) {
  Hud h;
  UIManager& ui = h.ui();
  // Shown by hand, so the test does not depend on when the HUD itself brings the prompt up.
  ui.tapToStart->SetActive(true);
  h.Press();
  h.tw.Frames(1);
  // The release gets a frame of its own, so that the next Press counts as a new one and not as a
  // button still held.
  h.Release();
  h.tw.Frames(1);
  EXPECT_TRUE(ui.tapToStart->activeSelf()) << "a press in the element phase";
  h.Pick({Skills::Ice});
  ASSERT_TRUE(h.lm().gameState);
  EXPECT_TRUE(ui.tapToStart->activeSelf());
  h.Press();
  h.tw.Frames(1);
  EXPECT_FALSE(ui.tapToStart->activeSelf()) << "a press in the game phase";
}

TEST(Hud, TheHealthBarShowsTheDragonsShareOfItsHitPoints) {
  struct Case {
    int current, total;
    float fill;
  };
  // The share is kept within 0 and 1: 150 of 100 gives a full bar and -20 of 100 an empty one. A
  // total of 0 gives an empty bar too, not a division by zero.
  const Case cases[] = {{100, 100, 1}, {150, 100, 1}, {10, 100, 0.1f}, {-20, 100, 0}, {0, 100, 0}, {5, 0, 0}};
  Hud h;
  for (const Case& c : cases) {
    h.dragon().currentHitPoints = c.current;
    h.dragon().totalHitPoints = c.total;
    // Writing the fields does not move the bar, so it is asked to update. TakeDamage below needs
    // no such call.
    h.ui().UpdatePlayerHealth();
    EXPECT_FLOAT_EQ(h.ui().healthFillImage->fillAmount, c.fill) << c.current << " of " << c.total;
  }
  // A hit reaches the bar through the dragon.
  h.dragon().totalHitPoints = 100;
  // The last row left a total of 0, so both values are set again before the hit: 100 - 30 leaves
  // 70 of 100.
  h.dragon().currentHitPoints = 100;
  h.dragon().TakeDamage(30);
  EXPECT_FLOAT_EQ(h.ui().healthFillImage->fillAmount, 0.7f);
}

TEST(Hud, TheHealthBarFadesInAndOut) {
  Hud h;
  UIManager& ui = h.ui();
  // The bar's three images have to fade together, so each check runs over all of them.
  UIImage* parts[] = {ui.healthFillImage.get(), ui.healthFrameImage.get(), ui.healthIconImage.get()};
  for (UIImage* p : parts) EXPECT_EQ(p->color.a, 0.f) << "hidden before the landing";
  ui.FadeInHealthBar();
  h.tw.Seconds(0.1f);
  for (UIImage* p : parts) EXPECT_GT(p->color.a, 0.f);
  // Now 0.25 s in, just past the 0.2 s the fade takes.
  h.tw.Seconds(0.15f);
  for (UIImage* p : parts) EXPECT_EQ(p->color.a, 1.f) << "in after 0.2 s";
  ui.FadeOutHealthBar();
  h.tw.Seconds(0.2f);
  ui.FadeInHealthBar();  // a fade in during a fade out takes over
  // Only 0.45 s have passed since the fade out began, less than its 0.5 s. Had it kept running
  // beside the fade in, it would still be pulling the alpha down here.
  h.tw.Seconds(0.25f);
  for (UIImage* p : parts) EXPECT_EQ(p->color.a, 1.f);
  ui.FadeOutHealthBar();
  h.tw.Seconds(0.55f);
  for (UIImage* p : parts) EXPECT_EQ(p->color.a, 0.f) << "out after 0.5 s";
}

TEST(Hud, TwoPickedSkillsFillTwoSlotsAndTheDragonStartsWithTheFirst) {
  Hud h;
  // Differs from both picks, so the Ice found later must come from the pick.
  h.dragon().activeSkill = Skills::Fire;
  h.Pick({Skills::Ice, Skills::Sonic});
  UIManager& ui = h.ui();
  EXPECT_TRUE(h.button(0).active);
  EXPECT_TRUE(h.button(1).active);
  EXPECT_EQ(h.button(0).selectedSkill, Skills::Ice);
  EXPECT_EQ(h.button(1).selectedSkill, Skills::Sonic);
  // The row wakes with the game screen at the landing.
  game::RouteUiCall(h.world(), game::RouteUi::ShowGameScreen);
  // The look of a slot without a skill, to compare the two unused slots with.
  const Sprite empty = SpriteAtlases::Install(h.world()).Find("hud/slot").value();
  EXPECT_EQ(ui.skillImages[0]->sprite(), ui.SkillSprite(Skills::Ice)) << "set before the row woke";
  EXPECT_EQ(ui.skillImages[1]->sprite(), ui.SkillSprite(Skills::Sonic));
  for (int i : {2, 3}) {
    EXPECT_FALSE(h.button(i).active) << "slot " << i;
    EXPECT_EQ(ui.skillImages[static_cast<size_t>(i)]->sprite(), empty) << "slot " << i << " keeps its empty look";
  }
  EXPECT_EQ(h.dragon().activeSkill, Skills::Ice);
  // The first landing selects slot 0 without moving the others.
  h.button(1).SetSelectedSkill(true);
  // Unlike a press on slot 0, this changes the dragon's skill from Sonic to Ice but leaves slot 1
  // popped out.
  ui.SetFirstSkillActive();
  EXPECT_EQ(h.dragon().activeSkill, Skills::Ice);
  EXPECT_NE(h.button(1).offset().x, 0.f) << "slot 1 is not sent back";
}

TEST(Hud, SkillsThatDoNotFitAreRefusedAndTheLevelPlaysWithWhatFits) {
  {
    Hud h;
    // A skill that no default or pick is needed to explain: if it is still there after the empty
    // pick, the dragon was left alone.
    h.dragon().activeSkill = Skills::Magic;
    h.Pick({});
    EXPECT_EQ(h.world().log().CountCaptured("UIManager.SetSprites: no skill was picked"), 1);
    EXPECT_TRUE(h.lm().gameState) << "the level still plays";
    for (int i = 0; i < 4; ++i) EXPECT_FALSE(h.button(i).active);
    EXPECT_EQ(h.dragon().activeSkill, Skills::Magic) << "the dragon keeps its skill";
  }
  {
    Hud h;
    // Slots fill in the order of picking, so the first four get in and Sonic and Fire are left
    // out. The message is logged once for the whole pick, not once for each skill refused.
    h.Pick({Skills::Acid, Skills::Ice, Skills::Teeth, Skills::Laser, Skills::Sonic, Skills::Fire});
    EXPECT_EQ(h.world().log().CountCaptured("UIManager.SetSprites: 6 skills picked for 4 skill slots"), 1);
    const Skills fitted[] = {Skills::Acid, Skills::Ice, Skills::Teeth, Skills::Laser};
    for (int i = 0; i < 4; ++i) {
      EXPECT_TRUE(h.button(i).active);
      EXPECT_EQ(h.button(i).selectedSkill, fitted[i]);
      EXPECT_EQ(h.ui().skillImages[static_cast<size_t>(i)]->sprite(), h.ui().SkillSprite(fitted[i]));
    }
    EXPECT_EQ(h.dragon().activeSkill, Skills::Acid);
  }
}

// Presses go straight to the buttons, without the pointer. A press that counts pops its own button
// out, shows its shadow, sends the other one back and changes the dragon's skill. A press during
// the transition or on an unused slot does none of this. No frame runs between the presses and the
// checks, so the effects have to be immediate.
TEST(Hud, SkillButtonPresses) {
  // Slots 0 and 2 pop out to the right (+50), slots 1 and 3 to the left.
  struct Case {
    const char* what;
    std::vector<int> presses;
    bool transition;
    std::vector<float> offsets;  // per slot afterwards
    std::vector<bool> shadows;
    Skills skill;                // the dragon's afterwards
  };
  const Case cases[] = {
      {"one press", {1}, false, {0, -50, 0, 0}, {false, true, false, false}, Skills::Ice},
      {"the same button twice", {0, 0}, false, {50, 0, 0, 0}, {true, false, false, false}, Skills::Acid},
      {"B after A sends A back", {0, 1}, false, {0, -50, 0, 0}, {false, true, false, false}, Skills::Ice},
      {"A, B, then A again", {0, 1, 0}, false, {50, 0, 0, 0}, {true, false, false, false}, Skills::Acid},
      {"during the skill transition", {1}, true, {0, 0, 0, 0}, {false, false, false, false}, Skills::Teeth},
      {"an unused slot", {2}, false, {0, 0, 0, 0}, {false, false, false, false}, Skills::Teeth},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Hud h;
    h.Pick({Skills::Acid, Skills::Ice});
    // Set after Pick, which has just given the dragon the first skill, Acid. Teeth is on no
    // button, so finding it at the end means the press was ignored.
    h.dragon().activeSkill = Skills::Teeth;
    h.ui().skillTransitionAnimationActive = c.transition;
    for (int slot : c.presses) h.button(slot).SetSelectedSkill(true);
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(h.button(i).offset(), Vec2(c.offsets[static_cast<size_t>(i)], 0)) << "slot " << i;
      EXPECT_EQ(h.button(i).shadowShown(), c.shadows[static_cast<size_t>(i)]) << "slot " << i;
    }
    EXPECT_EQ(h.dragon().activeSkill, c.skill);
  }
}

TEST(Hud, EveryPressOfTheSameButtonAsksTheDragonAgain) {
  Hud h;
  h.Pick({Skills::Fire, Skills::Magic});
  std::vector<Skills> asked;
  // `game::Hud` is the world's set of HUD links, while plain `Hud` is the fixture. The link is
  // replaced after Pick, so only the two presses are recorded, and the dragon no longer receives
  // them.
  game::Hud(h.world()).selectSkill = [&](World&, Skills s) { asked.push_back(s); };
  h.button(1).SetSelectedSkill(true);
  h.button(1).SetSelectedSkill(true);
  EXPECT_EQ(asked, (std::vector<Skills>{Skills::Magic, Skills::Magic}));
}

// 9 mm / 25.4 mm * 420 dpi = 148.8 pixels, rounded up to 149.
TEST(Hud, ButtonsAreAtLeastNineMillimetresOnAPhone) {
  // A 1080x1920 phone of about 420 dpi: 9 mm is 149 pixels.
  Hud h;
  UISystem::Install(h.world()).SetScreenSize(Vec2(1080, 1920));
  UIManager& ui = h.ui();
  // All screens are switched on together so that one layout pass places the buttons of each.
  for (GameObject* screen : {ui.startScreen.get(), ui.gameScreen.get(), ui.failScreen.get(), ui.successScreen.get()})
    screen->SetActive(true);
  for (GameObject* b : {&ui.next->gameObject(), &ui.retry->gameObject(), h.world().Find("UIManager/Safe/Start Screen/Finished Button"),
                        h.world().Find("Pause/Safe/Panel")})
    b->SetActive(true);
  h.tw.Frames(2);  // the pause button shows with the game screen, and is laid out a frame later
  std::vector<Button*> buttons;
  h.world().FindObjectsOfType(buttons, false);
  // Without a minimum count, a search that found nothing would pass the loop below unchecked.
  ASSERT_GE(buttons.size(), 7u);
  for (Button* b : buttons) {
    Vec2 c[4];
    // Corners 0 and 2 are opposite ones, so their difference is the button's width and height in
    // screen pixels.
    b->GetComponent<RectTransform>()->GetScreenCorners(c);
    EXPECT_GE(c[2].x - c[0].x, 149.f) << b->gameObject().path();
    EXPECT_GE(c[2].y - c[0].y, 149.f) << b->gameObject().path();
  }
}

TEST(Hud, TheHandFollowsAFigureEight) {
  Hud h;
  h.ui().tapToStart->SetActive(true);
  GameObject* hand = h.world().Find("UIManager/Safe/Tap To Start/Hand Path/Hand");
  ASSERT_NE(hand, nullptr);
  auto* swerve = hand->GetComponent<game::HandSwerve>();
  float maxX = 0;
  for (int i = 0; i < 240; ++i) {
    h.tw.Frames(1);
    const Vec3 p = hand->transform().localPosition();
    const float a = swerve->size;
    // The lemniscate of Bernoulli: (x² + y²)² = a² (x² − y²).
    const float lhs = (p.x * p.x + p.y * p.y) * (p.x * p.x + p.y * p.y), rhs = a * a * (p.x * p.x - p.y * p.y);
    // Both sides are a length to the fourth power, so the tolerance is scaled by a⁴ to mean the
    // same at any size.
    ASSERT_NEAR(lhs, rhs, 1e-3f * a * a * a * a) << "frame " << i;
    // The equation also holds for a hand resting at the centre, where both sides are 0. The
    // largest |x| shows that it really travels: the loops end at x = ±a, where y is 0.
    maxX = std::max(maxX, std::abs(p.x));
  }
  EXPECT_GT(maxX, 0.95f * swerve->size) << "it reaches the loops' ends";
  EXPECT_NEAR(swerve->size, 1920.f / 1080.f * swerve->sizeCoefficent, 1e-3f) << "sized by the screen's aspect";
}

TEST(Hud, EveryWorldSharesTheAtlasDrawnOnce) {
  // Drawn ahead on a worker while this thread asks for it too: both get the
  // one drawing, and a later World (the next level) draws nothing new.
  std::optional<game::HudAtlasAhead> ahead(std::in_place);
  World first, second;
  game::InstallHudArt(first);
  game::InstallHudArt(second);
  auto a = SpriteAtlases::Install(first).Find("hud/panel");
  // Destroys the object that drew ahead between the two lookups, so the second one shows that the
  // atlas does not depend on it.
  ahead.reset();
  auto b = SpriteAtlases::Install(second).Find("hud/card_crown");
  ASSERT_TRUE(a.ok()) << a.error();
  ASSERT_TRUE(b.ok()) << b.error();
  // The same pointer, not just equal pictures: the two worlds share one atlas.
  EXPECT_EQ(a->atlas.get(), b->atlas.get());
  // A separate drawing made directly, to hold against the shared one.
  auto fresh = game::DrawHudAtlas();
  ASSERT_TRUE(fresh.ok()) << fresh.error();
  EXPECT_TRUE(a->atlas->image().pixels() == (*fresh)->image().pixels()) << "the shared drawing is the art itself";
  // ASSERT, because the loop below indexes both lists by the length of the first.
  ASSERT_EQ(a->atlas->sprites().size(), (*fresh)->sprites().size());
  for (size_t i = 0; i < a->atlas->sprites().size(); ++i)
    EXPECT_EQ(a->atlas->sprites()[i].name, (*fresh)->sprites()[i].name);
}

TEST(Hud, EverySkillIconHasItsOwnGlyph) {
  // Never colour alone: the light glyph pixels differ between any two icons.
  auto atlas = game::DrawHudAtlas();
  ASSERT_TRUE(atlas.ok()) << atlas.error();
  const char* names[] = {"fire", "acid", "ice", "electric", "teeth", "stone", "magic", "laser", "sonic"};
  std::vector<std::vector<bool>> masks;
  for (const char* n : names) {
    // The atlas is asked directly, so the names go without the "hud/" prefix used with
    // SpriteAtlases. A negative index means there is no such sprite.
    int i = (*atlas)->Find(n);
    ASSERT_GE(i, 0) << n;
    const SpriteDef& d = (*atlas)->sprites()[static_cast<size_t>(i)];
    std::vector<bool> m;
    for (int y = 0; y < d.height; ++y)
      for (int x = 0; x < d.width; ++x) {
        Color c = (*atlas)->image().GetPixel(d.x + x, d.y + y).ToColor();
        // A pixel belongs to the glyph if it is mostly opaque and its darkest channel is above
        // 0.85, which makes it nearly white. A coloured background fails on at least one channel,
        // so colour cannot make two icons count as different.
        m.push_back(c.a > 0.5f && std::min({c.r, c.g, c.b}) > 0.85f);
      }
    masks.push_back(std::move(m));
  }
  for (size_t a = 0; a < masks.size(); ++a)
    for (size_t b = a + 1; b < masks.size(); ++b) {
      // `lit` counts the pixels lit in either glyph and `differ` those lit in just one. Two glyphs
      // of 100 pixels that share 60 give 80 / 140 = 0.57 and pass; sharing 90 gives 20 / 110 =
      // 0.18 and fails. Pixels are paired by position, so the icons need the same width and
      // height.
      size_t differ = 0, lit = 0;
      for (size_t k = 0; k < masks[a].size(); ++k) {
        differ += masks[a][k] != masks[b][k];
        lit += masks[a][k] || masks[b][k];
      }
      // Two blank masks would otherwise end in 0 / 0.
      ASSERT_GT(lit, 0u);
      EXPECT_GT(static_cast<float>(differ) / static_cast<float>(lit), 0.3f) << names[a] << " and " << names[b];
    }
}

}  // namespace
}  // namespace wyrm::test
