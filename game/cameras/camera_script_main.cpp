#include "game/cameras/camera_script_main.h"

#include "game/cameras/camera_controller_fps.h"
#include "game/core/singleton.h"
#include "game/dragon/player.h"
#include "game/enemies/enemy.h"
#include "game/enemies/route.h"
#include "game/enemies/waypoint.h"

namespace wyrm::game {

CameraScriptMain* CameraScriptMain::Instance(World& world) { return game::Instance<CameraScriptMain>(world); }

void CameraScriptMain::Awake() { RegisterAlways(*this); }

void CameraScriptMain::Start() {
  tpsState = true;
  fpsState = false;
  lookAtActive = true;
}

void CameraScriptMain::OnDisable() { lookAtActive = false; }

void CameraScriptMain::ThirdPersonCamera() {
  if (CameraControllerFPS* fps = cameraControllerFPS.get()) fps->SetEnabled(false);
  if (Player* p = Player::Instance(world())) p->SwitchStates(false);
  GameObject* anchor = _thirdPersonTransform.get();
  if (!anchor) return;
  _inTransition = true;
  Tweens& tw = Tweens::Of(world());
  tw.Move(transform(), anchor->transform().position(), 0.5f);
  Ref<CameraScriptMain> self(this);
  tw.Rotate(transform(), anchor->transform().rotation(), 0.5f).OnComplete([self, a = anchor->ref()] {
    CameraScriptMain* rig = self.get();
    if (!rig) return;
    if (GameObject* at = a.get()) rig->transform().SetParent(&at->transform(), true);
    rig->_inTransition = false;
    rig->fpsState = false;
    rig->tpsState = true;
  });
}

void CameraScriptMain::FirstPersonCamera() {
  GameObject* anchor = firstPersonTransform.get();
  if (!anchor) return;
  Ref<CameraScriptMain> self(this);
  _fpsTween = Tweens::Of(world()).Move(transform(), anchor->transform().position(), 0.5f).OnComplete([self] {
    CameraScriptMain* rig = self.get();
    if (!rig) return;
    rig->ResetParameters();
    if (CameraControllerFPS* fps = rig->cameraControllerFPS.get()) fps->SetEnabled(true);
    if (Player* p = Player::Instance(rig->world())) p->SwitchStates(true);
  });
  fpsState = true;
  tpsState = false;
}

void CameraScriptMain::SetToFocus(float duration, Vec3 point) {
  _waypointTransform = point;
  _duration = duration;
  _startTime = static_cast<float>(time().time);
  _focusOnWaypoint = true;
}

void CameraScriptMain::FixedUpdate() {
  if (!_focusOnWaypoint) return;
  if (static_cast<float>(time().time) > _startTime + _duration) {
    _focusOnWaypoint = false;
    return;
  }
  if (lookAtActive)
    _dynamicTween = Tweens::Of(world()).LookAt(transform(), _waypointTransform, 0.3f * _duration).SetEase(Ease::OutQuart);
}

void CameraScriptMain::ResetParameters() {
  Player* p = Player::Instance(world());
  if (!p) return;
  std::span<const Ref<Waypoint>> route = CurrentWaypoints(world());
  int i = p->currentWaypointNumber - 1;
  if (i < 0 || i >= static_cast<int>(route.size())) return;
  Waypoint* w = route[i].get();
  if (!w || w->enemies.empty()) return;
  Enemy* first = w->enemies.front().get();
  if (!first) return;
  Tweens::Of(world()).LookAt(transform(), first->transform().position(), 1.f);
}

}  // namespace wyrm::game
