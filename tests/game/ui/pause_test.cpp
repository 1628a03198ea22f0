// The pause panel in the real game scene: opened by its button or by the app
// losing focus, it stops game time (soldiers, tweens and routines hold, and
// the game goes on exactly where it stopped), keeps presses from the game,
// changes and keeps the player's settings, and saves before it quits.
#include <fmt/format.h>

#include <functional>
#include <optional>
#include <stdexcept>

#include "engine/audio/audio.h"
#include "engine/input/input.h"
#include "engine/platform/save_system.h"
#include "engine/platform/store.h"
#include "engine/ui/slider.h"
#include "game/core/route_links.h"
#include "game/core/settings.h"
#include "game/core/sounds.h"
#include "game/enemies/enemy.h"
#include "game/input/input_manager.h"
#include "game/ui/pause_menu.h"
#include "game/ui/ui_sounds.h"
#include "tests/engine/platform/other_client.h"
#include "tests/game/sound/play_watch.h"
#include "tests/game/ui/hud.h"

namespace wyrm::test {
namespace {

using game::PauseMenu;
using game::Settings;
using game::Skills;

// Fixture for the whole suite: the game scene on a 720 by 1280 screen, driven only through queued
// input and whole frames. Its helpers push events first and step afterwards, so a pushed press or
// move has no effect that can be checked until a frame has run.
struct Paused : Hud {
  Paused() {
    // The size goes in before any test measures something: centres and corners are read in screen
    // pixels, and literals such as (360, 640), the middle of the screen, count on it.
    input().Push(InputEvent::Screen(Vec2(720, 1280)));
    tw.Frames(1);
  }
  PauseMenu& menu() { return *world().FindObjectOfType<PauseMenu>(true); }
  // `child` is the name of an object under the card, such as "Resume". The result is dereferenced
  // unchecked, as in menu(), so a renamed or moved button breaks every test that clicks it.
  GameObject& Card(const char* child) { return *world().Find(std::string("Pause/Safe/Panel/Card/") + child); }
  /// The level in play with the game screen up.
  void Play() {
    Pick({Skills::Fire});
    game::RouteUiCall(world(), game::RouteUi::ShowGameScreen);
    tw.Frames(2);  // the pause button shows, then is laid out
  }
  // Queues the move without running a frame, so a Press() pushed right after it lands at the new
  // place within the same frame.
  void At(Vec2 p) { input().Push(InputEvent::Warp(p)); }
  /// A press and release over `o`, a frame each.
  void Click(GameObject& o) {
    // The position goes in before the press, and press and release get a frame each so that the UI
    // sees the button go down and then up. The last frame lets the click's handlers run, so
    // callers can check the outcome at once.
    At(ScreenCentre(o));
    Press();
    tw.Frames(1);
    Release();
    tw.Frames(1);
  }
  /// Down at `from`, through `to` over a few frames, up there.
  void Drag(Vec2 from, Vec2 to) {
    At(from);
    Press();
    tw.Frames(1);
    // Four equal steps, the last exactly on `to`: from (360, 640) to (200, 300) the pointer passes
    // (320, 555), (280, 470) and (240, 385). The divisor must be a float, as i / 4 in whole
    // numbers would stay 0 until the final step.
    for (int i = 1; i <= 4; ++i) {
      At(glm::mix(from, to, i / 4.f));
      tw.Frames(1);
    }
    Release();
    tw.Frames(1);
  }
};

TEST(Pause, TheButtonOpensThePanelWhoseControlsChangeAndKeepTheSettings) {
  Paused p;
  PauseMenu& menu = p.menu();
  EXPECT_FALSE(menu.pauseButton->activeInHierarchy()) << "nothing to pause on the start screen";
  p.Play();
  ASSERT_TRUE(menu.pauseButton->activeInHierarchy());
  // Hovers first without pressing: the dragon has to know that the pointer is on the UI before a
  // press comes, so the check follows a frame with only the move.
  p.At(ScreenCentre(*menu.pauseButton));
  p.tw.Frames(1);
  EXPECT_TRUE(p.dragon().CheckIfOnUI()) << "a press on the pause button does not breathe";
  p.Click(*menu.pauseButton);
  ASSERT_TRUE(menu.paused());
  EXPECT_EQ(p.world().time().timeScale, 0.f);
  EXPECT_TRUE(menu.panel->activeInHierarchy());
  EXPECT_FALSE(menu.pauseButton->activeInHierarchy());

  int taps = 0;
  game::TapEvents& events = game::InputManager::Events(p.world());
  // The address of `taps` is the key under which both handlers are added and later removed. The
  // handlers write to a local that is destroyed before `p`, so they must be removed before the
  // test ends.
  events.Clicked.Add(&taps, [&] { ++taps; });
  events.ClickHold.Add(&taps, [&] { ++taps; });
  p.Drag(Vec2(360, 640), Vec2(200, 300));  // across the dimmed game
  EXPECT_EQ(taps, 0) << "no press reaches the game under the panel";

  p.Click(p.Card("Sound"));
  p.Click(p.Card("Music"));
  // A reference, not a snapshot: the later clicks and the drag are read through the same object.
  const Settings& settings = Settings::Of(p.world());
  EXPECT_FALSE(settings.sfx());
  EXPECT_FALSE(settings.music());
  EXPECT_FALSE(game::Sounds::Of(p.world()).sfxEnabled());
  // The fallback of -1 tells a missing key from a stored 0, so this passes only if "off" was
  // really written.
  EXPECT_EQ(p.prefs().GetInt(Settings::kKeySfx, -1), 0);
  EXPECT_EQ(p.prefs().GetInt(Settings::kKeyMusic, -1), 0);
  EXPECT_EQ(menu.sfxLabel->text, "SOUND: OFF");
  EXPECT_EQ(menu.musicLabel->text, "MUSIC: OFF");
  // The second click has to turn the sound on again and overwrite the stored 0 with 1, which shows
  // a toggle and not just a switch to off.
  p.Click(p.Card("Sound"));
  EXPECT_TRUE(settings.sfx());
  EXPECT_EQ(p.prefs().GetInt(Settings::kKeySfx, -1), 1);

  // From the knob to the track's right end: the fastest aim, kept on release.
  Vec2 c[4];
  menu.aimSlider->GetComponent<RectTransform>()->GetScreenCorners(c);
  const Vec2 knob = ScreenCentre(menu.aimSlider->handleRect->gameObject());
  p.At(knob);
  p.Press();
  p.tw.Frames(1);
  // The pointer goes 40 pixels past the track's right edge, c[2].x, so the value must stop at the
  // end of its range. The height stays at the knob's, and the finger stays down until the stored
  // key has been checked.
  p.At(Vec2(c[2].x + 40, knob.y));
  p.tw.Frames(1);
  EXPECT_FLOAT_EQ(settings.aimSensitivity(), Settings::kMaxAim) << "applies while dragging";
  EXPECT_FALSE(p.prefs().HasKey(Settings::kKeyAimSensitivity)) << "stored only when the finger lifts";
  p.Release();
  p.tw.Frames(1);
  // The speed is stored as a whole number of hundredths: 2.5 becomes 250, and the label shows the
  // same value with one decimal.
  EXPECT_EQ(p.prefs().GetInt(Settings::kKeyAimSensitivity, -1), 250);
  EXPECT_EQ(menu.aimLabel->text, "AIM SPEED  2.5x");

  p.Click(p.Card("Resume"));
  EXPECT_FALSE(menu.paused());
  EXPECT_EQ(p.world().time().timeScale, 1.f);
  EXPECT_FALSE(menu.panel->activeInHierarchy());
  EXPECT_TRUE(menu.pauseButton->activeInHierarchy());
  events.Clicked.Remove(&taps);
  events.ClickHold.Remove(&taps);
}

TEST(Pause, EveryButtonClickIsHeardOnce) {
  Paused p;
  SilentAudio(p.world());
  game::Sounds& sounds = game::Sounds::Install(p.world());
  game::InstallUiSounds(p.world());
  // The watch needs the installed Sounds, and the UI sounds are hooked up before the level starts,
  // so the first click on the pause button is already counted.
  PlayWatch plays(sounds);
  plays.Watch(game::Sfx::Click);
  p.Play();
  PauseMenu& menu = p.menu();
  int clicks = 0;
  // The order matters, as each button can be clicked only in the state the one before it left: the
  // pause button opens the panel, Music leaves it open, and Resume closes it.
  for (GameObject* o : {menu.pauseButton.get(), &p.Card("Music"), &p.Card("Resume")}) {
    p.Click(*o);
    plays.Sample();
    // The count is a running total, so the expected values are 1, 2 and 3. A click that sounded
    // twice would put this check or a later one out.
    EXPECT_EQ(plays.starts(game::Sfx::Click), ++clicks) << o->path();
    plays.Run(p.world(), 0.1f);
  }
  p.At(Vec2(360, 640));
  p.Press();
  p.tw.Frames(1);
  p.Release();
  plays.Run(p.world(), 0.1f);
  EXPECT_EQ(plays.starts(game::Sfx::Click), clicks) << "a press on the game is no click";
}

TEST(Pause, LosingFocusInPlayOpensThePanelAndItStaysUntilResumed) {
  Paused p;
  p.world().SetFocused(false);
  p.tw.Frames(2);
  p.world().SetFocused(true);
  EXPECT_FALSE(p.menu().paused()) << "the start screen has no play to pause";
  p.Play();
  p.world().SetFocused(false);
  p.tw.Frames(1);
  EXPECT_TRUE(p.menu().paused());
  EXPECT_EQ(p.world().time().timeScale, 0.f);
  p.world().SetFocused(true);
  p.tw.Frames(30);
  EXPECT_TRUE(p.menu().panel->activeInHierarchy()) << "back in the app, the player resumes when ready";
  // Called directly with no frame after it: the time scale has to be back to 1 when the call
  // returns.
  p.menu().OnResumeButton();
  EXPECT_EQ(p.world().time().timeScale, 1.f);
}

// The back key on the panel is Resume and does not also quit, even held;
// the music is silent while the panel is up and the player's setting stays.
TEST(Pause, TheBackKeyResumesAndTheMusicIsSilentWhilePaused) {
  Paused p;
  p.Play();
  game::Sounds& sounds = game::Sounds::Of(p.world());
  ASSERT_FALSE(sounds.musicHeld());
  p.world().SetFocused(false);
  p.tw.Frames(1);
  ASSERT_TRUE(p.menu().paused());
  EXPECT_TRUE(sounds.musicHeld()) << "no music under the pause";
  EXPECT_TRUE(Settings::Of(p.world()).music()) << "the player's setting is kept";
  p.world().SetFocused(true);
  // Only the press is pushed, so the key stays down for all three frames. One of them resumes; the
  // others see the key still held with the panel closed, where it must not be taken for a new
  // press that quits.
  p.input().Push(InputEvent::Press(Control::Escape));
  p.tw.Frames(3);  // held over several frames, as a finger or key is
  EXPECT_FALSE(p.menu().paused());
  EXPECT_EQ(p.world().time().timeScale, 1.f);
  EXPECT_FALSE(p.world().quitRequested()) << "the press that resumed does not quit";
  EXPECT_FALSE(sounds.musicHeld());
  // Letting go is checked apart from holding, since a quit bound to the key's release would show
  // only now.
  p.input().Push(InputEvent::Release(Control::Escape));
  p.tw.Frames(1);
  EXPECT_FALSE(p.world().quitRequested());
}

// Plays the real level until soldiers walk: the fly-in, the landing, the
// group closing in.
void IntoTheFight(Paused& p) {
  p.tw.Seconds(1.5f);  // the level's slot count and route are known by then
  // Gives the dragon one Fire skill for each slot the level asks for, filling the slots after each
  // one is added.
  for (int i = 0; i < p.lm().elementCount; ++i) {
    p.lm().AddToSkills(Skills::Fire);
    p.dragon().FillSkillSlots();
  }
  p.dragon().StartGameState();
  // At most 1800 frames, 30 seconds of game time. A fly-in that never lands ends the loop and
  // fails the check below it instead of hanging the suite.
  for (int i = 0; i < 60 * 30 && p.dragon().currentWaypointNumber < 1; ++i) p.tw.Frames(1);
  // A failed ASSERT returns only from this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE
  // to stop as well.
  ASSERT_EQ(p.dragon().currentWaypointNumber, 1) << "the fly-in landed";
  ASSERT_TRUE(p.ui().gameScreen->activeSelf());
  p.tw.Seconds(2.f);  // the group closes in
}

std::vector<Vec3> SoldierPositions(World& w) {
  // The positions keep the order of the search, and callers compare whole vectors exactly, so a
  // soldier gained or lost counts as a difference as much as one that moved.
  std::vector<game::Enemy*> enemies;
  w.FindObjectsOfType(enemies);
  std::vector<Vec3> out;
  for (game::Enemy* e : enemies) out.push_back(e->transform().position());
  return out;
}

// Where everything of the game is, and where the random numbers are: every
// object but the pause panel's own (which is laid out once shown), by path,
// active flag and world pose, exactly.
std::vector<std::string> GameState(World& w) {
  std::vector<std::string> out;
  // A std::function, because the lambda calls itself by name. It lists a parent before its
  // children, so the same index means the same object in two worlds that match.
  std::function<void(GameObject&)> walk = [&](GameObject& o) {
    const Vec3 p = o.transform().position();
    const Quat q = o.transform().rotation();
    // fmt prints a float with the digits needed to read back the same value, so equal lines mean
    // equal poses with no tolerance.
    out.push_back(fmt::format("{} {} {} {} {} {} {} {} {}", o.path(), o.activeSelf(), p.x, p.y, p.z, q.x, q.y, q.z, q.w));
    for (int i = 0; i < o.transform().childCount(); ++i) walk(o.transform().GetChild(i)->gameObject());
  };
  for (GameObject* root : w.roots())
    if (root->name() != "Pause") walk(*root);
  // Range() draws a number and so moves the generator on. Call this at the end, equally often for
  // each world compared; a single extra draw made during the pause would show up here.
  out.push_back(fmt::format("time {} random {}", w.time().time, w.random().Range(0, 1 << 30)));
  return out;
}

TEST(Pause, GameTimeHoldsWhilePausedAndGoesOnExactlyAsIfNeverPaused) {
  // Two worlds take the same steps and only one is paused. The equal hashes below show that a
  // later difference can come only from the pause.
  Paused paused, straight;
  ASSERT_NO_FATAL_FAILURE(IntoTheFight(paused));
  ASSERT_NO_FATAL_FAILURE(IntoTheFight(straight));
  ASSERT_EQ(paused.world().StateHash(), straight.world().StateHash()) << "the same game so far";
  const std::vector<Vec3> before = SoldierPositions(paused.world());
  ASSERT_FALSE(before.empty());
  const size_t routines = paused.world().routines().count();
  const double gameTime = paused.world().time().time;

  paused.menu().OnPauseButton();
  // Opening the panel changes the world itself, so one frame passes before the hash is taken as
  // the baseline for the 120 held frames.
  paused.tw.Frames(1);
  const uint64_t held = paused.world().StateHash();
  paused.tw.Frames(120);
  EXPECT_EQ(paused.world().StateHash(), held) << "nothing moved or changed in 2 s of pause";
  EXPECT_EQ(SoldierPositions(paused.world()), before) << "the soldiers stand";
  EXPECT_EQ(paused.world().routines().count(), routines);
  EXPECT_EQ(paused.world().time().time, gameTime);

  paused.menu().OnResumeButton();
  // Both worlds get 90 frames of play, 1.5 s. The frames spent behind the panel are not made up in
  // the other world, because they must not count as game time.
  paused.tw.Frames(90);
  straight.tw.Frames(90);
  const std::vector<std::string> a = GameState(paused.world()), b = GameState(straight.world());
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) EXPECT_EQ(a[i], b[i]) << "resumed exactly where it stopped";
  EXPECT_NE(SoldierPositions(paused.world()), before) << "and the soldiers walk on";
}

TEST(Pause, QuitSavesFirstAndSaysSoWhenSavingFails) {
  Paused p;
  p.Play();
  // The save callback reads this flag by reference on every save, so clearing it later repairs the
  // same registration.
  bool failing = true;
  SaveRegistration kept = p.world().FindService<SaveSystem>()->Register(
      "probe", {[&]() -> std::string {
                  if (failing) throw std::runtime_error("disk full");
                  return "progress";
                },
                [](std::string_view) { return Status(); }});
  PauseMenu& menu = p.menu();
  menu.OnPauseButton();
  p.tw.Frames(1);
  p.Click(p.Card("Quit"));
  EXPECT_FALSE(p.world().quitRequested()) << "not while progress is unsaved";
  EXPECT_NE(menu.notice->text.find("COULD NOT BE SAVED"), std::string::npos);
  EXPECT_EQ(p.world().log().CountCaptured("progress not saved"), 1);
  failing = false;
  p.Click(p.Card("Quit"));
  EXPECT_TRUE(p.world().quitRequested()) << "saved now, so it goes";
  // A second press after a failed save quits even if saving fails again, so the quit request alone
  // proves nothing. Reading the entry back shows that this press saved.
  auto stored = p.world().FindService<Store>()->ReadSave("default", "probe");
  ASSERT_TRUE(stored.ok()) << stored.error();
  EXPECT_EQ(stored.value(), std::optional<std::string>("progress"));
}

TEST(Pause, QuitWaitsForTheCommitAndSaysSoWhenTheFileRefusesIt) {
  Paused p;
  p.Play();
  std::string progress = "won level 2";
  SaveRegistration kept = p.world().FindService<SaveSystem>()->Register(
      "probe", {[&] { return progress; }, [](std::string_view) { return Status(); }});
  Store& store = *p.world().FindService<Store>();
  {
    // Another program keeps the file's write lock past the store's wait.
    test::OtherClient holder(store.path());
    // SQLite lets no other connection write while this transaction is open, so the save can be
    // handed over but its commit has to fail. COMMIT below gives the lock back before Quit is
    // pressed again.
    ASSERT_EQ(holder.Exec("BEGIN EXCLUSIVE"), SQLITE_OK);
    p.menu().OnPauseButton();
    p.tw.Frames(1);
    p.Click(p.Card("Quit"));
    EXPECT_FALSE(p.world().quitRequested()) << "the save was handed over but never committed";
    EXPECT_NE(p.menu().notice->text.find("COULD NOT BE SAVED"), std::string::npos);
    ASSERT_EQ(holder.Exec("COMMIT"), SQLITE_OK);
  }
  p.Click(p.Card("Quit"));
  EXPECT_TRUE(p.world().quitRequested());
  // Opens the data directory anew instead of asking the running store, so the value has to come
  // from the file.
  auto onDisk = Store::OpenForInspection(store.dataDir());
  ASSERT_TRUE(onDisk.ok()) << onDisk.error();
  auto stored = onDisk.value()->ReadSave("default", "probe");
  ASSERT_TRUE(stored.ok()) << stored.error();
  EXPECT_EQ(stored.value(), std::optional<std::string>("won level 2")) << "in the file when the game quits";
}

TEST(Pause, AFailedSaveStillQuitsOnTheSecondPress) {
  Paused p;
  p.Play();
  // This callback throws on every save, so the quit on the second press cannot be due to a save
  // that worked.
  SaveRegistration broken = p.world().FindService<SaveSystem>()->Register(
      "probe", {[]() -> std::string { throw std::runtime_error("disk full"); }, [](std::string_view) { return Status(); }});
  p.menu().OnPauseButton();
  p.menu().OnQuitButton();
  EXPECT_FALSE(p.world().quitRequested());
  p.menu().OnQuitButton();
  EXPECT_TRUE(p.world().quitRequested()) << "the player chose to leave anyway";
}

TEST(Pause, ARestartKeepsSoundMusicAndAimSpeed) {
  TempDir dir;
  app::Options o;
  o.dataDir = (dir.path() / "data").string();
  o.assetsDir = AssetsDir().string();
  o.scene = "game";
  {
    // The first world lives only in this block. It must be gone before the second is built on the
    // same data directory, so that the settings can come only from what was stored.
    auto made = app::MakeGameWorld(o, true);
    ASSERT_TRUE(made.ok()) << made.error();
    World& w = *made.value();
    w.Step(1.f / 60);
    Settings& s = Settings::Of(w);
    EXPECT_TRUE(s.sfx() && s.music());
    // Checked before anything is set, so the values found after the restart cannot be mistaken for
    // defaults.
    EXPECT_FLOAT_EQ(s.aimSensitivity(), 1.f) << "the standard speed for a new player";
    ASSERT_TRUE(s.SetSfx(false));
    ASSERT_TRUE(s.SetMusic(false));
    ASSERT_TRUE(s.SetAimSensitivity(0.6f));
  }
  auto made = app::MakeGameWorld(o, true);
  ASSERT_TRUE(made.ok()) << made.error();
  World& w = *made.value();
  w.Step(1.f / 60);
  const Settings& s = Settings::Of(w);
  EXPECT_FALSE(s.sfx());
  EXPECT_FALSE(s.music());
  EXPECT_FLOAT_EQ(s.aimSensitivity(), 0.6f);
  Audio* audio = w.FindService<Audio>();
  ASSERT_NE(audio, nullptr);
  EXPECT_EQ(audio->busVolume(game::kSfxBus), 0.f) << "applied from the start";
  EXPECT_EQ(audio->busVolume(game::kMusicBus), 0.f);
  PauseMenu* menu = w.FindObjectOfType<PauseMenu>(true);
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->sfxLabel->text, "SOUND: OFF");
  // The slider holds a position, not a speed, so the stored 0.6 goes through AimPosition before
  // the two are compared.
  EXPECT_NEAR(menu->aimSlider->value(), Settings::AimPosition(0.6f), 1e-6f);
}

TEST(Pause, StoredSettingsOutsideTheirRangeAreHeldToIt) {
  struct Case {
    int stored;
    float scale;
  };
  // Stored hundredths against the speed they give: 1000 is held to 250, which is 2.5; -5 is held
  // to the lower limit of 40; 100 lies in range and gives 1.0 with no warning.
  for (Case c : {Case{1000, Settings::kMaxAim}, Case{-5, Settings::kMinAim}, Case{100, 1.f}}) {
    // A new game for each case, so the warnings counted below are from this case alone. The values
    // are stored before Install, which is where the settings read them.
    Game g;
    ASSERT_TRUE(g.prefs().SetInt(Settings::kKeyAimSensitivity, c.stored));
    ASSERT_TRUE(g.prefs().SetInt(Settings::kKeySfx, 7));
    const Settings& s = Settings::Install(g.world());
    EXPECT_FLOAT_EQ(s.aimSensitivity(), c.scale) << c.stored;
    EXPECT_TRUE(s.sfx()) << "any non-zero is on";
    EXPECT_EQ(g.world().log().CountCaptured("outside 40..250"), c.stored == 100 ? 0 : 1);
  }
}

}  // namespace
}  // namespace wyrm::test
