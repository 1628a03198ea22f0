// Player: hit points, death and the first- and third-person view states.
#include <algorithm>
#include <cstdint>
#include <limits>

#include "engine/anim/animator.h"
#include "engine/scene/show.h"
#include "game/cameras/camera_controller_fps.h"
#include "game/cameras/camera_script_main.h"
#include "game/cameras/follower_camera.h"
#include "game/core/camera_links.h"
#include "game/dragon/player.h"
#include "game/dragon/player_skills.h"
#include "game/enemies/enemy.h"
#include "game/enemies/route.h"
#include "game/enemies/waypoint.h"

namespace wyrm::game {

void Player::HealthFields(FieldVisitor& v) {
  v.Field("totalHitPoints", totalHitPoints, 100);
  v.Field("tongueAnimator", tongueAnimator);
}

void Player::DescribeHealth(TypeBuilder<Player>& t) {
  t.Method("TakeDamage", &Player::TakeDamage);
  t.Method("NormalControls", &Player::NormalControls);
  t.Method("GoThirdPersonCamera", &Player::GoThirdPersonCamera);
}

// The rig below reads the route through this and tells the dragon when a
// view is reached.
void Player::HealthAwake() {
  CameraLinks& cams = Cameras(world());
  cams.firstEnemyPosition = [](World& w) -> std::optional<Vec3> {
    Player* p = Instance(w);
    if (!p) return std::nullopt;
    std::span<const Ref<Waypoint>> route = CurrentWaypoints(w);
    const int at = p->currentWaypointNumber - 1;
    if (at < 0 || at >= static_cast<int>(route.size())) return std::nullopt;
    Waypoint* stop = route[at].get();
    if (!stop || stop->enemies.empty()) return std::nullopt;
    Enemy* first = stop->enemies.front().get();
    if (!first) return std::nullopt;
    return first->transform().position();
  };
  cams.viewReached.Add(this, &Player::OnCameraView);
}

// The travel view shows the dragon, the aiming view its mouth.
void Player::OnCameraView(bool firstPerson) {
  if (!firstPerson) {
    SwitchStates(false);
    DisableJawMeshes();
    EnableDragonModel();
    return;
  }
  // A dragon that died while the rig moved is not handed the aiming view.
  if (_dead) {
    Enable(cameraControllerFPS, false);
    return;
  }
  SwitchStates(true);
  EnableJawMeshes();
  if (activeSkill == Skills::Electric || activeSkill == Skills::Laser) RobotActivation();
  DisableDragonModel();
}

void Player::HealthStart() {
  currentHitPoints = totalHitPoints;
  _dead = false;
}

void Player::TakeDamage(int amount) {
  // The dragon dies once: a dead dragon's bar is already empty and the level
  // has already failed, so a later blow must not fail it (or report) again.
  if (_dead) return;
  // The count goes below 0 (the bar shows empty) and a negative amount adds;
  // only an int's own ends stop it.
  const int64_t left = int64_t{currentHitPoints} - amount;
  currentHitPoints = static_cast<int>(std::clamp<int64_t>(left, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
  if (currentHitPoints <= 0) Die();
  Ui(RouteUi::UpdatePlayerHealth);
}

void Player::Die() {
  _dead = true;
  if (!CombatLevelFailed(world()))
    log().Once(LogLevel::Warning, "player:no-level-failed", "Player.Die: no level flow linked; LevelFailed skipped");
  // The waypoint being fought at; before the first landing there is none.
  std::span<const Ref<Waypoint>> route = CurrentWaypoints(world());
  const int at = currentWaypointNumber - 1;
  if (at >= 0 && at < static_cast<int>(route.size()))
    if (Waypoint* w = route[at].get()) w->StopFighting();
  _skillUseEnabled = false;
  if (Animator* a = tongueAnimator.get()) a->SetEnabled(false);
  Enable(cameraControllerFPS, false);
}

void Player::SwitchStates(bool state) {
  if (state) GoFPSState();
  else GoTpsState();
}

void Player::GoFPSState() {
  SetRaycastOrigin();
  StartRoutine(EnableSkillUseRoutine());
  fpsState = true;
  tpsState = false;
}

void Player::GoTpsState() {
  fpsState = false;
  tpsState = true;
}

void Player::NormalControls() {
  if (currentWaypointNumber == 1) return;
  StartRoutine(NormalControlRoutine());
  Ui(RouteUi::FadeInHealthBar);
}

Routine Player::NormalControlRoutine() {
  co_await NextFrame();
  if (FollowerCamera* f = followerCamera.get()) f->SetEnabled(false);
  if (CameraScriptMain* rig = cameraScriptMain.get()) {
    rig->SetEnabled(true);
    rig->ResetParameters();
  }
  co_await WaitSeconds(1.f);
  // Nor is a dragon already on its way to the next stop.
  if (!MayTakeControls()) co_return;
  Enable(cameraControllerFPS, true);
  _skillUseEnabled = true;
  StartRoutine(EnableSkillUseRoutine());
}

Routine Player::GoFirstPersonCameraRoutine() {
  co_await WaitSeconds(0.25f);
  // A flight under way at the death still lands; the dead dragon stays in
  // the travel view (the rig's move would hand the look controller back),
  // and so does one already sent on to the next stop.
  if (!MayTakeControls()) co_return;
  if (CameraScriptMain* rig = cameraScriptMain.get()) rig->FirstPersonCamera();
  if (FollowerCamera* f = followerCamera.get()) f->SetEnabled(false);
  Enable(cameraScriptMain, true);
  Enable(cameraControllerFPS, true);
}

void Player::GoThirdPersonCamera() {
  if (CameraScriptMain* rig = cameraScriptMain.get()) rig->ThirdPersonCamera();
  if (FollowerCamera* f = followerCamera.get()) f->GoFollowCameraPosition();
}

}  // namespace wyrm::game
