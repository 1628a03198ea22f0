// Player: route travel along the current level's waypoints.
#include <cmath>

#include "engine/anim/anim_param.h"
#include "engine/anim/animator.h"
#include "engine/render/particle_system.h"
#include "engine/scene/show.h"
#include "engine/spline/spline_path.h"
#include "engine/tween/tween.h"
#include "game/cameras/camera_controller_fps.h"
#include "game/cameras/camera_script_main.h"
#include "game/cameras/follower_camera.h"
#include "game/dragon/player.h"
#include "game/enemies/waypoint.h"

namespace wyrm::game {

namespace {
constexpr float kFlightSpeed = 40.f;  // world units per second
const AnimParam kFlyToPosition("FlyToPosition");
const AnimParam kTakeOff("TakeOff");
const AnimParam kLand("Land");
const AnimParam kFinal("Final");
}  // namespace

void Player::TravelFields(FieldVisitor& v) {
  v.Field("splineFollower", splineFollower);
  v.Field("dragon", dragon);
  v.Field("followerCamera", followerCamera);
  v.Field("cameraScriptMain", cameraScriptMain);
  v.Field("cameraControllerFPS", cameraControllerFPS);
  v.Field("landingPoof", landingPoof);
  v.Field("slamFx", slamFx);
  v.Field("windLines", windLines);
}

void Player::DescribeTravel(TypeBuilder<Player>& t) {
  t.Method("StartGameState", &Player::StartGameState);
  t.Method("LandAtFirstWaypoint", &Player::LandAtFirstWaypoint);
  t.Method("NextWaypoint", &Player::NextWaypoint);
  t.Method("Finish", &Player::Finish);
}

// The follower is enabled only for the fly-in.
void Player::TravelAwake() {
  if (SplineFollower* s = splineFollower.get()) s->SetEnabled(false);
  // A beaten group sends the dragon on; the handler goes with the dragon.
  Links(world()).groupBeaten.Add(this, &Player::NextWaypoint);
}

void Player::TakeRoutePath(Waypoint& first) {
  SplineFollower* s = splineFollower.get();
  if (!s) return;
  // One dragon serves every level: the fly-in that the current route
  // carries beside its waypoints wins over the scene's binding.
  Transform* route = first.transform().parent();
  if (!route) return;
  for (int i = 0; i < route->childCount(); ++i) {
    GameObject& c = route->GetChild(i)->gameObject();
    if (!c.activeInHierarchy()) continue;
    if (SplinePath* p = c.GetComponent<SplinePath>()) {
      s->SetPath(p);
      return;
    }
  }
}

void Player::TravelStart() {
  movementDictionary[MovementType::Walk] = &Player::Walk;
  movementDictionary[MovementType::Jump] = &Player::Jump;
  movementDictionary[MovementType::Fly] = &Player::Fly;
}

Animator* Player::DragonModel() const {
  if (dragonModelIndex < 0 || dragonModelIndex >= static_cast<int>(dragon.size())) return nullptr;
  return dragon[dragonModelIndex].get();
}

Transform& Player::ModelTransform() const {
  Animator* model = DragonModel();
  return model ? model->transform() : transform();
}

void Player::Ui(RouteUi call) {
  RouteUiCall(world(), call);
}

std::span<const Ref<Waypoint>> Player::Route() {
  std::span<const Ref<Waypoint>> route = CurrentWaypoints(world());
  if (route.empty()) log().Once(LogLevel::Error, "Player.noWaypoints", "Player: the current level has no waypoints; the dragon stays where it is");
  return route;
}

void Player::StartGameState() { StartRoutine(StartingRoutine()); }

Routine Player::StartingRoutine() {
  ElementsComplete(world());
  std::span<const Ref<Waypoint>> route = Route();
  totalWaypointNumber = static_cast<int>(route.size());
  if (route.empty()) co_return;
  co_await WaitSeconds(3.f);
  if (FollowerCamera* f = followerCamera.get()) f->GoFollowCameraPosition();
  Sounds::Of(world()).Play(Sfx::Whoosh);
  StartRoutine(FlyRoutine());
  route = Route();
  if (!route.empty()) currentWaypoint = route.front();
  if (Waypoint* first = currentWaypoint.get()) TakeRoutePath(*first);
  Enable(splineFollower, true);
}

Routine Player::FlyRoutine() {
  co_await WaitSeconds(0.1f);
  if (Animator* model = DragonModel()) model->SetTrigger(kFlyToPosition);
}

void Player::LandAtFirstWaypoint() {
  std::span<const Ref<Waypoint>> route = Route();
  // A second end-of-path call would engage the next group early.
  if (_landed || route.empty()) return;
  // Before the fly-in the run has not taken its route: a landing then would
  // count against a route size of 0 and index past the end.
  if (!currentWaypoint) {
    log().Once(LogLevel::Warning, "Player.landBeforeRun", "Player.LandAtFirstWaypoint: the fly-in has not started; ignored");
    return;
  }
  Waypoint* first = route.front().get();
  if (!first) return;
  _landed = true;
  LandSequence(first->transform().position());
  EndOfMove();
  Enable(followerCamera, true);
  if (SplineFollower* s = splineFollower.get()) s->SetEnabled(false);
  Ui(RouteUi::ShowGameScreen);
  Ui(RouteUi::UpdatePlayerHealth);
  Ui(RouteUi::FadeInHealthBar);
  StartRoutine(SlamFxRoutine());
}

Routine Player::SlamFxRoutine() {
  co_await WaitSeconds(0.5f);
  Show(slamFx, true);
  co_await WaitSeconds(0.5f);
  Ui(RouteUi::SetFirstSkillActive);
}

void Player::LandSequence(Vec3 landDestination) {
  Waypoint* at = currentWaypoint.get();
  if (!at || !at->tps) return;
  if (FollowerCamera* f = followerCamera.get()) f->AdjustGameOffset();
  Vec3 d = landDestination - Vec3(0, 2, 0);
  Tweens& tw = Tweens::Of(world());
  tw.Move(transform(), d, 0.5f);
  Ref<Player> self(this);
  tw.Move(ModelTransform(), d, 1.f).SetEase(Ease::InOutSine).OnComplete([self] {
    if (Player* p = self.get()) p->StartRoutine(p->GoFirstPersonCameraRoutine());
  });
  if (Animator* model = DragonModel()) {
    model->SetApplyRootMotion(false);
    model->SetTrigger(kLand);
  }
}

void Player::EndOfMove() {
  SetRaycastOrigin();
  std::span<const Ref<Waypoint>> route = Route();
  if (currentWaypointNumber >= static_cast<int>(route.size())) return;
  if (Waypoint* reached = route[currentWaypointNumber].get()) reached->EngageEnemies();
  ++currentWaypointNumber;
  if (currentWaypointNumber == totalWaypointNumber) {
    Finish();
    return;
  }
  if (currentWaypointNumber >= static_cast<int>(route.size())) return;
  currentWaypoint = route[currentWaypointNumber];
  NormalControls();
}

void Player::NextWaypoint() {
  // A dead dragon's route is over: a group that still dies (a barrel's
  // blast outlives the dragon) sends it nowhere.
  if (_dead || currentWaypointNumber == totalWaypointNumber) return;
  _departing = true;
  StartRoutine(MoveRoutine());
}

Routine Player::MoveRoutine() {
  co_await WaitSeconds(2.f);
  // A group that died ahead of the dragon sends it on while it is still
  // flying there: this move waits for that arrival rather than start a
  // second flight to the same stop (two arrivals would skip a waypoint).
  // The departure steps come after the wait, since the arrival hands the
  // controls back.
  if (inTransition) co_await WaitUntil([this] { return !inTransition; });
  if (_dead) co_return;
  Depart();
  co_await WaitSeconds(1.f);
  if (_dead) co_return;
  if (Waypoint* next = currentWaypoint.get(); next && next->tps) GoThirdPersonCamera();
  Move();
}

void Player::Depart() {
  DisableSkillUse();
  StopSkills();
  StopAllEffects();
  Ui(RouteUi::HideSkillButtons);
  Enable(cameraControllerFPS, false);
}

void Player::Move() {
  _departing = false;  // from here the flight itself (inTransition) holds the controls
  if (_dead || _finished || currentWaypointNumber == totalWaypointNumber) return;
  std::span<const Ref<Waypoint>> route = Route();
  if (currentWaypointNumber >= static_cast<int>(route.size())) return;
  Waypoint* to = route[currentWaypointNumber].get();
  if (!to) return;
  destination = to->transform().position();
  duration = glm::distance(transform().position(), destination) / kFlightSpeed;
  auto it = movementDictionary.find(to->movementType);
  if (it != movementDictionary.end()) (this->*(it->second))();
}

void Player::Walk() { log().Info("Walking"); }
void Player::Jump() { log().Info("Jumping"); }
void Player::Fly() { StartRoutine(TakeOffAndFlyRoutine()); }

Routine Player::TakeOffAndFlyRoutine() {
  inTransition = true;
  Sounds::Of(world()).Play(Sfx::Whoosh);
  Tweens& tw = Tweens::Of(world());
  CameraScriptMain* rig = cameraScriptMain.get();
  if (rig) tw.LookAt(rig->transform(), destination, 0.5f);
  Ref<Player> self(this);
  Waypoint* to = currentWaypoint.get();
  if (to && to->tps) {
    if (Animator* model = DragonModel()) {
      model->SetTrigger(kTakeOff);
      model->SetApplyRootMotion(true);
    }
    Transform& m = ModelTransform();
    tw.MoveAxis(m, 1, m.position().y + 2, 3.f);
    co_await WaitSeconds(3.f);
    Vec3 p = transform().position();
    Vec3 goal = p + (destination - p) * 0.7f;
    tw.Move(transform(), goal, duration).SetEase(Ease::InOutSine).OnComplete([self] {
      if (Player* pl = self.get()) pl->ThirdPersonArrival();
    });
    co_return;
  }
  if (FollowerCamera* f = followerCamera.get()) {
    f->target = rig ? rig->firstPersonTransform : Ref<GameObject>();
    f->offset = Vec3(0);
    f->smoothTime = 0;
    f->SetEnabled(true);
  }
  float half = duration * 0.5f;
  Show(windLines, true);
  StartRoutine(LandingFxRoutine(duration * 0.9f));
  Ui(RouteUi::FadeOutHealthBar);
  // One jump of height 50 with the eased progress over the whole arc.
  Vec3 from = transform().position();
  Vec3 to3 = destination;
  tw.Value(&gameObject(), 0.f, 1.f, duration,
           [self, from, to3](float k) {
             Player* pl = self.get();
             if (!pl) return;
             // Weighted so the last update lands exactly on the waypoint.
             Vec3 p = from * (1.f - k) + to3 * k;
             p.y += 50.f * 4.f * k * (1.f - k);
             pl->transform().SetPosition(p);
           })
      .SetEase(Ease::InOutSine)
      .OnComplete([self] {
        if (Player* pl = self.get()) pl->FirstPersonArrival();
      });
  co_await WaitSeconds(0.4f);
  if (CameraScriptMain* r = cameraScriptMain.get()) {
    if (Waypoint* at = currentWaypoint.get()) r->SetToFocus(half, at->transform().position() + Vec3(0, 0, 10));
  }
}

void Player::ThirdPersonArrival() {
  LandSequence(destination);
  EndOfMove();
  inTransition = false;
  Ui(RouteUi::ShowSkillButtons);
}

void Player::FirstPersonArrival() {
  Show(windLines, false);
  EndOfMove();
  inTransition = false;
  if (currentWaypointNumber != static_cast<int>(Route().size())) Ui(RouteUi::ShowSkillButtons);
}

Routine Player::LandingFxRoutine(float dur) {
  co_await WaitSeconds(dur);
  if (ParticleSystem* poof = landingPoof.get()) poof->Play();
}

void Player::Finish() {
  // The arrival step and the scene entry reach the same sequence; it runs
  // once, so the level completes once, and never for a dead dragon.
  if (_finishStarted || _dead) return;
  _finishStarted = true;
  StartRoutine(FinishingRoutine());
}

Routine Player::FinishingRoutine() {
  co_await WaitSeconds(0.3f);
  if (_dead) co_return;
  if (Waypoint* last = currentWaypoint.get()) last->OpenChest();
  _finished = true;
  NormalControls();
  GoThirdPersonCamera();
  if (FollowerCamera* f = followerCamera.get()) f->SetEnabled(false);
  if (Animator* model = DragonModel()) {
    model->SetTrigger(kFinal);
    model->SetApplyRootMotion(true);
  }
  Sounds::Of(world()).Play(Sfx::Whoosh);
  Ref<Player> self(this);
  Tweens::Of(world())
      .MoveAxis(ModelTransform(), 1, transform().position().y + 20.f, 2.5f)
      .SetEase(Ease::InSine)
      .OnComplete([self] {
        Player* p = self.get();
        if (!p || p->dead()) return;
        LevelComplete(p->world());
        Enable(p->cameraControllerFPS, false);
      });
}

}  // namespace wyrm::game
