// The props of the first level as a player sees them, in a real window: the
// dragon arrives at its first waypoint (the autoplay bot picks its element
// and holds its attack), looks at the barrel among the soldiers, blows it
// up, then frees the captive in the cage. Each shot is written into the
// build tree (props_*.png) and checked where the prop stands on screen.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/anim/animator.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/rigidbody.h"
#include "engine/render/camera.h"
#include "engine/render/render_world.h"
#include "game/cameras/camera_controller_fps.h"
#include "game/cameras/camera_script_main.h"
#include "game/enemies/enemy.h"
#include "game/props/cage.h"
#include "game/props/crate.h"
#include "game/props/tnt.h"
#include "game/ui/pause_menu.h"
#include "game/utilities/autoplay.h"
#include "tests/support/game_window.h"

namespace wyrm::test {
namespace {

using game::Skills;

constexpr const char* kLevel = "Levels/Level 1/Content/";

// Turns the aiming view to `target`, as a drag would.
void LookAt(World& w, Vec3 target) {
  auto* rig = game::CameraScriptMain::Instance(w);
  ASSERT_NE(rig, nullptr);
  auto* look = w.FindObjectOfType<game::CameraControllerFPS>();
  const bool on = look && look->enabled();
  if (on) look->SetEnabled(false);
  const Vec3 d = target - rig->transform().position();
  const float yaw = glm::degrees(std::atan2(d.x, d.z));
  const float pitch = -glm::degrees(std::atan2(d.y, std::hypot(d.x, d.z)));
  rig->transform().SetEulerAngles(Vec3(pitch, yaw, 0));
  if (on) look->SetEnabled(true);  // takes its look from the camera
}

// Another window on the display can take the focus, and the game pauses as
// it would for a player; the bot taps Resume and the picture is taken again.
Image ShotInPlay(GameWindow& win, const std::string& png, int frames) {
  auto* pause = win.world->FindObjectOfType<game::PauseMenu>();
  for (int attempt = 0; attempt < 4; ++attempt) {
    Image img = win.Shot(png, frames);
    if (!pause || !pause->paused()) return img;
    RunOptions until;
    until.maxFrames = 600;
    until.fixedDelta = 1.f / 60.f;
    until.stopWhen = [&] { return !pause->paused(); };
    EXPECT_TRUE(win.app->Run(*win.world, until));
  }
  ADD_FAILURE() << png << ": the game stayed paused";
  return Image();
}

// Pixels of a box of `half` pixels each way around `at` on screen that pass
// `test(x, y)`, in image rows.
template <class F>
int CountAround(World& w, const Image& img, Vec3 at, int half, F test) {
  Camera* cam = RenderWorld::Find(w)->mainCamera();
  const Vec3 s = cam->WorldToScreenPoint(at);
  int n = 0;
  for (int y = int(s.y) - half; y < int(s.y) + half; y += 2)
    for (int x = int(s.x) - half; x < int(s.x) + half; x += 2) {
      if (x < 0 || y < 0 || x >= img.width() || y >= img.height()) continue;
      n += test(x, img.height() - 1 - y);
    }
  return n;
}

// Pixels around `at` whose colour passes `test`.
template <class F>
int CountNear(World& w, const Image& img, Vec3 at, int half, F test) {
  return CountAround(w, img, at, half, [&](int x, int y) { return test(img.GetPixel(x, y).ToColor()); });
}

// Pixels around `at` that pass `test` in `img` and are clearly brighter than
// the same pixel in `ref`: the light one shot has and the other has not.
template <class F>
int CountLitUp(World& w, const Image& img, const Image& ref, Vec3 at, int half, F test) {
  return CountAround(w, img, at, half, [&](int x, int y) {
    const Color c = img.GetPixel(x, y).ToColor(), r = ref.GetPixel(x, y).ToColor();
    return test(c) && (c.r + c.g + c.b) - (r.r + r.g + r.b) > 0.4f;
  });
}

bool BarrelRed(Color c) { return c.r > 0.55f && c.g < 0.3f && c.b < 0.3f; }
// Flame orange to white-hot; the sand path behind the barrel passes too,
// so the blast is told from it by a shot of the same place once it is over.
bool Blazing(Color c) { return c.r > 0.9f && c.g > 0.35f; }
bool Pink(Color c) { return c.r > 0.85f && c.b > 0.55f && c.g < 0.75f; }

TEST(PropsWindow, ABarrelBlastAmongTheSoldiersAndAFreedCaptive) {
  GameWindow win(360, 640);
  ASSERT_TRUE(win.ok());
  World& w = *win.world;
  game::Autoplay::Settings bot;
  bot.passive = true;  // the soldiers stay for the pictures
  game::Autoplay& autoplay = game::Autoplay::Install(w, bot);
  RunOptions until;
  until.maxFrames = 1800;
  until.fixedDelta = 1.f / 60.f;
  until.stopWhen = [&] { return autoplay.arrivals() > 0; };
  ASSERT_TRUE(win.app->Run(w, until));
  ASSERT_EQ(autoplay.arrivals(), 1);
  until.maxFrames = 300;  // the turn to the soldiers and the hand-over of the view
  until.stopWhen = nullptr;
  ASSERT_TRUE(win.app->Run(w, until));

  GameObject* barrelObject = w.Find(std::string(kLevel) + "Barrel 1/TNT");
  GameObject* crateObject = w.Find(std::string(kLevel) + "Crate 1");
  GameObject* cageObject = w.Find(std::string(kLevel) + "Cage 1");
  ASSERT_TRUE(barrelObject && crateObject && cageObject);
  auto* barrel = barrelObject->GetComponent<game::TNT>();
  auto* crate = crateObject->GetComponent<game::Crate>();
  auto* cage = cageObject->GetComponent<game::Cage>();
  const Vec3 blastAt = barrelObject->transform().position() + Vec3(0, 0.75f, 0);

  LookAt(w, blastAt);
  Image level = ShotInPlay(win, "props_level.png", 3);

  ASSERT_FALSE(level.empty());
  const int red = CountNear(w, level, blastAt, 30, BarrelRed);
  EXPECT_GT(red, 60) << "the red barrel in view";

  barrel->Explode(Skills::Fire);
  Image blast = ShotInPlay(win, "props_blast.png", 24);
  ASSERT_FALSE(blast.empty());
  EXPECT_LT(CountNear(w, blast, blastAt, 30, BarrelRed), red / 4) << "the barrel is gone";
  EXPECT_FALSE(crate->crateRbs[0]->kinematic()) << "the crate beside it breaks";
  Image over = ShotInPlay(win, "props_blast_over.png", 120);
  ASSERT_FALSE(over.empty());
  EXPECT_GT(CountLitUp(w, blast, over, blastAt, 30, Blazing), 100) << "the fireball fills its place, then clears";

  // The knights stand between the dragon and the cage; the pictures are of the cage.
  std::vector<game::Enemy*> soldiers;
  w.FindObjectsOfType(soldiers);
  for (game::Enemy* e : soldiers) e->gameObject().SetActive(false);
  const Vec3 cageAt = cageObject->transform().position() + Vec3(0, 1.4f, 0);
  LookAt(w, cageAt);
  Image closed = ShotInPlay(win, "props_cage_closed.png", 3);
  ASSERT_FALSE(closed.empty());
  // The happy bubbles fly out every way at random, so they are looked for
  // all round the cage, not only over its middle.
  constexpr int kAroundCage = 60;
  EXPECT_LT(CountNear(w, closed, cageAt, kAroundCage, Pink), 10) << "the captive waits with sad bubbles";
  const float captiveY = cage->animator->transform().position().y;
  cage->RescueDragon(true, RaycastHit{}, Vec3(0));
  Image freed = ShotInPlay(win, "props_cage_freed.png", 40);
  ASSERT_FALSE(freed.empty());
  EXPECT_GT(CountNear(w, freed, cageAt, kAroundCage, Pink), 10) << "happy bubbles";
  ShotInPlay(win, "props_cage_climb.png", 180);
  EXPECT_GT(cage->animator->transform().position().y, captiveY + 1) << "the captive climbs away from 2.6 s";
}

}  // namespace
}  // namespace wyrm::test
