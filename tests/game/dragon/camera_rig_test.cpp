// The camera behaviours the route drives: the follow spring, the follow
// anchor move, the game offset, the focus window and the rig's two views.
#include <gtest/gtest.h>

#include "game/cameras/camera_controller_fps.h"
#include "game/cameras/camera_script_main.h"
#include "game/cameras/follower_camera.h"
#include "game/dragon/player_skills.h"
#include "tests/game/enemies/route_fixture.h"

namespace wyrm::test {
namespace {

using game::FollowerCamera;

TEST(FollowerCamera, SpringSettlesOnTheTargetWithoutPassingIt) {
  for (float smooth : {0.f, 0.1f, 0.5f}) {
    SCOPED_TRACE(smooth);
    float v = 0, x = 0;
    Vec3 vv(0), p(0);
    for (int i = 0; i < 600; ++i) {
      x = game::SmoothDamp(x, 10.f, v, smooth, 1.f / 60);
      p = game::SmoothDamp(p, Vec3(10, -4, 2), vv, smooth, 1.f / 60);
      ASSERT_LE(x, 10.f);
      ASSERT_GE(p.y, -4.f);
    }
    EXPECT_NEAR(x, 10.f, 1e-3f);
    EXPECT_NEAR(glm::distance(p, Vec3(10, -4, 2)), 0, 1e-3f);
  }
}

TEST(FollowerCamera, MovesToItsAnchorThenFollowsAtTheOffsetTakenThere) {
  RouteWorld w;
  GameObject& target = w->CreateObject("Dragon");
  GameObject& anchor = w->CreateObject("Anchor", &target.transform());
  anchor.transform().SetLocalPosition({0, 6, -14});
  GameObject& cam = w->CreateObject("Camera");
  cam.transform().SetPosition({50, 50, 50});
  auto* f = cam.AddComponent<FollowerCamera>();
  f->target = target.ref();
  w.Frames(1);
  f->offset = Vec3(1, 2, 3);
  f->AdjustGameOffset();
  EXPECT_EQ(f->offset, Vec3(1, 2, -10));

  f->SetFollowCameraTransform(&anchor);
  f->GoFollowCameraPosition();
  w.Seconds(1.1f);
  EXPECT_TRUE(f->followEnabled());
  EXPECT_NEAR(glm::distance(cam.transform().position(), Vec3(0, 6, -14)), 0, 1e-3f);
  target.transform().SetPosition({0, 0, 40});
  w.Seconds(5);
  EXPECT_NEAR(glm::distance(cam.transform().position(), Vec3(0, 6, 26)), 0, 0.05f);

  // With no smoothing (floored at 0.0001 s) it is there within one frame.
  f->smoothTime = 0;
  target.transform().SetPosition({30, -8, 90});
  w.Frames(1);
  EXPECT_NEAR(glm::distance(cam.transform().position(), Vec3(30, -2, 76)), 0, 1e-2f);
}

TEST(CameraScriptMain, FocusWindowClosesAfterItsDuration) {
  RouteWorld w;
  auto* rig = w->CreateObject("Rig").AddComponent<game::CameraScriptMain>();
  w.Frames(1);
  rig->SetToFocus(1.f, Vec3(0, 0, 100));
  EXPECT_TRUE(rig->focusOpen());
  w.Seconds(0.9f);
  EXPECT_TRUE(rig->focusOpen());
  w.Seconds(0.2f);
  EXPECT_FALSE(rig->focusOpen());
  // While it was open the rig turned towards the point.
  EXPECT_GT(glm::dot(rig->transform().forward(), Vec3(0, 0, 1)), 0.99f);
}

TEST(CameraScriptMain, FocusWindowWithoutLookAtTurnsNothing) {
  RouteWorld w;
  auto* rig = w->CreateObject("Rig").AddComponent<game::CameraScriptMain>();
  w.Frames(1);
  rig->lookAtActive = false;
  Quat before = rig->transform().rotation();
  rig->SetToFocus(0.5f, Vec3(100, 0, 0));
  w.Seconds(0.3f);
  EXPECT_TRUE(rig->focusOpen());
  EXPECT_EQ(Tweens::Of(*w.world).count(), 0u);
  w.Seconds(0.3f);
  EXPECT_FALSE(rig->focusOpen());
  EXPECT_EQ(rig->transform().rotation(), before);
}

// Records the time of every physics step.
class StepClock : public Behaviour {
  WYRM_BEHAVIOUR(StepClock, Behaviour)
 public:
  void FixedUpdate() override { times.push_back(static_cast<float>(time().time)); }
  std::vector<float> times;
};

// Every physics step of the window, up to and including the one at its end,
// starts a turn of 0.3 x duration; the first step after it closes it.
TEST(CameraScriptMain, AFocusWindowStartsOneTurnOnEveryPhysicsStepUpToItsEnd) {
  RouteWorld w;
  auto* rig = w->CreateObject("Rig").AddComponent<game::CameraScriptMain>();
  auto* clock = w->CreateObject("Clock").AddComponent<StepClock>();
  constexpr float kStep = 0.02f;  // one physics step per frame
  w.Frames(500, kStep);
  const float start = static_cast<float>(w->time().time);
  rig->SetToFocus(2.f, Vec3(0, 0, 100));
  clock->times.clear();
  std::vector<TweenHandle> turns;
  Tweens& tw = Tweens::Of(*w.world);
  while (rig->focusOpen()) {
    w.Frames(1, kStep);
    TweenHandle h = rig->dynamicTween();
    if (h && (turns.empty() || !(turns.back() == h))) turns.push_back(h);
  }
  int stepsInWindow = 0;
  for (float t : clock->times) stepsInWindow += t <= start + 2.f;
  EXPECT_NEAR(stepsInWindow, 100, 1);
  EXPECT_EQ(static_cast<int>(turns.size()), stepsInWindow);
  EXPECT_GT(clock->times.back(), start + 2.f) << "closed on the first step after the end";
  EXPECT_EQ(static_cast<int>(clock->times.size()), stepsInWindow + 1);
  // Each turn lasts 0.6 s: the last one still runs 0.58 s on, not 0.62 s on.
  // It has run two steps by now (it advances in the frame it starts).
  w.Seconds(0.54f, kStep);
  EXPECT_TRUE(tw.IsActive(turns.back()));
  w.Seconds(0.04f, kStep);
  EXPECT_FALSE(tw.IsActive(turns.back()));
}

// The camera flies on while the focus turns run: each one aims again from
// where the rig is now, so it ends looking at the point from its last place,
// not from where the turn began.
TEST(CameraScriptMain, FocusTurnsKeepThePointInViewWhileTheRigMoves) {
  RouteWorld w;
  auto* rig = w->CreateObject("Rig").AddComponent<game::CameraScriptMain>();
  w.Frames(1);
  const Vec3 point(0, 0, 100);
  double start = w->time().time;
  rig->SetToFocus(1.f, point);
  for (int i = 0; i < 90; ++i) {
    float t = static_cast<float>(w->time().time - start);
    rig->transform().SetPosition({100.f * std::min(t, 1.3f) / 1.3f, 0, 0});
    w.Frames(1);
  }
  Vec3 want = glm::normalize(point - rig->transform().position());
  EXPECT_GT(glm::dot(rig->transform().forward(), want), 0.9998f);
}

// The rig with its anchors and look controller, a registered dragon, and the
// level in play unless a case says otherwise.
struct Rig : RouteWorld {
  Rig() {
    game::Combat(*world).gameState = [this](World&) { return inPlay; };
    player = &MakeDragon({0, 0, 0});
    GameObject& camera = world->CreateObject("Camera");
    fps = camera.AddComponent<game::CameraControllerFPS>();
    rig = camera.AddComponent<game::CameraScriptMain>();
    firstPerson = &world->CreateObject("First Person", &player->transform());
    firstPerson->transform().SetLocalPosition({0, 3, 2});
    thirdPerson = &world->CreateObject("Third Person", &player->transform());
    thirdPerson->transform().SetLocalPosition({0, 8, -15});
    thirdPerson->transform().SetEulerAngles({20, 0, 0});
    rig->firstPersonTransform = firstPerson->ref();
    rig->cameraControllerFPS = fps;
    player->cameraControllerFPS = fps;
    rig->SetThirdPersonTransform(thirdPerson);
    fps->SetEnabled(false);
    Frames(1);
  }
  bool inPlay = true;
  game::Player* player;
  game::CameraControllerFPS* fps;
  game::CameraScriptMain* rig;
  GameObject* firstPerson;
  GameObject* thirdPerson;
};

TEST(CameraScriptMain, FirstPersonMoveOnlyInPlay) {
  for (bool inPlay : {false, true}) {
    SCOPED_TRACE(inPlay ? "in play" : "not in play");
    Rig r;
    r.inPlay = inPlay;
    r.rig->FirstPersonCamera();
    EXPECT_EQ(r.rig->fpsState, inPlay);
    EXPECT_EQ(r.rig->tpsState, !inPlay);
    r.Seconds(0.6f);
    Vec3 at = r.rig->transform().position();
    EXPECT_EQ(glm::distance(at, Vec3(0, 3, 2)) < 1e-3f, inPlay);
    EXPECT_EQ(at == Vec3(0), !inPlay);
    EXPECT_EQ(r.fps->enabled(), inPlay);
    EXPECT_EQ(r.player->fpsState, inPlay);
  }
}

TEST(CameraScriptMain, ADeathDuringTheFirstPersonMoveHandsNoAimingViewBack) {
  Rig r;
  r.rig->FirstPersonCamera();
  r.Seconds(0.2f);
  r.player->TakeDamage(r.player->totalHitPoints + r.player->currentHitPoints + 1);
  ASSERT_TRUE(r.player->dead());
  r.Seconds(0.5f);
  EXPECT_FALSE(r.fps->enabled()) << "the look controller stays off for a dead dragon";
  EXPECT_FALSE(r.player->fpsState);
}

TEST(CameraScriptMain, RobotMouthOnlyForElectricAndLaserAtTheEndOfTheFirstPersonMove) {
  const std::pair<game::Skills, bool> cases[] = {
      {game::Skills::Electric, true}, {game::Skills::Laser, true},  {game::Skills::Fire, false},
      {game::Skills::Magic, false},   {game::Skills::Sonic, false},
  };
  for (auto [skill, robot] : cases) {
    SCOPED_TRACE(static_cast<int>(skill));
    Rig r;
    r.player->activeSkill = skill;
    r.rig->FirstPersonCamera();
    r.Seconds(0.4f);
    EXPECT_FALSE(r.player->robotActive());
    r.Seconds(0.2f);
    EXPECT_EQ(r.player->robotActive(), robot);
  }
}

TEST(CameraScriptMain, ThirdPersonMoveEndsAsAChildOfItsAnchorAndStaysThere) {
  Rig r;
  r.fps->SetEnabled(true);
  r.rig->ThirdPersonCamera();
  EXPECT_FALSE(r.fps->enabled());
  r.Seconds(0.4f);
  EXPECT_EQ(r.rig->transform().parent(), nullptr);
  r.Seconds(0.2f);
  EXPECT_EQ(r.rig->transform().parent(), &r.thirdPerson->transform());
  EXPECT_NEAR(glm::distance(r.rig->transform().position(), Vec3(0, 8, -15)), 0, 1e-3f);
  EXPECT_TRUE(r.rig->tpsState);
  EXPECT_FALSE(r.rig->fpsState);

  r.rig->FirstPersonCamera();
  r.Seconds(0.6f);
  EXPECT_EQ(r.rig->transform().parent(), &r.thirdPerson->transform());
  EXPECT_NEAR(glm::distance(r.rig->transform().position(), Vec3(0, 3, 2)), 0, 1e-3f);
}

// The aiming view's look controller is on before the turn to the enemies
// ends; it goes on from the enemy, never back to where it was switched on.
TEST(CameraScriptMain, AfterTheFirstPersonMoveTheViewStaysOnTheFirstEnemy) {
  Rig r;
  r.Load("route/three_stops.json");
  r.player->currentWaypointNumber = 1;
  r.fps->SetEnabled(true);  // as the dragon's first-person switch does
  r.rig->FirstPersonCamera();
  r.Seconds(2.f);
  const Vec3 want = glm::normalize(Vec3(0, 0, 8) - Vec3(0, 3, 2));
  EXPECT_GT(glm::dot(r.rig->transform().forward(), want), 0.9999f);
  r.Seconds(1.f);
  EXPECT_GT(glm::dot(r.rig->transform().forward(), want), 0.9999f);
  EXPECT_TRUE(r.fps->enabled());
}

TEST(CameraScriptMain, TurnsToTheFirstEnemyOfTheReachedWaypointIfItHasOne) {
  for (bool withEnemies : {false, true}) {
    SCOPED_TRACE(withEnemies ? "with enemies" : "without enemies");
    Rig r;
    r.Load("route/three_stops.json");
    if (!withEnemies) r.Stop(0).enemies.clear();
    else r.EnemyAt(0).alive = false;  // dead or alive, the first one is looked at
    r.player->currentWaypointNumber = 1;
    r.rig->transform().SetPosition({0, 0, -20});
    Quat before = r.rig->transform().rotation();
    r.rig->ResetParameters();
    r.Seconds(1.1f);
    if (withEnemies) {
      Vec3 want = glm::normalize(Vec3(0, 0, 8) - Vec3(0, 0, -20));
      EXPECT_GT(glm::dot(r.rig->transform().forward(), want), 0.9999f);
    } else {
      EXPECT_EQ(r.rig->transform().rotation(), before);
    }
  }
}

// A rig destroyed mid-move stops there: the move's end (look controller on,
// the dragon's aiming state) never runs.
TEST(CameraScriptMain, DestroyedRigEndsItsMovesWithoutCompleting) {
  Rig r;
  r.rig->FirstPersonCamera();
  r.rig->SetToFocus(1.f, Vec3(100, 0, 0));
  r.Seconds(0.2f);
  r->Destroy(*r.rig);
  r.Frames(1);
  GameObject& camera = *r->Find("Camera");
  Vec3 at = camera.transform().position();
  Quat facing = camera.transform().rotation();
  r.Seconds(1);
  EXPECT_EQ(camera.transform().position(), at);
  EXPECT_EQ(camera.transform().rotation(), facing);
  EXPECT_FALSE(r.fps->enabled());
  EXPECT_FALSE(r.player->fpsState);
}

}  // namespace
}  // namespace wyrm::test
