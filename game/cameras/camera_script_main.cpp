#include "game/cameras/camera_script_main.h"

#include "engine/scene/show.h"


#include "game/cameras/camera_controller_fps.h"
#include "game/core/camera_links.h"
#include "game/core/combat_links.h"
#include "game/core/dragon_links.h"
#include "game/core/singleton.h"

namespace wyrm::game {

CameraScriptMain* CameraScriptMain::Instance(World& world) { return game::Instance<CameraScriptMain>(world); }

void CameraScriptMain::Awake() {
  RegisterAlways(*this);
  // A focus starts a look every fixed step, each living 0.3 of the focus:
  // room for a long focus's overlap, so none grows the list mid-level.
  _focusLooks.reserve(64);
  Dragon(world()).cameraRigPosition = [](World& w, Vec3& out) {
    CameraScriptMain* rig = CameraScriptMain::Instance(w);
    if (rig) out = rig->transform().position();
    return rig != nullptr;
  };
}

void CameraScriptMain::Start() {
  // The rig parents itself to its anchor after each flight.
  if (GameObject* anchor = _thirdPersonTransform.get())
    anchor->transform().ReserveChildren(static_cast<size_t>(anchor->transform().childCount()) + 1);
  tpsState = true;
  fpsState = false;
  lookAtActive = true;
}

void CameraScriptMain::OnDisable() { lookAtActive = false; }

// The moves end with the rig, their completions unrun: a gone rig must not
// hand the view to the player or keep turning a camera someone else holds.
void CameraScriptMain::OnDestroy() {
  Tweens* tw = world().FindService<Tweens>();
  if (!tw) return;
  tw->Kill(_fpsTween);
  tw->Kill(_dynamicTween);
  for (const FocusLook& f : _focusLooks) tw->Kill(f.tween);
}

void CameraScriptMain::ThirdPersonCamera() {
  Enable(cameraControllerFPS, false);
  Cameras(world()).viewReached.Raise(false);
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
  const CombatLinks& combat = Combat(world());
  if (!combat.gameState || !combat.gameState(world())) return;
  GameObject* anchor = firstPersonTransform.get();
  if (!anchor) return;
  Ref<CameraScriptMain> self(this);
  _fpsTween = Tweens::Of(world()).Move(transform(), anchor->transform().position(), 0.5f).OnComplete([self] {
    CameraScriptMain* rig = self.get();
    if (!rig) return;
    rig->ResetParameters();
    Enable(rig->cameraControllerFPS, true);
    // The dragon takes its aiming state and mouth from here (and takes the
    // look back if it died during the move).
    Cameras(rig->world()).viewReached.Raise(true);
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
  if (lookAtActive) StartFocusLook();
}

void CameraScriptMain::StartFocusLook() {
  Tweens& tw = Tweens::Of(world());
  uint32_t slot = 0;
  while (slot < _focusLooks.size() && tw.IsActive(_focusLooks[slot].tween)) ++slot;
  if (slot == _focusLooks.size()) _focusLooks.emplace_back();
  FocusLook& f = _focusLooks[slot];
  f.point = _waypointTransform;
  f.started = false;
  // The rig kills these tweens when it goes, so the raw pointer is safe.
  f.tween = tw.Value(&gameObject(), 0.f, 1.f, 0.3f * _duration, [this, slot](float k) { StepFocusLook(slot, k); })
                .SetEase(Ease::OutQuart);
  _dynamicTween = f.tween;
}

void CameraScriptMain::StepFocusLook(uint32_t slot, float k) {
  FocusLook& f = _focusLooks[slot];
  Transform& t = transform();
  if (!f.started) {
    f.from = t.rotation();
    f.started = true;
  }
  Vec3 d = f.point - t.position();
  Quat to = glm::length(d) > 1e-6f ? LookRotation(d, kUp) : f.from;
  t.SetRotation(glm::slerp(f.from, to, k));
}

void CameraScriptMain::ResetParameters() {
  const CameraLinks& links = Cameras(world());
  std::optional<Vec3> enemy = links.firstEnemyPosition ? links.firstEnemyPosition(world()) : std::nullopt;
  if (!enemy) return;
  Ref<CameraScriptMain> self(this);
  Tweens::Of(world()).LookAt(transform(), *enemy, 1.f).OnComplete([self] {
    // A look controller already on would put the view back where it was
    // when it was switched on; it goes on from the enemy instead.
    if (CameraScriptMain* rig = self.get())
      if (CameraControllerFPS* fps = rig->cameraControllerFPS.get(); fps && fps->enabled()) fps->CaptureFromCamera();
  });
}

}  // namespace wyrm::game
